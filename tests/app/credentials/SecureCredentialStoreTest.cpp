// Keychain credentials against the test session's real gnome-keyring: the move from the older
// preferences and the older service, writing and deleting across both services, and a locked
// keyring, which is reported and never worked around.
// label: integration
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/credentials/SecureCredentialStore.h"
#include "platform/Keychain.h"
#include "platform/Preferences.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"
#include "support/TestKeyring.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Keychain;
using platform::KeychainResult;
using platform::KeychainStatus;
using platform::Preferences;
using platform::Process;
using platform::ProcessOptions;
using platform::ProcessResult;

constexpr const char* privateKeyringVariable = "MURMELVANE_TEST_PRIVATE_KEYRING";



ProcessResult run(std::string executable, std::vector<std::string> arguments,
                  std::optional<std::map<std::string, std::string>> environment = std::nullopt) {
  ProcessOptions options;
  options.executable = std::move(executable);
  options.arguments = std::move(arguments);
  options.environment = std::move(environment);
  options.timeout = 120s;
  return Process::run(options);
}

void setDefaultCollectionLocked(bool locked) {
  const std::string failure = murmelvane::testing::setDefaultKeyringLocked(locked);
  ASSERT_TRUE(failure.empty()) << failure;
}

class SecureCredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never against a real user's keyring: only inside scripts/with-test-session.
    if (std::getenv("MURMELVANE_TEST_KEYRING_PASSWORD") == nullptr) {
      GTEST_SKIP() << "needs the private test session (scripts/with-test-session)";
    }
  }
  void TearDown() override {
    for (const auto* service : {&current, &legacy}) {
      for (const auto& account : Keychain::system().accounts(*service))
        Keychain::system().remove(*service, account);
    }
  }
  std::optional<std::string> stored(const std::string& account, const std::string& service) {
    return SecureCredentialStore::keychainData(account, service);
  }

  testing::TemporaryHome home;
  const std::string current = "com.quillhaven.murmelvane.test." + std::to_string(getpid()) + ".credentials";
  const std::string legacy = "com.quillhaven.murmelvane.test." + std::to_string(getpid()) + ".secrets";
  Preferences preferences{Preferences::appDomain};
  SecureCredentialStore store{current, legacy, Keychain::system(), &preferences};
};

TEST(SecureCredentialKeychainError, CarriesTheKeychainStatus) {
  struct Case {
    KeychainStatus status;
    int code;
  } cases[] = {{KeychainStatus::notFound, -25300},
               {KeychainStatus::locked, -25308},
               {KeychainStatus::accessDenied, -25293},
               {KeychainStatus::noService, -25291},
               {KeychainStatus::failure, -26276}};
  for (const auto& c : cases) {
    KeychainResult result;
    result.status = c.status;
    const auto error = SecureCredentialStore::keychainError(result);
    EXPECT_EQ(error.domain(), "murmelvane.SecureCredentialKeychain");
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.description(), "Keyring error " + std::to_string(c.code));
  }
  KeychainResult locked;
  locked.status = KeychainStatus::locked;
  locked.message = "The keyring is locked.";
  EXPECT_EQ(SecureCredentialStore::keychainError(locked).description(), "The keyring is locked.");
  EXPECT_EQ(SecureCredentialKeys::account(SecureCredentialKey::calendarGoogleAccounts),
            "calendar-google-accounts");
  EXPECT_EQ(SecureCredentialKeys::legacyDefaultsKey(SecureCredentialKey::openAI), "openai_api_key");
  EXPECT_EQ(SecureCredentialKeys::legacyDefaultsKey(SecureCredentialKey::calendarGoogleAccounts),
            std::nullopt);
}

