// label: integration
// The automation runner with real scripts: which script runs, how, with what environment and
// output, and how failures, time limits and cancellation end a run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/automations/LocalAutomationRunner.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Tasks.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::writeFile;

bool isRunning(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::size_t automationFolders() {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(platform::Paths::temporaryDirectory()))
    if (entry.path().filename().string().starts_with("murmelvane-automation-")) ++count;
  return count;
}

class LocalAutomationRunnerTest : public ::testing::Test {
 protected:
  LocalAutomationRunnerTest() {
    home.writeFile(".config/murmelvane-app/settings.json",
                   platform::Json{{"dataDirectory", data().string()},
                                  {"categories", {{{"slug", "client-work"}, {"name", "Client Work"}}}}}
                       .dump());
    fs::create_directories(session());
    fs::create_directories(home.path() / "tmp");
    settings.isEnabled = true;
    settings.timeoutSeconds = 60;
  }
  fs::path data() const { return home.path() / "data"; }
  fs::path session() const { return data() / "2025/03/04/10-11-12"; }
  // A script file; executable unless told otherwise.
  fs::path script(const std::string& name, const std::string& body, bool executable = true) const {
    const fs::path path = home.path() / "scripts" / name;
    writeFile(path, body);
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }
  std::optional<LocalAutomationRunResult> run(std::stop_token stop = {}) const {
    return LocalAutomationRunner::run(settings, session(), data(), stop);
  }
  LocalAutomationRunError runError() const {
    try {
      run();
    } catch (const LocalAutomationRunError& error) {
      return error;
    }
    ADD_FAILURE() << "the run did not fail";
    return LocalAutomationRunError::missingScript("");
  }

  testing::TemporaryHome home;
  // A temporary folder of this test's own, so the output folders of parallel runs are not counted.
  testing::ScopedEnvironment tmp{"TMPDIR", (home.path() / "tmp").string()};
  LocalAutomationSettings settings;
};

TEST_F(LocalAutomationRunnerTest, NothingRunsWhenOffOrWhenTheFolderHasNoScript) {
  settings.defaultScriptPath = script("a.sh", "#!/bin/sh\ntouch ran\n").string();
  settings.isEnabled = false;
  EXPECT_EQ(run(), std::nullopt);
  settings.isEnabled = true;
  settings.folderRules = {{"", LocalAutomationFolderRule::Mode::disabled, ""}};
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_FALSE(fs::exists(session() / "ran"));
}

TEST_F(LocalAutomationRunnerTest, TheScriptRunsInTheSessionWithItsEnvironmentAndNoCredentials) {
  writeFile(session() / "recap.md", "# Recap");
  writeFile(session() / "recording.wav", "RIFF");
  settings.includeAudioPath = true;
  settings.includeTranscriptPath = true;
  settings.defaultScriptPath =
      script("env.sh", "#!/bin/sh\npwd > where\nenv > env.txt\necho done\necho note >&2\n").string();
  testing::ScopedEnvironment key("GEMINI_API_KEY", "AIzaSyTestSecretValue123");
  testing::ScopedEnvironment token("SOME_SERVICE_TOKEN", "tok-123456789");
  testing::ScopedEnvironment stale("MURMELVANE_TRANSCRIPT_PATH", "/inherited");
  const auto result = run();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 0);
  EXPECT_EQ(result->standardOutput, "done");
  EXPECT_EQ(result->standardError, "note");
  EXPECT_EQ(result->scriptPath, settings.defaultScriptPath);
  EXPECT_GE(result->durationSeconds, 0);
  EXPECT_EQ(platform::Text::trim(readFile(session() / "where")), session().string());
  const std::string env = readFile(session() / "env.txt");
  for (const std::string& expected :
       std::vector<std::string>{"MURMELVANE_AUTOMATION_TRIGGER=after_recap\n",
                                "MURMELVANE_SESSION_DIR=" + session().string() + "\n",
                                "MURMELVANE_FOLDER_SLUG=\n", "MURMELVANE_FOLDER_NAME=Main Folder\n",
                                "MURMELVANE_RECAP_PATH=" + (session() / "recap.md").string() + "\n",
                                "MURMELVANE_AUDIO_PATH=" + (session() / "recording.wav").string() + "\n",
                                std::string("MURMELVANE_TRANSCRIPT_PATH=/inherited\n")})
    EXPECT_NE(env.find(expected), std::string::npos) << expected << env;
  EXPECT_EQ(env.find("GEMINI_API_KEY"), std::string::npos);
  EXPECT_EQ(env.find("SOME_SERVICE_TOKEN"), std::string::npos);
  EXPECT_EQ(automationFolders(), 0u);
}

