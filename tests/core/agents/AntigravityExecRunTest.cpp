// label: integration
// Runs prompts through a fake agy: the command line, the stream-json input, the private working
// and exchange folders, the child's PATH, outcomes, cancellation and the conversation clean-up.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "core/agents/AntigravityExec.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {
namespace fs = std::filesystem;
using testing::readFile;
using Strings = std::vector<std::string>;

// Answers the probes, records clean-up calls and prompt runs in $HOME/fake, and plays the mode
// named in $HOME/fake/mode.
const char* const kFakeAgy = R"SH(#!/bin/sh
dir="$HOME/fake"
case "$1" in
  --version) echo "agy 1.4.2"; exit 0 ;;
  models) printf 'gemini-x\tGemini X\ngemini-y\tGemini Y\n'; exit 0 ;;
  conversations)
    if [ "$2 $3 $#" != "clean --yes 4" ]; then echo "bad clean call" >&2; exit 64; fi
    if [ -n "$(cat)" ]; then echo "clean call with input" >&2; exit 65; fi
    echo "$4" >> "$dir/clean-calls"
    pwd > "$dir/clean-cwd"
    exit "$(cat "$dir/clean-status" 2>/dev/null || echo 0)" ;;
esac
printf '%s\n' "$@" > "$dir/run-args"
cat > "$dir/run-stdin"
pwd > "$dir/run-cwd"
ls -A > "$dir/run-cwd-listing"
printf '%s' "$PATH" > "$dir/run-path"
printf '%s' "$FAKE_MARKER" > "$dir/run-marker"
id="$(cat "$dir/conversation-id")"
echo "{\"event\":\"init\",\"conversation_id\":\"$id\",\"init\":{\"model\":\"gemini-x\"}}"
case "$(cat "$dir/mode")" in
  success)
    echo "Fetching something" >&2
    printf '%s\n' "{\"event\":\"result\",\"result\":{\"conversation_id\":\"$id\",\"status\":\"SUCCESS\",\"response\":\"\\n The recap. \\n\",\"usage\":{\"input_tokens\":10,\"output_tokens\":\"5\",\"thinking_tokens\":2,\"cache_read_tokens\":1}}}" ;;
  large)
    big="$(head -c 300000 /dev/zero | tr '\000' a)"
    echo "{\"event\":\"result\",\"result\":{\"status\":\"SUCCESS\",\"response\":\"$big\"}}"
    head -c 300000 /dev/zero | tr '\000' w >&2 ;;
  error)
    printf '%s\n' '{"event":"result","result":{"status":"ERROR","error":"Quota exceeded\nsecond line"}}'
    echo 'AGY_ERROR: {"short_error":"not this one"}' >&2
    exit 1 ;;
  hang)
    touch "$dir/started"
    sleep 60 ;;
esac
)SH";

bool waitFor(const fs::path& path, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class AntigravityExecRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(fakeDir_);
    fs::create_directories(tmp_);
    agy_ = home_.path() / ".local/bin/agy";
    home_.writeFile(".local/bin/agy", kFakeAgy);
    fs::permissions(agy_, fs::perms::owner_all);
    testing::writeFile(fakeDir_ / "conversation-id", conversationID_);
    conversationFolder_ = home_
                              .writeFile(".gemini/antigravity-cli/brain/" +
                                             platform::Text::lowercased(conversationID_) + "/transcript.json",
                                         "{}")
                              .parent_path();
  }

  void play(const std::string& mode) { testing::writeFile(fakeDir_ / "mode", mode); }
  std::string recorded(const std::string& name) { return readFile(fakeDir_ / name); }
  std::size_t leftovers() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(tmp_), fs::directory_iterator()));
  }

  AntigravityExec::RunCallback binding() {
    return binding(AntigravityExec::resolveExecutable(std::nullopt, platform::Process::currentEnvironment(),
                                                      home_.path()));
  }
  // What the tool binds: the resolved executable, its prefix arguments and the home folder.
  AntigravityExec::RunCallback binding(const AntigravityExec::Executable& executable) {
    const fs::path home = home_.path();
    return [executable, home](const Strings& args, const std::optional<std::string>& input,
                              const std::optional<fs::path>& cwd, std::stop_token stop) {
      return AntigravityExec::runProcess(executable, args, input, cwd, home, stop);
    };
  }

  AntigravityExec::Options options_{std::string("gemini-x"),
                                    std::string(AntigravityExec::defaultPrintTimeout)};
  testing::TemporaryHome home_;
  fs::path tmp_ = home_.path() / "tmp";
  testing::ScopedEnvironment tmpdir_{"TMPDIR", tmp_.string()};
  testing::ScopedEnvironment marker_{"FAKE_MARKER", "passed on"};
  testing::ScopedEnvironment agyPath_{"ANTIGRAVITY_CLI_PATH", std::nullopt};
  fs::path fakeDir_ = home_.path() / "fake";
  fs::path agy_;
  fs::path conversationFolder_;
  std::string conversationID_ = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  std::string prompt_ = "Summarise:\n\"Alice\" said hi.\tThen \\ left.";
};

