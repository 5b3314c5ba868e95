// label: integration
// The recording's prerequisite checks over the real AI service and Drive sync: a fake Codex agent
// in ~/.local/bin, the loopback Google and Drive with the connection's tokens in the test keyring.
// The active folder's route decides whether Drive is asked; the answers arrive on the main thread;
// a check still running when the checks go away is stopped, not waited out.
#include "app/coordinator/ports/RecordingPrerequisiteChecks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "app/drive/DriveTestSettings.h"
#include "app/drive/GoogleDrivePickerService.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/google/DriveCredentials.h"
#include "support/FakeDrive.h"
#include "support/FakeGoogle.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using platform::MainThread;
using PreflightStatus = DrivePreflightResult::Status;

// Ready unless $HOME/codex-fails exists; hangs (until stopped) when $HOME/codex-hangs exists.
const char* const kFakeCodex = R"SH(#!/bin/sh
case "$1" in
  --version) echo "codex-cli 1.2.3"; exit 0 ;;
  login) echo "Logged in using ChatGPT"; exit 0 ;;
esac
if [ -f "$HOME/codex-hangs" ]; then touch "$HOME/codex-started"; exec sleep 600; fi
if [ -f "$HOME/codex-fails" ]; then echo "ERROR: {\"error\":{\"message\":\"The model does not exist\",\"status\":404}}" >&2; exit 1; fi
echo OK
)SH";

class RecordingPrerequisiteChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::resetForTesting();
    settings_ = testing::driveTestSettings();
    writeSettings();
    const fs::path codex = home_.writeFile(".local/bin/codex", kFakeCodex);
    ::chmod(codex.c_str(), 0755);
    service_ = "test.prerequisites." + std::to_string(::getpid());
    credentials_ = std::make_unique<SecureCredentialStore>(service_, service_ + ".legacy",
                                                           platform::Keychain::system(), &preferences_);
    google_.setDriveFolder(
        "folder1", {{"id", "folder1"}, {"trashed", false}, {"capabilities", {{"canAddChildren", true}}}});
    const platform::DriveCredentials tokens{"at-1", "rt-1", platform::Clock::system().now() + 1h};
    ASSERT_TRUE(
        platform::Keychain::system()
            .write(service_, platform::DriveCredentials::keychainAccount("conn-1"), tokens.encode(), "test")
            .ok());
    google_.acceptAccessToken("at-1", "ana@acme.io");

    CloudSyncManager::Dependencies dependencies;
    dependencies.credentials = credentials_.get();
    dependencies.wait = [](std::chrono::milliseconds, std::stop_token stop) {
      return !stop.stop_requested();
    };
    driveService_.reset(std::make_unique<CloudSyncManager>(std::move(dependencies)));
    CloudSyncModel::Dependencies model;
    model.service = driveService_.handle();
    model.preferences = &preferences_;
    model.picker = &picker_;
    model.tasks = tasks_;
    drive_ = std::make_unique<CloudSyncModel>(std::move(model));
    bool loaded = false;
    drive_->reload([&] { loaded = true; });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return loaded; }, 20000));
    checks_ = std::make_unique<RecordingPrerequisiteChecks>(
        RecordingPrerequisiteChecks::Dependencies{ai_, drive_.get(), &preferences_, tasks_});
  }
  void TearDown() override {
    checks_.reset();
    drive_.reset();
    driveService_.reset();
    MainThread::pump();
    platform::Keychain::system().remove(service_, platform::DriveCredentials::keychainAccount("conn-1"));
  }
  void writeSettings() { home_.writeFile(".config/murmelvane-app/settings.json", settings_.dump(2)); }

  template <typename Result, typename Start>
  Result answerOf(Start start) {
    std::optional<Result> answer;
    bool onMainThread = false;
    start([&](Result result) {
      onMainThread = MainThread::isCurrent();
      answer = std::move(result);
    });
    EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return answer.has_value(); }, 30000));
    EXPECT_TRUE(onMainThread);
    return answer.value_or(Result{});
  }
  CodexVerificationResult codex() {
    return answerOf<CodexVerificationResult>([&](auto done) { checks_->verifyCodex(std::move(done)); });
  }
  std::optional<std::string> routed() {
    return answerOf<std::optional<std::string>>([&](auto done) { checks_->routedActiveFolderSlug(std::move(done)); });
  }
  DrivePreflightResult preflight(const std::string& slug) {
    return answerOf<DrivePreflightResult>([&](auto done) { checks_->preflightDrive(slug, std::move(done)); });
  }

  testing::TemporaryHome home_;
  testing::FakeGoogle google_;
  testing::FakeDrive fakeDrive_{
      [this](const std::string& token) { return google_.isAccessTokenValid(token); }};
  Json settings_;
  std::string service_;
  platform::Preferences preferences_{platform::Preferences::appDomain};
  std::unique_ptr<SecureCredentialStore> credentials_;
  platform::HttpClient pickerHttp_;
  GoogleDrivePickerService picker_{pickerHttp_};
  std::shared_ptr<const AISummaryService> ai_ = std::make_shared<const AISummaryService>();
  platform::Keeper<CloudSyncManager> driveService_;
  platform::TaskRoot tasks_;
  std::unique_ptr<CloudSyncModel> drive_;
  std::unique_ptr<RecordingPrerequisiteChecks> checks_;
};