TEST_F(LocalAutomationRunnerTest, AFolderRuleChoosesItsOwnScript) {
  const fs::path folderSession = data() / "client-work/2025/03/04/10-11-12";
  fs::create_directories(folderSession);
  settings.defaultScriptPath = script("default.sh", "#!/bin/sh\necho default\n").string();
  settings.folderRules = {
      {"client-work", LocalAutomationFolderRule::Mode::custom,
       script("own.sh", "#!/bin/sh\necho \"$MURMELVANE_FOLDER_SLUG/$MURMELVANE_FOLDER_NAME\"\n").string()}};
  const auto result = LocalAutomationRunner::run(settings, folderSession, data());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->standardOutput, "client-work/Client Work");
}

TEST_F(LocalAutomationRunnerTest, ScriptsThatMayNotRunAreRefusedWithTheirPath) {
  settings.defaultScriptPath = (home.path() / "scripts/missing.sh").string();
  auto error = runError();
  EXPECT_EQ(error.which(), LocalAutomationRunError::Case::missingScript);
  EXPECT_EQ(error.description(), "Automation script does not exist: " + settings.defaultScriptPath);
  EXPECT_EQ(error.historyMessage(), "Script file was missing.");

  fs::create_directories(home.path() / "scripts/folder.sh");
  settings.defaultScriptPath = (home.path() / "scripts/folder.sh").string();
  EXPECT_EQ(runError().which(), LocalAutomationRunError::Case::unsupportedScript);
  settings.defaultScriptPath = script("notes.txt", "echo hi\n", false).string();
  EXPECT_EQ(runError().which(), LocalAutomationRunError::Case::unsupportedScript);

  // A relative path in a snapshot that was not normalised would name a file in the session folder.
  script("rel.sh", "#!/bin/sh\n");
  writeFile(session() / "rel.sh", "#!/bin/sh\ntouch planted-ran\n");
  settings.defaultScriptPath = "rel.sh";
  EXPECT_EQ(runError().which(), LocalAutomationRunError::Case::missingScript);
  EXPECT_FALSE(fs::exists(session() / "planted-ran"));
}

TEST_F(LocalAutomationRunnerTest, AShellScriptWithoutExecutePermissionRunsThroughTheShell) {
  settings.defaultScriptPath = script("plain.SH", "echo \"shell $0\"\n", false).string();
  const auto result = run();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->standardOutput.rfind("shell ", 0), 0u) << result->standardOutput;
  // An executable file without a known extension runs itself.
  settings.defaultScriptPath = script("tool", "#!/bin/sh\necho direct\n").string();
  EXPECT_EQ(run()->standardOutput, "direct");
}

TEST_F(LocalAutomationRunnerTest, ANonZeroExitFailsWithTheOutputInItsDescription) {
  settings.defaultScriptPath = script("fail.sh", "#!/bin/sh\necho 'went wrong' >&2\nexit 3\n").string();
  auto error = runError();
  EXPECT_EQ(error.which(), LocalAutomationRunError::Case::failed);
  EXPECT_EQ(error.exitCode(), 3);
  EXPECT_EQ(error.description(),
            "Automation failed with exit code 3: " + settings.defaultScriptPath + ". Output: went wrong");
  EXPECT_EQ(error.historyMessage(), "Script exited with code 3.");
  EXPECT_EQ(error.capturedStdout(), std::nullopt);
  EXPECT_EQ(error.capturedStderr(), "went wrong");

  settings.defaultScriptPath = script("quiet.sh", "#!/bin/sh\nexit 3\n").string();
  EXPECT_EQ(runError().description(),
            "Automation failed with exit code 3: " + settings.defaultScriptPath + ".");
  EXPECT_EQ(automationFolders(), 0u);
}

