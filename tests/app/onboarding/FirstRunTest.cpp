// First-run defaults: new and existing installations, the agent found first, the one-time flag,
// the Gemini key read through the keyring, and the meeting-ready switch.
// label: integration
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/credentials/SecureCredentialStore.h"
#include "app/onboarding/FirstRun.h"
#include "platform/Keychain.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::writeFile;

class FirstRunTest : public ::testing::Test {
 protected:
  FirstRunTest()
      : npmPrefix_("NPM_CONFIG_PREFIX", std::nullopt),
        service_("com.quillhaven.murmelvane.test." + platform::TempDir::uuid()),
        legacyService_(service_ + ".legacy"),
        defaults_(platform::Preferences::appDomain),
        credentials_(service_, legacyService_, platform::Keychain::system(), &defaults_) {
    FirstRun::didConfigureNewInstall = false;
  }
  ~FirstRunTest() override {
    platform::Keychain::system().remove(service_, SecureCredentialKeys::account(SecureCredentialKey::gemini));
  }

  fs::path agent(const fs::path& relativeToHome) const {
    const fs::path path = home_.path() / relativeToHome;
    writeFile(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  fs::path dataDirectory() const { return home_.path() / "Documents/Murmelvane-App"; }
  void apply() { FirstRun::applyProcessingDefaultsIfNeeded(defaults_, credentials_); }
  std::optional<std::string> mode() const { return defaults_.stringValue(FirstRun::processingModeKey); }
  std::optional<std::string> provider() const { return defaults_.stringValue(FirstRun::aiProviderKey); }

  testing::TemporaryHome home_;
  ScopedEnvironment npmPrefix_;
  std::string service_;
  std::string legacyService_;
  platform::Preferences defaults_;
  SecureCredentialStore credentials_;
};

TEST_F(FirstRunTest, NewInstallUsesTheFirstAgentFound) {
  struct Case {
    std::vector<fs::path> agents;
    std::string provider;
  };
  const std::vector<Case> cases = {
      {{".local/bin/claude"}, "claude"},
      {{}, "codex"},
      {{".local/bin/claude", "npm-global/bin/codex"}, "codex"},
      {{".local/bin/agy"}, "antigravity"},
      {{".local/bin/agy", "npm-global/bin/claude"}, "claude"},
  };
  for (const Case& c : cases) {
    testing::TemporaryHome home;
    ScopedEnvironment npm("NPM_CONFIG_PREFIX", (home.path() / "npm-global").string());
    platform::Preferences defaults(platform::Preferences::appDomain);
    SecureCredentialStore credentials(service_, legacyService_, platform::Keychain::system(), &defaults);
    for (const fs::path& relative : c.agents) {
      writeFile(home.path() / relative, "#!/bin/sh\n");
      ::chmod((home.path() / relative).c_str(), 0755);
    }
    FirstRun::didConfigureNewInstall = false;
    FirstRun::applyProcessingDefaultsIfNeeded(defaults, credentials);
    SCOPED_TRACE(c.provider);
    EXPECT_EQ(defaults.stringValue(FirstRun::processingModeKey), "hybrid");
    EXPECT_EQ(defaults.stringValue(FirstRun::aiProviderKey), c.provider);
    EXPECT_EQ(defaults.boolValue(FirstRun::appliedKey), true);
    EXPECT_TRUE(FirstRun::didConfigureNewInstall);
    EXPECT_FALSE(defaults.contains(FirstRun::selectedWhisperModelKey));
  }
}

TEST_F(FirstRunTest, AgentFilesMustBeExecutable) {
  const fs::path plain = home_.path() / ".local/bin/codex";
  writeFile(plain, "not a program");
  const fs::path claude = agent(".local/bin/claude");
  EXPECT_FALSE(FirstRun::anyExecutable({plain, home_.path() / "missing"}));
  EXPECT_TRUE(FirstRun::anyExecutable({plain, claude}));
  EXPECT_FALSE(FirstRun::isCodexInstalled());
  EXPECT_TRUE(FirstRun::isClaudeInstalled());
  EXPECT_FALSE(FirstRun::isAntigravityInstalled());
  // The welcome flow's finding says the same, and prefers what the first launch chose.
  const auto found = FirstRun::findAgents();
  EXPECT_FALSE(found.codex);
  EXPECT_TRUE(found.claude);
  EXPECT_TRUE(found.has(AIProvider::claude));
  EXPECT_FALSE(found.has(AIProvider::codex));
  EXPECT_FALSE(found.has(AIProvider::gemini));
  EXPECT_EQ(found.preferred(), FirstRun::preferredProvider());
  EXPECT_EQ(FirstRun::AgentsFound{}.preferred(), "codex");
  EXPECT_FALSE(FirstRun::AgentsFound{}.any());

  const auto paths = FirstRun::agentPaths("agy", "/home/u", {{"NPM_CONFIG_PREFIX", "/opt/npm"}});
  EXPECT_EQ(paths, (std::vector<fs::path>{"/home/u/.local/bin/agy", "/opt/npm/bin/agy", "/usr/local/bin/agy",
                                          "/usr/bin/agy"}));
}

TEST_F(FirstRunTest, FilesInTheDataDirectoryMeanAnExistingInstall) {
  agent(".local/bin/claude");
  writeFile(dataDirectory() / "2025/03/04/09-15-42/metadata.json", "{}");
  apply();
  EXPECT_EQ(mode(), "gemini");
  EXPECT_EQ(provider(), "gemini");
  EXPECT_EQ(defaults_.boolValue(FirstRun::appliedKey), true);
  EXPECT_FALSE(FirstRun::didConfigureNewInstall);
}

// The launch applies them from the GUI thread's side: the keyring, settings.json and the data folder
// are read on a worker (refused on the GUI thread), and the answer comes back on the main thread.
TEST_F(FirstRunTest, TheLaunchReadsTheDataFolderOffTheGuiThread) {
  struct Case {
    const char* name;
    const char* file;
    std::string mode;
    bool newInstall;
  };
  const Case cases[] = {{"a recording", "2025/03/04/09-15-42/metadata.json", "gemini", false},
                        {"only hidden files", ".cache/x", "hybrid", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dataDirectory());
    defaults_.remove(FirstRun::appliedKey);
    defaults_.remove(FirstRun::processingModeKey);
    defaults_.remove(FirstRun::aiProviderKey);
    FirstRun::didConfigureNewInstall = false;
    writeFile(dataDirectory() / c.file, "{}");
    platform::MainThread::resetForTesting();
    std::optional<bool> newInstall;
    {
      platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
      // No reader given: settings.json's folder, read on the worker.
      platform::TaskRoot tasks;
      auto task = FirstRun::applyProcessingDefaultsInBackground(tasks, defaults_, credentials_, {},
                                                                [&](bool answer) { newInstall = answer; });
      ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return newInstall.has_value(); }, 30000));
    }
    EXPECT_EQ(newInstall, c.newInstall);
    EXPECT_EQ(mode(), c.mode);
    EXPECT_EQ(defaults_.boolValue(FirstRun::appliedKey), true);
  }
}