TEST_F(RecordingPrerequisiteChecksTest, TheActiveFolderIsCheckedOnlyWhenItsRecordingsGoToDrive) {
  // The main folder is active and routed.
  ASSERT_EQ(routed(), std::optional<std::string>(""));
  EXPECT_EQ(preflight("").status, PreflightStatus::ready);

  settings_["activeCategory"] = "team-meetings";
  writeSettings();
  EXPECT_EQ(routed(), std::nullopt) << "a local-only folder is not checked";

  // A settings file that does not parse names no folder: the main folder's route counts.
  home_.writeFile(".config/murmelvane-app/settings.json", "{ not json");
  EXPECT_EQ(routed(), std::optional<std::string>(""));
}

TEST_F(RecordingPrerequisiteChecksTest, ADriveFolderThatWouldRefuseTheUploadIsReported) {
  google_.setDriveFolder(
      "folder1", {{"id", "folder1"}, {"trashed", true}, {"capabilities", {{"canAddChildren", true}}}});
  const auto trashed = preflight("");
  EXPECT_EQ(trashed.status, PreflightStatus::needsReconnect);
  EXPECT_FALSE(trashed.message.empty());
}

TEST_F(RecordingPrerequisiteChecksTest, CodexReadinessItsSignatureAndTheRepairPrompt) {
  const auto ready = codex();
  EXPECT_TRUE(ready.isReady) << ready.message;
  EXPECT_EQ(ready.executablePath, (home_.path() / ".local/bin/codex").string());

  const std::string signature = checks_->codexReadinessSignature();
  EXPECT_EQ(signature.rfind((home_.path() / ".local/bin/codex").string() + "|", 0), 0u) << signature;
  preferences_.set("codex_model", std::string("gpt-5-codex"));
  EXPECT_NE(checks_->codexReadinessSignature(), signature) << "another model is another setup to check";

  testing::writeFile(home_.path() / "codex-fails", "");
  const auto broken = codex();
  EXPECT_FALSE(broken.isReady);
  EXPECT_NE(broken.message.find("The model does not exist"), std::string::npos) << broken.message;
  const std::string prompt = checks_->codexRepairPrompt(broken);
  EXPECT_EQ(prompt.rfind("Fix Codex CLI compatibility for the Murmelvane", 0), 0u) << prompt;
  EXPECT_NE(prompt.find("gpt-5-codex"), std::string::npos) << prompt;
}

TEST_F(RecordingPrerequisiteChecksTest, GoingAwayStopsACheckStillRunning) {
  testing::writeFile(home_.path() / "codex-hangs", "");
  bool answered = false;
  checks_->verifyCodex([&](CodexVerificationResult) { answered = true; });
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(home_.path() / "codex-started"); }))
      << "the agent never started";
  checks_.reset();  // returns once the agent was stopped (the test's own timeout guards a hang)
  MainThread::pump();
  EXPECT_TRUE(answered) << "the stopped check still answers, as not ready";
}

}  // namespace
}  // namespace murmelvane::app
