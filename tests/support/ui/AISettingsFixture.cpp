// The AI settings' shared test surroundings.
#include "support/ui/AISettingsFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "app/ai/AISummaryService.h"
#include "core/recap/ModelCatalogStore.h"
#include "platform/Keychain.h"
#include "platform/Preferences.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::testing {

app::AISettingsController::Environment aiSettingsEnvironment(const std::filesystem::path& home,
                                                             platform::Preferences& preferences,
                                                             platform::TaskScope tasks) {
  app::AISettingsController::Environment environment;
  environment.tasks = std::move(tasks);
  const auto support = home / "support";
  environment.preferences = &preferences;
  environment.makeService = [home, support, &preferences] {
    app::AISummaryService::Environment service;
    service.preferences = &preferences;
    service.homeDirectory = home;
    service.catalog = ModelCatalogStore(ModelCatalogStore::defaultStockFile(), support, &preferences);
    return std::make_shared<const app::AISummaryService>(app::AISummaryService::defaultBaseURL(), 0,
                                                         std::move(service));
  };
  environment.applicationSupport = support;
  environment.useStockPrompts = false;
  environment.homeDirectory = home;
  return environment;
}

namespace {
std::string ownService(const std::string& name) {
  return "com.quillhaven.murmelvane.test." + name + "." + std::to_string(::getpid());
}
}  // namespace

bool TestOpenAIKeyring::available() { return std::getenv("MURMELVANE_TEST_KEYRING_PASSWORD") != nullptr; }

TestOpenAIKeyring::TestOpenAIKeyring(const std::string& name, platform::Preferences& preferences)
    : preferences_(preferences),
      credentials_(std::make_shared<app::SecureCredentialStore>(ownService(name), ownService(name) + ".legacy",
                                                                platform::Keychain::system(), &preferences)) {}

TestOpenAIKeyring::~TestOpenAIKeyring() { store(std::nullopt); }

std::optional<std::string> TestOpenAIKeyring::stored() {
  platform::ThreadChecks::ScopedAllowBlockingForTesting asAWorkerWould;
  return credentials_->string(app::SecureCredentialKey::openAI, std::nullopt);
}

bool TestOpenAIKeyring::store(const std::optional<std::string>& key) {
  platform::ThreadChecks::ScopedAllowBlockingForTesting asAWorkerWould;
  return credentials_->setString(key, app::SecureCredentialKey::openAI);
}

}  // namespace murmelvane::testing