TEST_F(SecureCredentialStoreTest, OlderPreferenceMovesIntoTheKeyring) {
  preferences.set("gemini_api_key", "  AIza-secret \n");
  EXPECT_EQ(store.string(SecureCredentialKey::gemini, "gemini_api_key"), "AIza-secret");
  EXPECT_EQ(stored("gemini-api-key", current), "AIza-secret");
  EXPECT_FALSE(preferences.contains("gemini_api_key"));
  EXPECT_EQ(store.string(SecureCredentialKey::gemini, "gemini_api_key"), "AIza-secret");

  // A blank preference is no key, and stays where it is.
  preferences.set("openai_api_key", "  \n ");
  EXPECT_EQ(store.string(SecureCredentialKey::openAI, "openai_api_key"), std::nullopt);
  EXPECT_TRUE(preferences.contains("openai_api_key"));
  EXPECT_EQ(stored("openai-api-key", current), std::nullopt);
  // Without a preference key the preferences are not consulted.
  preferences.set("openai_api_key", "sk-pref");
  EXPECT_EQ(store.string(SecureCredentialKey::openAI, std::nullopt), std::nullopt);
}

TEST_F(SecureCredentialStoreTest, KeyringValueWinsAndTheOlderPreferenceGoes) {
  ASSERT_TRUE(store.setString("  sk-keyring ", SecureCredentialKey::openAI));
  preferences.set("openai_api_key", "sk-pref");
  EXPECT_EQ(store.string(SecureCredentialKey::openAI, "openai_api_key"), "sk-keyring");
  EXPECT_FALSE(preferences.contains("openai_api_key"));

  // Stored bytes that are not UTF-8 are no text: the preference takes their place.
  ASSERT_TRUE(store.setData(std::string("\xff\xfe\x00", 3), "gemini-api-key"));
  EXPECT_EQ(store.string(SecureCredentialKey::gemini, std::nullopt), std::nullopt);
  preferences.set("gemini_api_key", "AIza-pref");
  EXPECT_EQ(store.string(SecureCredentialKey::gemini, "gemini_api_key"), "AIza-pref");
  EXPECT_EQ(stored("gemini-api-key", current), "AIza-pref");
  EXPECT_FALSE(preferences.contains("gemini_api_key"));
}

TEST_F(SecureCredentialStoreTest, OlderServiceItemMovesOnFirstRead) {
  SecureCredentialStore::writeKeychainData("refresh-token", "drive-connection-1", legacy);
  EXPECT_EQ(store.data("drive-connection-1"), "refresh-token");
  EXPECT_EQ(stored("drive-connection-1", current), "refresh-token");
  EXPECT_EQ(stored("drive-connection-1", legacy), std::nullopt);
  EXPECT_EQ(store.data("drive-connection-1"), "refresh-token");

  // A write goes to the current service and clears the older one.
  SecureCredentialStore::writeKeychainData("old", "calendar-google-accounts", legacy);
  ASSERT_TRUE(store.setData(std::string("[{\"email\":\"me@acme.io\"}]"), "calendar-google-accounts"));
  EXPECT_EQ(stored("calendar-google-accounts", legacy), std::nullopt);
  EXPECT_EQ(store.data("calendar-google-accounts"), "[{\"email\":\"me@acme.io\"}]");
}

TEST_F(SecureCredentialStoreTest, BlankTextAndDeletesClearBothServices) {
  ASSERT_TRUE(store.setString("AIza", SecureCredentialKey::gemini));
  SecureCredentialStore::writeKeychainData("AIza-old", "gemini-api-key", legacy);
  EXPECT_TRUE(store.setString("   ", SecureCredentialKey::gemini));
  EXPECT_EQ(stored("gemini-api-key", current), std::nullopt);
  EXPECT_EQ(stored("gemini-api-key", legacy), std::nullopt);
  EXPECT_EQ(store.data("gemini-api-key"), std::nullopt);

  EXPECT_TRUE(store.deleteData("never-stored"));
  ASSERT_TRUE(store.setData(std::string("x"), "drive-connection-2"));
  EXPECT_TRUE(store.setData(std::string(), "drive-connection-2"));
  EXPECT_EQ(stored("drive-connection-2", current), std::nullopt);
  ASSERT_TRUE(store.setData(std::string("x"), "drive-connection-2"));
  EXPECT_TRUE(store.setData(std::nullopt, "drive-connection-2"));
  EXPECT_EQ(stored("drive-connection-2", current), std::nullopt);
  EXPECT_NO_THROW(SecureCredentialStore::deleteKeychainData("drive-connection-2", current));
}

