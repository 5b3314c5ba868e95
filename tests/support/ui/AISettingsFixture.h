// What the AI settings' model tests share: the controller's surroundings in a temporary home, and
// the OpenAI key in a keyring service of the test's own.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/credentials/SecureCredentialStore.h"
#include "app/settings/AISettingsController.h"
#include "app/state/OpenAIKeyModel.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::testing {

// The controller's environment over `preferences`: the stock model catalogue with the user's files
// (prompts, model settings) in `<home>/support`, no stock prompts, and the agents looked for in `home`;
// its checks run in `tasks`.
app::AISettingsController::Environment aiSettingsEnvironment(const std::filesystem::path& home,
                                                             platform::Preferences& preferences,
                                                             platform::TaskScope tasks);

// The OpenAI key in a service of this test's own in the test session's keyring, wired as the
// application wires it (the key of an older version in `preferences` moves in on read). Make it only
// when `available()`: outside the private test session the keyring is the developer's own.
class TestOpenAIKeyring {
 public:
  static bool available();

  // `name` tells the tests' services apart.
  TestOpenAIKeyring(const std::string& name, platform::Preferences& preferences);
  // Removes the key it may have left.
  ~TestOpenAIKeyring();
  TestOpenAIKeyring(const TestOpenAIKeyring&) = delete;
  TestOpenAIKeyring& operator=(const TestOpenAIKeyring&) = delete;

  // The key model's keyring calls over this service.
  app::OpenAIKeyModel::Keyring keyring() { return app::OpenAIKeyModel::keyring(credentials_, preferences_); }

  // The test's own look into the keyring and its own writes, done as a worker would (the models
  // reach the keyring on workers only).
  std::optional<std::string> stored();
  bool store(const std::optional<std::string>& key);

 private:
  platform::Preferences& preferences_;
  std::shared_ptr<app::SecureCredentialStore> credentials_;
};

}  // namespace murmelvane::testing