TEST_F(FirstRunTest, OnlyHiddenFilesInTheDataDirectoryMeanANewInstall) {
  writeFile(dataDirectory() / ".DS_Store", "");
  writeFile(dataDirectory() / ".cache/x", "");
  apply();
  EXPECT_EQ(mode(), "hybrid");
  EXPECT_EQ(provider(), "codex");
  EXPECT_TRUE(FirstRun::didConfigureNewInstall);
}

TEST_F(FirstRunTest, AnExistingInstallKeepsWhatItHas) {
  defaults_.set(FirstRun::aiProviderKey, "openai");
  apply();
  EXPECT_EQ(mode(), "gemini");
  EXPECT_EQ(provider(), "openai");
  EXPECT_FALSE(FirstRun::didConfigureNewInstall);
}

TEST_F(FirstRunTest, ANumberOrEmptyTextCountsAsAStoredValue) {
  defaults_.set(FirstRun::processingModeKey, std::int64_t{2});
  apply();
  EXPECT_EQ(defaults_.integerValue(FirstRun::processingModeKey), 2);  // untouched
  EXPECT_EQ(provider(), "gemini");

  testing::TemporaryHome other;
  platform::Preferences defaults(platform::Preferences::appDomain);
  SecureCredentialStore credentials(service_, legacyService_, platform::Keychain::system(), &defaults);
  defaults.set(FirstRun::selectedWhisperModelKey, "");
  FirstRun::applyProcessingDefaultsIfNeeded(defaults, credentials);
  EXPECT_EQ(defaults.stringValue(FirstRun::processingModeKey), "gemini");
}

TEST_F(FirstRunTest, AGeminiKeyLeftInThePreferencesMeansAnExistingInstallAndMovesIntoTheKeyring) {
  defaults_.set(FirstRun::legacyGeminiKey, "  AIza-test-key \n");
  apply();
  EXPECT_EQ(mode(), "gemini");
  EXPECT_FALSE(FirstRun::didConfigureNewInstall);
  const auto stored =
      platform::Keychain::system().read(service_, SecureCredentialKeys::account(SecureCredentialKey::gemini));
  MURMELVANE_NEEDS_SESSION_SERVICE(stored.status != platform::KeychainStatus::noService, "the Secret Service");
  EXPECT_EQ(stored.secret, "AIza-test-key");
  EXPECT_FALSE(defaults_.contains(FirstRun::legacyGeminiKey));
}

TEST_F(FirstRunTest, ABlankGeminiKeyDoesNotCount) {
  defaults_.set(FirstRun::legacyGeminiKey, "   ");
  apply();
  EXPECT_EQ(mode(), "hybrid");
}

TEST_F(FirstRunTest, RunsOncePerPreferencesDomain) {
  apply();
  EXPECT_EQ(mode(), "hybrid");
  defaults_.remove(FirstRun::processingModeKey);
  FirstRun::didConfigureNewInstall = false;
  agent(".local/bin/claude");
  apply();
  EXPECT_EQ(mode(), std::nullopt);
  EXPECT_EQ(provider(), "codex");
  EXPECT_FALSE(FirstRun::didConfigureNewInstall);
}

TEST_F(FirstRunTest, NotifyWhenMeetingReady) {
  EXPECT_TRUE(notifyWhenMeetingReady(defaults_));
  defaults_.set(FirstRun::notifyWhenMeetingReadyKey, "false");
  EXPECT_TRUE(notifyWhenMeetingReady(defaults_));
  defaults_.set(FirstRun::notifyWhenMeetingReadyKey, false);
  EXPECT_FALSE(notifyWhenMeetingReady(defaults_));
  defaults_.set(FirstRun::notifyWhenMeetingReadyKey, true);
  EXPECT_TRUE(notifyWhenMeetingReady(defaults_));
}

}  // namespace
}  // namespace murmelvane::app
