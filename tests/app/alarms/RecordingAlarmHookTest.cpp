// The user's alarm hook run as a real shell command: its arguments and environment, the kept
// output, failures and their summaries, a time limit that ends the whole pipeline, and runs one
// after another.
// label: integration
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <thread>

#include "app/alarms/RecordingAlarmHook.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/ProcessState.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

RecordingAlarmHook::Invocation raisedInvocation(std::string sessionPath = "/data/2024/05/06/Weekly sync") {
  return {"raised",
          "microphoneStalled",
          "critical",
          "Your microphone stopped",
          "No audio from \"USB Mic\" $(touch pwned); `id`",
          *platform::Dates::parseISO8601("2024-05-06T14:03:27.512Z"),
          std::move(sessionPath)};
}

class RecordingAlarmHookTest : public ::testing::Test {
 protected:
  platform::TempDir folder_;
  platform::Preferences preferences_{"murmelvane.hook-test", folder_.path() / "preferences"};
};

TEST_F(RecordingAlarmHookTest, ConfiguredCommandNeedsTheSwitchAndANonBlankCommand) {
  RecordingAlarmHook hook(preferences_);
  EXPECT_FALSE(hook.configuredCommand());
  preferences_.set(RecordingAlarmHook::commandKey, "  notify-me  \n");
  EXPECT_FALSE(hook.configuredCommand());
  preferences_.set(RecordingAlarmHook::enabledKey, true);
  EXPECT_EQ(hook.configuredCommand(), "notify-me");
  preferences_.set(RecordingAlarmHook::commandKey, " \n\t ");
  EXPECT_FALSE(hook.configuredCommand());
}

TEST_F(RecordingAlarmHookTest, FactsArriveAsArgumentsAndEnvironmentNeverAsCommandText) {
  testing::ScopedEnvironment path("PATH", "/usr/local/bin:/usr/bin:/bin");
  const fs::path out = folder_.path() / "out";
  const std::string command =
      "cd " + folder_.path().string() +
      " && printf '%s\\n' \"$0\" \"$1\" \"$2\" \"$3\" \"$4\" \"$5\" \"$6\" \"$#\" "
      "\"$MURMELVANE_ALARM_KIND\" \"$MURMELVANE_ALARM_CODE\" \"$MURMELVANE_ALARM_SEVERITY\" "
      "\"$MURMELVANE_ALARM_TITLE\" \"$MURMELVANE_ALARM_DETAIL\" \"$MURMELVANE_ALARM_DATE\" "
      "\"$MURMELVANE_SESSION_DIR\" \"$PATH\" > out; echo done";
  const auto result = RecordingAlarmHook::execute(command, raisedInvocation(), 30);
  EXPECT_FALSE(result.failed()) << result.summaryWithOutput();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "done");
  const std::string detail = "No audio from \"USB Mic\" $(touch pwned); `id`";
  EXPECT_EQ(testing::readFile(out), "murmelvane-alarm\nraised\nmicrophoneStalled\ncritical\n" + detail +
                                        "\n2024-05-06T14:03:27.512Z\n/data/2024/05/06/Weekly sync\n6\n"
                                        "raised\nmicrophoneStalled\ncritical\nYour microphone stopped\n" +
                                        detail +
                                        "\n2024-05-06T14:03:27.512Z\n/data/2024/05/06/Weekly sync\n" +
                                        "/usr/local/bin:/usr/bin:/bin\n");
  EXPECT_FALSE(fs::exists(folder_.path() / "pwned"));

  auto clear = raisedInvocation("");
  clear.kind = "cleared";
  clear.severity = "";
  const auto cleared = RecordingAlarmHook::execute(
      "printf '[%s][%s][%s]' \"$3\" \"$6\" \"$MURMELVANE_SESSION_DIR\"", clear, 30);
  EXPECT_EQ(cleared.output, "[][][]");

  EXPECT_EQ(RecordingAlarmHook::environment(clear, {}).at("PATH"), "/usr/bin:/bin:/usr/sbin:/sbin");
}

TEST_F(RecordingAlarmHookTest, FailuresAndTheirSummariesKeepOutputOutOfLogs) {
  const auto silent = RecordingAlarmHook::execute("exit 3", raisedInvocation(), 30);
  EXPECT_TRUE(silent.failed());
  EXPECT_EQ(silent.summary(), "exit 3");
  EXPECT_EQ(silent.summaryWithOutput(), "exit 3");

  const auto talking = RecordingAlarmHook::execute("echo 'https://bot.example/token123 failed' >&2; exit 3",
                                                   raisedInvocation(), 30);
  EXPECT_EQ(talking.summary(), "exit 3");
  EXPECT_EQ(talking.summaryWithOutput(), "exit 3: https://bot.example/token123 failed");

  RecordingAlarmHook::Result unstarted;
  unstarted.launchError = "no shell";
  EXPECT_TRUE(unstarted.failed());
  EXPECT_EQ(unstarted.summary(), "could not start: no shell");
  EXPECT_EQ(RecordingAlarmHook::Result{}.summary(), "exit ?");
}

TEST_F(RecordingAlarmHookTest, OutputIsCutTo2048BytesAndDecodedLossily) {
  const auto large =
      RecordingAlarmHook::execute("head -c 100000 /dev/zero | tr '\\0' x", raisedInvocation(), 30);
  EXPECT_FALSE(large.failed());
  EXPECT_EQ(large.output, std::string(2048, 'x'));
  const auto binary = RecordingAlarmHook::execute("printf 'a\\377b\\n'", raisedInvocation(), 30);
  EXPECT_EQ(binary.output, "a\uFFFDb");
}

TEST_F(RecordingAlarmHookTest, TheTimeLimitEndsTheWholePipeline) {
  const fs::path pidFile = folder_.path() / "pid";
  // A background member of the pipeline that would outlive the shell.
  const std::string command = "sh -c 'echo $$ > " + pidFile.string() + "; exec sleep 60' | cat; wait";
  const auto result = RecordingAlarmHook::execute(command, raisedInvocation(), 0.3);
  EXPECT_TRUE(result.timedOut);
  EXPECT_TRUE(result.failed());
  EXPECT_EQ(result.summary(), "timed out");
  const std::string pidText = testing::readFile(pidFile);
  ASSERT_FALSE(pidText.empty());
  const pid_t member = std::stoi(pidText);
  bool gone = false;
  for (int i = 0; i < 250 && !gone; ++i) {
    gone = !testing::isRunning(member);
    if (!gone) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(gone);
  if (!gone) ::kill(member, SIGKILL);
}

TEST_F(RecordingAlarmHookTest, RunsOneAfterAnotherAndCallsBack) {
  RecordingAlarmHook hook(preferences_);
  const fs::path trace = folder_.path() / "trace";
  std::vector<std::string> kinds;
  std::mutex lock;
  for (const char* name : {"first", "second"}) {
    hook.run("echo start-" + std::string(name) + " >> " + trace.string() + "; sleep 0.1; echo end-" + name +
                 " >> " + trace.string(),
             raisedInvocation(), [&, name](const RecordingAlarmHook::Result& result) {
               std::lock_guard guard(lock);
               kinds.push_back(std::string(name) + (result.failed() ? " failed" : " ran"));
             });
  }
  hook.waitForPendingRuns();
  EXPECT_EQ(testing::readFile(trace), "start-first\nend-first\nstart-second\nend-second\n");
  EXPECT_EQ(kinds, (std::vector<std::string>{"first ran", "second ran"}));
}

}  // namespace
}  // namespace murmelvane::app