TEST_F(LocalAutomationRunnerTest, OnlyTheEndOfLongOutputIsKeptAndKnownSecretsAreHidden) {
  platform::Log::registerSecret("sk-automation-secret-1234");
  settings.defaultScriptPath =
      script("long.sh",
             "#!/bin/sh\ni=0\nwhile [ $i -lt 10000 ]; do echo \"line $i\"; i=$((i+1)); done\n"
             "echo sk-automation-secret-1234\n")
          .string();
  const auto result = run();
  ASSERT_TRUE(result);
  EXPECT_LE(result->standardOutput.size(), 4096u);
  EXPECT_TRUE(result->standardOutput.ends_with("line 9999\n[redacted]"))
      << result->standardOutput.substr(4000);
  platform::Log::forgetSecretsForTesting();
}

TEST_F(LocalAutomationRunnerTest, ATimedOutScriptIsEndedWithItsChildrenBeforeTheRunReturns) {
  const fs::path pidFile = home.path() / "child.pid";
  settings.defaultScriptPath = script("slow.sh", "#!/bin/sh\ntrap '' TERM\nsleep 300 &\necho $! > '" +
                                                     pidFile.string() + "'\nwait\nsleep 300\n")
                                   .string();
  settings.timeoutSeconds = 1;
  const auto error = runError();
  EXPECT_EQ(error.which(), LocalAutomationRunError::Case::timedOut);
  EXPECT_EQ(error.description(), "Automation timed out after 1s: " + settings.defaultScriptPath);
  EXPECT_EQ(error.historyMessage(), "Script timed out after 1s.");
  EXPECT_FALSE(isRunning(std::stoi(readFile(pidFile)))) << "the script's child outlived the run";
  EXPECT_EQ(automationFolders(), 0u);
}

TEST_F(LocalAutomationRunnerTest, CancellingEndsTheScriptAsAFailureWithTheSignal) {
  const fs::path started = home.path() / "started";
  settings.defaultScriptPath =
      script("wait.sh", "#!/bin/sh\ntouch '" + started.string() + "'\nexec sleep 300\n").string();
  std::stop_source stop;
  std::thread canceller([&] {
    for (int attempt = 0; attempt < 3000 && !fs::exists(started); ++attempt)
      std::this_thread::sleep_for(10ms);
    stop.request_stop();
  });
  std::optional<LocalAutomationRunError> error;
  try {
    run(stop.get_token());
  } catch (const LocalAutomationRunError& failure) {
    error = failure;
  }
  canceller.join();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->which(), LocalAutomationRunError::Case::failed);
  EXPECT_EQ(error->exitCode(), 15);

  std::stop_source early;
  early.request_stop();
  EXPECT_THROW(run(early.get_token()), platform::TaskCancelled);
}

TEST(LocalAutomationValidationTest, PathsAreJudgedAsTheSettingsPageShowsThem) {
  testing::TemporaryHome home;
  using Validation = LocalAutomationRunner::Validation;
  const auto check = [](const std::string& path) {
    const Validation validation = LocalAutomationRunner::validateScriptPath(path);
    return std::make_pair(validation.runnable, validation.message.value_or(""));
  };
  writeFile(home.path() / "a.ZSH", "");
  writeFile(home.path() / "notes.txt", "");
  EXPECT_EQ(check("   "), std::make_pair(false, std::string()));
  EXPECT_EQ(check((home.path() / "missing.sh").string()),
            std::make_pair(false, std::string("Script file does not exist yet.")));
  EXPECT_EQ(check(home.path().string()),
            std::make_pair(false, std::string("Script file does not exist yet.")));
  EXPECT_EQ(check((home.path() / "a.ZSH").string()), std::make_pair(true, std::string()));
  EXPECT_EQ(check((home.path() / "notes.txt").string()),
            std::make_pair(false, std::string("Use a .sh, .zsh, .command script, or an executable file.")));
}

}  // namespace
}  // namespace murmelvane::app