// Runs inside a keyring of its own (see the parent test below), which it locks and unlocks.
TEST_F(SecureCredentialStoreTest, LockedKeyringIsReportedAndNeverWorkedAround) {
  if (std::getenv(privateKeyringVariable) == nullptr) {
    platform::TempDir folder;
    const fs::path keyringHome = folder.path() / "home";
    const fs::path runtime = folder.path() / "runtime";
    fs::create_directories(keyringHome);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    auto environment = Process::currentEnvironment();
    environment.erase("DBUS_SESSION_BUS_ADDRESS");
    environment.erase("GNOME_KEYRING_CONTROL");
    environment["HOME"] = keyringHome.string();
    environment["XDG_DATA_HOME"] = (keyringHome / ".local/share").string();
    environment["XDG_CONFIG_HOME"] = (keyringHome / ".config").string();
    environment["XDG_CACHE_HOME"] = (keyringHome / ".cache").string();
    environment["XDG_RUNTIME_DIR"] = runtime.string();
    environment["MURMELVANE_TEST_KEYRING_PASSWORD"] = "murmelvane-test-" + platform::TempDir::uuid();
    environment[privateKeyringVariable] = "1";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto outcome =
        run("dbus-run-session",
            {"--", "/bin/sh", "-c", murmelvane::testing::privateKeyringScript(), "sh", self,
             "--gtest_filter=SecureCredentialStoreTest.LockedKeyringIsReportedAndNeverWorkedAround"},
            environment);
    EXPECT_FALSE(outcome.timedOut) << "a keychain call did not return";
    EXPECT_TRUE(outcome.succeeded()) << outcome.standardOutput << outcome.standardError;
    EXPECT_NE(outcome.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos)
        << outcome.standardOutput;
    // The bus logs every service it starts: a prompt would have started the keyring's prompter.
    EXPECT_EQ(outcome.standardError.find("Prompter"), std::string::npos) << outcome.standardError;
    return;
  }

  ASSERT_TRUE(store.setString("sk-saved", SecureCredentialKey::openAI));
  SecureCredentialStore::writeKeychainData("refresh-token", "drive-connection-9", legacy);
  preferences.set("openai_api_key", " sk-pref ");
  setDefaultCollectionLocked(true);

  ::testing::internal::CaptureStdout();
  // The preference is still usable, but stays until the keyring has taken it.
  EXPECT_EQ(store.string(SecureCredentialKey::openAI, "openai_api_key"), "sk-pref");
  EXPECT_TRUE(preferences.contains("openai_api_key"));
  EXPECT_FALSE(store.setString("sk-new", SecureCredentialKey::openAI));
  EXPECT_FALSE(store.deleteData("openai-api-key"));
  EXPECT_EQ(store.data("drive-connection-9"), std::nullopt);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Failed to read keyring item openai-api-key: "), std::string::npos) << printed;
  EXPECT_NE(printed.find("Failed to write keyring item openai-api-key: "), std::string::npos) << printed;
  EXPECT_NE(printed.find("Failed to delete keyring item openai-api-key: "), std::string::npos) << printed;
  EXPECT_EQ(printed.find("sk-"), std::string::npos) << printed;
  try {
    SecureCredentialStore::keychainData("openai-api-key", current);
    ADD_FAILURE() << "a locked keyring read as an empty one";
  } catch (const SecureCredentialKeychainError& error) {
    EXPECT_EQ(error.code(), SecureCredentialKeychainError::interactionNotAllowed);
  }
  EXPECT_THROW(SecureCredentialStore::writeKeychainData("x", "openai-api-key", current),
               SecureCredentialKeychainError);

  setDefaultCollectionLocked(false);
  // Nothing was deleted, replaced or moved while the keyring was locked.
  EXPECT_EQ(stored("openai-api-key", current), "sk-saved");
  EXPECT_EQ(stored("drive-connection-9", legacy), "refresh-token");
  EXPECT_EQ(stored("drive-connection-9", current), std::nullopt);
  EXPECT_EQ(store.data("drive-connection-9"), "refresh-token");
  EXPECT_EQ(store.string(SecureCredentialKey::openAI, "openai_api_key"), "sk-saved");
  EXPECT_FALSE(preferences.contains("openai_api_key"));
}

}  // namespace
}  // namespace murmelvane::app