TEST_F(AntigravityExecRun, RunsThePromptInAPrivateFolderAndForgetsTheConversation) {
  play("success");
  const std::string inheritedPath = platform::Process::currentEnvironment()["PATH"];

  const AntigravityExec::Response response = AntigravityExec::run(prompt_, options_, home_.path(), binding());

  EXPECT_EQ(response.text, "The recap.");
  EXPECT_EQ(response.model, "gemini-x");
  EXPECT_EQ(response.usage, (AntigravityExec::Usage{10, 5, 2, 1}));
  EXPECT_EQ(response.conversationID, conversationID_);
  EXPECT_EQ(response.cleanupNotice, std::nullopt);

  EXPECT_EQ(platform::Text::split(recorded("run-args"), "\n"), [&] {
    Strings expected = AntigravityExec::arguments(options_);
    expected.push_back("");
    return expected;
  }());
  EXPECT_EQ(recorded("run-stdin"), AntigravityExec::streamInput(prompt_));

  const fs::path cwd = platform::Text::trim(recorded("run-cwd"));
  EXPECT_EQ(cwd.parent_path(), tmp_);
  EXPECT_TRUE(cwd.filename().string().starts_with("murmelvane-antigravity-")) << cwd;
  EXPECT_EQ(recorded("run-cwd-listing"), "") << "the working folder starts empty";
  EXPECT_FALSE(fs::exists(cwd));

  const std::string path = recorded("run-path");
  EXPECT_TRUE(path.starts_with(AntigravityExec::searchPath(home_.path()))) << path;
  EXPECT_TRUE(path.starts_with((home_.path() / ".local/bin:").string())) << path;
  EXPECT_TRUE(path.ends_with(":" + inheritedPath)) << path;
  EXPECT_EQ(recorded("run-marker"), "passed on");

  EXPECT_EQ(recorded("clean-calls"), conversationID_ + "\n");
  const std::string cleanFolder = platform::Text::trim(recorded("clean-cwd"));
  EXPECT_TRUE(cleanFolder.starts_with((tmp_ / "murmelvane-antigravity-").string()) &&
              cleanFolder.ends_with("/work"))
      << "clean-up runs in an empty private folder: " << cleanFolder;
  EXPECT_FALSE(fs::exists(conversationFolder_));
  EXPECT_EQ(leftovers(), 0u) << "run and exchange folders are removed";
}

TEST_F(AntigravityExecRun, ExchangeFilesAreFilesNotPipes) {
  play("large");
  const AntigravityExec::Response response = AntigravityExec::run(prompt_, options_, home_.path(), binding());
  EXPECT_EQ(response.text, std::string(300000, 'a'));
  EXPECT_EQ(leftovers(), 0u);
}

TEST_F(AntigravityExecRun, ReportsAFailedCleanupAsANotice) {
  play("success");
  testing::writeFile(fakeDir_ / "clean-status", "1");
  fs::remove_all(conversationFolder_);

  const AntigravityExec::Response response = AntigravityExec::run(prompt_, options_, home_.path(), binding());

  EXPECT_EQ(response.text, "The recap.");
  EXPECT_EQ(response.cleanupNotice,
            "Antigravity kept a copy of this run in its history (conversation " + conversationID_ +
                "). Delete it with: agy conversations clean --yes " + conversationID_);
}

TEST_F(AntigravityExecRun, FailedRunThrowsTheRunErrorAndStillCleansUp) {
  play("error");
  try {
    AntigravityExec::run(prompt_, options_, home_.path(), binding());
    ADD_FAILURE() << "no error";
  } catch (const AntigravityExec::RunError& error) {
    EXPECT_EQ(error.message(), "Quota exceeded");
  }
  EXPECT_EQ(recorded("clean-calls"), conversationID_ + "\n");
  EXPECT_FALSE(fs::exists(conversationFolder_));
  EXPECT_EQ(leftovers(), 0u);
}

