// label: integration
// Runs a fake codex on PATH the way the recap callers do: configuration scan, argument vector,
// prompt on standard input, answer file, the one retry after a refused speed tier and the
// failure log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "core/agents/CodexExec.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {
namespace fs = std::filesystem;
using platform::Process;
using platform::ProcessOptions;
using testing::readFile;
using Strings = std::vector<std::string>;

// Records every exec call (arguments one per line, standard input) in $FAKE_CODEX_DIR, checks the
// fixed prefix and the trailing "-" and plays the scenario named in the file "mode".
const char* const kFakeCodex = R"SH(#!/bin/sh
dir="$FAKE_CODEX_DIR"
if [ "$1" = "login" ] && [ "$2" = "status" ]; then
  cat "$dir/login-status"
  exit 0
fi
n=$(( $(cat "$dir/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$dir/count"
printf '%s\n' "$@" > "$dir/args-$n"
cat > "$dir/stdin-$n"
if [ "$1 $2 $3 $4 $5 $6 $7" != "--ask-for-approval never exec --ephemeral --skip-git-repo-check --sandbox read-only" ]; then
  echo "ERROR: wrong prefix" >&2; exit 64
fi
out=""; prev=""; last=""
for a in "$@"; do
  if [ "$prev" = "-o" ]; then out="$a"; fi
  prev="$a"; last="$a"
done
if [ "$last" != "-" ] || [ -z "$out" ]; then echo "ERROR: no answer file or no dash" >&2; exit 64; fi
case "$(cat "$dir/mode")" in
  success)
    printf 'The recap.\n' > "$out" ;;
  tier-once)
    if [ "$n" = 1 ]; then
      echo "2025-01-01T00:00:00Z ERROR codex_core: request failed" >&2
      echo "ERROR: unsupported service_tier: '$(cat "$dir/refused-tier")'" >&2
      exit 1
    fi
    if grep -q '^service_tier="flex"$' "$dir/args-$n"; then echo "ERROR: retried with the refused tier" >&2; exit 65; fi
    printf 'After retry.\n' > "$out" ;;
  fail)
    echo "Working on: $(cat "$dir/stdin-$n")"
    echo 'ERROR: {"error":{"message":"The model does not exist","status":404}}' >&2
    exit 1 ;;
esac
)SH";

struct CallerResult {
  std::optional<std::string> answer;
  Strings notices;
  std::optional<std::string> error;
  std::optional<fs::path> log;
};

// What the application's providers and the tool's recap command do around the rules.
CallerResult runLikeACaller(const std::string& prompt, CodexExec::Options options, const fs::path& home,
                            const fs::path& logURL) {
  const fs::path configFile = CodexExec::userConfigURL(Process::currentEnvironment(), home);
  std::optional<std::string> config;
  if (fs::exists(configFile)) config = readFile(configFile);
  const Strings isolation = CodexExec::isolationArguments(config);

  CallerResult result;
  bool retried = false;
  while (true) {
    const Strings args = CodexExec::arguments(options, isolation);
    ProcessOptions child;
    child.executable = "codex";
    child.arguments = args;
    child.input = prompt;
    const auto run = Process::run(child);
    if (run.exitStatus == 0) {
      result.answer = readFile(*options.outputPath());
      return result;
    }
    const std::string output = run.standardOutput + run.standardError;
    if (!retried) {
      if (const auto tier = CodexExec::rejectedServiceTier(output)) {
        ProcessOptions status;
        status.executable = "codex";
        status.arguments = {"login", "status"};
        const auto login = CodexExec::loginKind(Process::run(status).standardOutput);
        result.notices.push_back(CodexExec::serviceTierFallbackNotice(*tier, login));
        options = options.withoutServiceTier();
        retried = true;
        continue;
      }
    }
    result.log = CodexExec::appendFailureLog(output, args, prompt, logURL, std::chrono::system_clock::now());
    result.error =
        CodexExec::conciseError(output, prompt).value_or("exit status " + std::to_string(run.exitStatus));
    return result;
  }
}

Strings lines(const std::string& text) {
  Strings all = platform::Text::split(text, "\n");
  if (!all.empty() && all.back().empty()) all.pop_back();
  return all;
}

class CodexExecRun : public ::testing::Test {
 protected:
  void SetUp() override {
    scripts_.add("codex", kFakeCodex);
    fs::create_directories(fakeDir_);
  }
  void play(const std::string& mode) { testing::writeFile(fakeDir_ / "mode", mode); }
  std::string recorded(const std::string& name) { return readFile(fakeDir_ / name); }

