// The application's own collaborators for the recap, title and delivery stages.
#include "app/pipeline/RecapAndDeliveryCollaborators.h"

#include "app/automations/LocalAutomationManager.h"
#include "app/categories/CategoryManager.h"
#include "app/credentials/SecureCredentialStore.h"
#include "app/drive/CloudSyncManager.h"
#include "app/drive/CloudSyncStore.h"
#include "app/notifications/DesktopNotification.h"
#include "platform/MainThread.h"
#include "platform/Trash.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

RecapAndDeliveryCollaborators RecapAndDeliveryCollaborators::completed() const {
  RecapAndDeliveryCollaborators full = *this;
  if (!full.clock) full.clock = &platform::Clock::system();
  if (!full.ai) full.ai = std::make_shared<const AISummaryService>();
  if (!full.validatedGeminiAPIKey) full.validatedGeminiAPIKey = [] { return std::optional<std::string>(); };
  if (!full.openAIAPIKey) {
    full.openAIAPIKey = [] {
      return SecureCredentialStore::shared().string(
          SecureCredentialKey::openAI, SecureCredentialKeys::legacyDefaultsKey(SecureCredentialKey::openAI));
    };
  }
  if (!full.selectedAIProvider) {
    full.selectedAIProvider = [preferences = full.preferences] {
      const auto raw = preferences->stringValue(AIProviders::preferenceKey);
      return raw ? AIProviders::fromRawValue(*raw).value_or(AIProvider::gemini) : AIProvider::gemini;
    };
  }
  if (!full.postNotification) {
    full.postNotification = [](const std::string& title, const std::string& body) {
      DesktopNotification::Request request;
      request.title = title;
      request.body = body;
      DesktopNotification::post(std::move(request));
    };
  }
  if (!full.automationSettings) {
    full.automationSettings = [] {
      return platform::MainThread::call<LocalAutomationSettings>(
                 {}, [] { return LocalAutomationManager::shared().settings(); })
          .value_or(LocalAutomationSettings{});
    };
  }
  if (!full.runAutomation) full.runAutomation = LocalAutomationRunner::run;
  if (!full.driveDestination) {
    full.driveDestination = [](const fs::path& sessionFolder) {
      const auto state = CloudSyncStore::loadWithoutTokens();
      const auto category = CategoryManager::category(sessionFolder);
      const auto route = CloudSyncManager::route(state, category ? category->slug : std::string());
      return CloudSyncManager::destination(state, route.destinationId);
    };
  }
  if (!full.uploadSession) {
    full.uploadSession = [](const fs::path& sessionFolder, std::stop_token stop) {
      (void)sessionFolder;
      (void)stop;
      return std::optional<CloudSyncUploadSummary>();
    };
  }
  if (!full.trash) full.trash = [](const fs::path& item) { platform::Trash::moveToTrash(item); };
  return full;
}

}  // namespace murmelvane::app