TEST_F(AntigravityExecRun, CancellationEndsTheAgentAndStillForgetsTheConversation) {
  play("hang");
  std::stop_source stop;
  std::exception_ptr thrown;
  bool returned = false;
  std::thread runner([&] {
    try {
      AntigravityExec::run(prompt_, options_, home_.path(), binding(), stop.get_token());
      returned = true;
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  ASSERT_TRUE(waitFor(fakeDir_ / "started", std::chrono::seconds(20)));
  const auto requested = std::chrono::steady_clock::now();
  stop.request_stop();
  runner.join();
  // Generous bound: it must end long before the fake's 60 s sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - requested, std::chrono::seconds(10));

  EXPECT_FALSE(returned);
  ASSERT_TRUE(thrown);
  EXPECT_THROW(std::rethrow_exception(thrown), AntigravityExec::Cancelled);
  EXPECT_EQ(recorded("clean-calls"), conversationID_ + "\n");
  EXPECT_FALSE(fs::exists(conversationFolder_));
  EXPECT_EQ(leftovers(), 0u);
}

TEST_F(AntigravityExecRun, ARunCancelledBeforeTheStartStartsNothing) {
  play("success");
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(AntigravityExec::run(prompt_, options_, home_.path(), binding(), stop.get_token()),
               AntigravityExec::Cancelled);
  EXPECT_FALSE(fs::exists(fakeDir_ / "run-args"));
  EXPECT_FALSE(fs::exists(fakeDir_ / "clean-calls"));
  EXPECT_TRUE(fs::exists(conversationFolder_));
  EXPECT_EQ(leftovers(), 0u);

  // The runner on its own refuses too.
  EXPECT_THROW(AntigravityExec::runProcess({agy_, {}}, {"--version"}, std::nullopt, std::nullopt,
                                           home_.path(), stop.get_token()),
               AntigravityExec::Cancelled);
  EXPECT_EQ(leftovers(), 0u);
}

TEST_F(AntigravityExecRun, ALaunchFailureIsPassedOnUnchanged) {
  const AntigravityExec::RunCallback missing =
      [this](const Strings& args, const std::optional<std::string>& input, const std::optional<fs::path>& cwd,
             std::stop_token stop) {
        return AntigravityExec::runProcess({home_.path() / "no/such/agy", {}}, args, input, cwd, home_.path(),
                                           stop);
      };
  try {
    AntigravityExec::run(prompt_, options_, home_.path(), missing);
    ADD_FAILURE() << "no error";
  } catch (const AntigravityExec::RunError&) {
    ADD_FAILURE() << "a launch failure is no RunError";
  } catch (const platform::ProcessError&) {
  }
  EXPECT_EQ(leftovers(), 0u);
}

TEST_F(AntigravityExecRun, FallsBackToEnvAndTheFixedSearchPath) {
  play("success");
  // Only the fixed part of the child's PATH can find agy: our own PATH is empty.
  testing::ScopedEnvironment emptyPath("PATH", "");
  fs::rename(agy_, home_.path() / "agy-elsewhere");
  // No agy in the system's folders either, whatever this machine has installed.
  const auto executable = AntigravityExec::resolveExecutable(std::nullopt, platform::Process::currentEnvironment(),
                                                             home_.path(), {home_.path() / "no-system-folder"});
  ASSERT_EQ(executable, (AntigravityExec::Executable{"/usr/bin/env", {"agy"}}));
  fs::rename(home_.path() / "agy-elsewhere", agy_);

  const AntigravityExec::Response response =
      AntigravityExec::run(prompt_, options_, home_.path(), binding(executable));

  EXPECT_EQ(response.text, "The recap.");
  EXPECT_TRUE(recorded("run-args").starts_with("--input-format=stream-json\n"));
  EXPECT_EQ(recorded("run-path"), AntigravityExec::searchPath(home_.path())) << "no trailing colon";
}

TEST_F(AntigravityExecRun, ReadinessProbesThroughTheRunner) {
  const auto callback = binding();
  const auto version = callback({"--version"}, std::nullopt, std::nullopt, {});
  ASSERT_EQ(version.status, 0);
  const auto models = callback({"models"}, std::nullopt, std::nullopt, {});
  const auto readiness =
      AntigravityExec::readiness(version.status, version.standardOutput + "\n" + version.standardError,
                                 models.status, models.standardOutput, std::string(" gemini-y "));
  EXPECT_TRUE(readiness.isReady);
  EXPECT_EQ(readiness.version, "agy 1.4.2");
  EXPECT_EQ(readiness.message, "Antigravity is ready with Gemini Y.");
  EXPECT_EQ(readiness.models.size(), 2u);
  EXPECT_EQ(leftovers(), 0u);
}

}  // namespace
}  // namespace murmelvane