  testing::TemporaryHome home_;
  testing::ScriptsOnPath scripts_;
  fs::path fakeDir_ = home_.path() / "fake";
  testing::ScopedEnvironment fakeDirVariable_{"FAKE_CODEX_DIR", fakeDir_.string()};
  testing::ScopedEnvironment codexHome_{"CODEX_HOME", std::nullopt};
  fs::path answer_ = home_.path() / "answer.txt";
  fs::path log_ = home_.path() / ".local/state/Murmelvane/codex.log";
  std::string prompt_ =
      "Write a recap of this meeting.\nSpeaker 1: \"hello\" and more words than forty characters.";
};

TEST_F(CodexExecRun, PassesTheArgumentsThePromptAndReadsTheAnswerFile) {
  home_.writeFile(".codex/config.toml",
                  "[mcp_servers.docs]\ncommand = \"d\"\n[mcp_servers]\nsearch.command = \"s\"\n");
  play("success");
  const CodexExec::Options options("gpt-5.1-codex", "medium", "fast", answer_.string());

  const CallerResult result = runLikeACaller(prompt_, options, home_.path(), log_);

  EXPECT_EQ(result.answer, "The recap.\n");
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_EQ(recorded("count"), "1\n");
  const Strings expected = CodexExec::arguments(
      options, CodexExec::isolationArguments(readFile(home_.path() / ".codex/config.toml")));
  EXPECT_EQ(lines(recorded("args-1")), expected);
  EXPECT_NE(recorded("args-1").find("mcp_servers.docs.enabled=false\n"), std::string::npos);
  EXPECT_NE(recorded("args-1").find("mcp_servers.search.enabled=false\n"), std::string::npos);
  EXPECT_EQ(recorded("stdin-1"), prompt_);
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(CodexExecRun, RetriesOnceWithoutTheRefusedTier) {
  play("tier-once");
  testing::writeFile(fakeDir_ / "refused-tier", "flex");
  testing::writeFile(fakeDir_ / "login-status", "Logged in using ChatGPT\n");

  const CallerResult result = runLikeACaller(
      prompt_, CodexExec::Options("o3", std::nullopt, "flex", answer_.string()), home_.path(), log_);

  EXPECT_EQ(result.answer, "After retry.\n");
  EXPECT_EQ(result.notices,
            Strings{"Flex isn't available with your ChatGPT login; using the default speed."});
  EXPECT_EQ(recorded("count"), "2\n");
  EXPECT_NE(recorded("args-1").find("service_tier=\"flex\"\n"), std::string::npos);
  EXPECT_EQ(recorded("args-2").find("service_tier"), std::string::npos);
  EXPECT_EQ(recorded("stdin-2"), prompt_);
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(CodexExecRun, OverridesATierFromTheUsersOwnConfiguration) {
  const fs::path codexHome = home_.path() / "custom-codex";
  testing::writeFile(codexHome / "config.toml",
                     "service_tier = \"priority\"\nmcp_servers.notes.command = \"n\"\n");
  testing::ScopedEnvironment variable("CODEX_HOME", " " + codexHome.string() + " ");
  play("tier-once");
  testing::writeFile(fakeDir_ / "refused-tier", "priority");
  testing::writeFile(fakeDir_ / "login-status", "Logged in using an API key - sk-***\n");

  const CallerResult result =
      runLikeACaller(prompt_, CodexExec::Options(std::nullopt, std::nullopt, std::nullopt, answer_.string()),
                     home_.path(), log_);

  EXPECT_EQ(result.answer, "After retry.\n");
  EXPECT_EQ(result.notices, Strings{"Codex rejected the Priority speed; using the default speed."});
  EXPECT_EQ(recorded("args-1").find("service_tier"), std::string::npos);
  EXPECT_NE(recorded("args-1").find("mcp_servers.notes.enabled=false\n"), std::string::npos);
  EXPECT_NE(recorded("args-2").find("-c\nservice_tier=\"default\"\n-\n"), std::string::npos);
}

TEST_F(CodexExecRun, LogsAFailureWithoutThePrompt) {
  play("fail");
  const CodexExec::Options options("gpt-unknown", std::nullopt, std::nullopt, answer_.string());

  const CallerResult result = runLikeACaller(prompt_, options, home_.path(), log_);

  EXPECT_EQ(result.answer, std::nullopt);
  EXPECT_EQ(result.error, "The model does not exist (HTTP 404)");
  ASSERT_EQ(result.log, log_);
  const std::string log = readFile(log_);
  const std::string header = "codex " + platform::Text::join(lines(recorded("args-1")), " ") + "\n";
  EXPECT_TRUE(log.starts_with("=== ")) << log;
  EXPECT_NE(log.find("Z " + header), std::string::npos) << log;
  EXPECT_NE(log.find("Working on: [prompt omitted: 87 characters]"), std::string::npos) << log;
  EXPECT_EQ(log.find("Speaker 1"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("\"status\":404}}\n")) << log;

  struct stat info {};
  ASSERT_EQ(::stat(log_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(log_.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace murmelvane
