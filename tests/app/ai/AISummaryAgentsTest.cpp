// label: integration
// The command-line agents of the AI recap service with fake agents in ~/.local/bin: the Codex recap
// with its settings, tier retry, failure log and cancellation; Codex readiness, model list and
// signature; the Claude Code recap, its billing guard and model list; the Antigravity recap; and the
// private folder and reduced environment every agent gets.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <thread>

#include "app/ai/AICancellationError.h"
#include "app/ai/AIServiceFixture.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/PlantedSecrets.h"

namespace murmelvane::app::aitest {
namespace {

using platform::Text;
using Strings = std::vector<std::string>;

// Records each call in $FAKE_DIR (call-N.args, call-N.stdin, call-N.cwd, call-N.env) and answers
// from files there.
const char* const kFakeCodex = R"SH(#!/bin/sh
dir="$FAKE_DIR"
n=$(( $(cat "$dir/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$dir/count"
printf '%s\n' "$@" > "$dir/call-$n.args"
cat > "$dir/call-$n.stdin"
pwd > "$dir/call-$n.cwd"
ls -A > "$dir/call-$n.listing"
printf '%s' "${GEMINI_API_KEY-unset}" > "$dir/call-$n.gemini"
case "$1" in
  --version) echo "codex-cli 1.2.3"; exit 0 ;;
  login) echo "Logged in using ChatGPT"; exit 0 ;;
  debug) cat "$dir/models.json"; exit 0 ;;
esac
out=""; prev=""; tier=""
for a in "$@"; do
  [ "$prev" = "-o" ] && out="$a"
  case "$a" in service_tier=*) tier="${a#service_tier=}" ;; esac
  prev="$a"
done
if [ -f "$dir/hang" ]; then touch "$dir/started"; exec sleep 600; fi
if [ -n "$tier" ] && [ "$tier" = "\"flex\"" ]; then echo "ERROR: unsupported service_tier: flex" >&2; exit 1; fi
if [ -f "$dir/fail" ]; then echo "progress line"; echo "ERROR: {\"error\":{\"message\":\"The model does not exist\",\"status\":404}}" >&2; exit 1; fi
if [ -z "$out" ]; then echo OK; exit 0; fi
cp "$dir/answer.md" "$out"
)SH";

const char* const kFakeClaude = R"SH(#!/bin/sh
dir="$FAKE_DIR"
n=$(( $(cat "$dir/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$dir/count"
printf '%s\n' "$@" > "$dir/call-$n.args"
cat > "$dir/call-$n.stdin"
case "$1" in
  --version) echo "2.0.1 (Claude Code)"; exit 0 ;;
  auth) echo '{"loggedIn": true, "authMethod": "claude.ai", "apiProvider": "firstParty"}'; exit 0 ;;
  --help) printf 'Options:\n  --model <model>  An alias such as '"'"'sonnet'"'"' or '"'"'opus'"'"'\n  --effort <e>  x\n'; exit 0 ;;
esac
cat "$dir/reply.json"
)SH";

const char* const kFakeAgy = R"SH(#!/bin/sh
dir="$FAKE_DIR"
case "$1" in
  --version) echo "agy 1.4.2"; exit 0 ;;
  models) printf 'gemini-x\tGemini X\n'; exit 0 ;;
  conversations) exit 0 ;;
esac
cat > "$dir/agy-stdin"
id="0F8FAD5B-D9CB-469F-A165-70867728950E"
echo "{\"event\":\"init\",\"conversation_id\":\"$id\",\"init\":{\"model\":\"gemini-x\"}}"
printf '%s\n' "{\"event\":\"result\",\"result\":{\"conversation_id\":\"$id\",\"status\":\"SUCCESS\",\"response\":\"$(cat "$dir/agy-response")\",\"usage\":{\"input_tokens\":100,\"output_tokens\":30,\"thinking_tokens\":5,\"cache_read_tokens\":20}}}"
)SH";

class AISummaryAgentsTest : public AIServiceTest {
 protected:
  AISummaryAgentsTest() {
    fs::create_directories(fake_);
    agent("codex", kFakeCodex);
    agent("claude", kFakeClaude);
    agent("agy", kFakeAgy);
    fake("answer.md", "## Recap\n### A\n- done\n");
  }
  void fake(const std::string& name, const std::string& contents) {
    testing::writeFile(fake_ / name, contents);
  }
  std::string recorded(const std::string& name) const { return testing::readFile(fake_ / name); }
  int calls() const { return std::stoi("0" + Text::trim(recorded("count"))); }
  Strings args(int call) const {
    auto lines = Text::split(recorded("call-" + std::to_string(call) + ".args"), "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  AISummaryEnvironment agentEnvironment(std::map<std::string, std::string> extra = {}) {
    auto environment = this->environment();
    environment.environmentVariables = [extra] {
      auto variables = platform::Process::currentEnvironment();
      for (const auto& [name, value] : extra) variables[name] = value;
      return variables;
    };
    return environment;
  }
  AISummaryService agents(std::map<std::string, std::string> extra = {}) {
    return AISummaryService(gemini_.baseURL(), 0, agentEnvironment(std::move(extra)));
  }

  fs::path fake_ = home_.path() / "fake";
  fs::path tmp_ = [this] {
    const fs::path folder = home_.path() / "tmp";
    fs::create_directories(folder);
    return folder;
  }();
  testing::ScopedEnvironment fakeDir_{"FAKE_DIR", (home_.path() / "fake").string()};
  testing::ScopedEnvironment tmpdir_{"TMPDIR", (home_.path() / "tmp").string()};
  testing::ScopedEnvironment codexHome_{"CODEX_HOME", std::nullopt};
  testing::ScopedEnvironment anthropic_{"ANTHROPIC_API_KEY", std::nullopt};
};

TEST_F(AISummaryAgentsTest, CodexRecapInAnEmptyPrivateFolderWithoutOtherServicesKeys) {
  const ProcessingResult result =
      agents({{"GEMINI_API_KEY", "must-not-leak"}})
          .generateCodexRecap("Ana: hi", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(result.summary, "## Recap\n### A\n- done");
  EXPECT_EQ(result.finishReason, "stop");
  EXPECT_EQ(result.usage.model.id, "codex-default");
  EXPECT_EQ(result.usage.model.displayName, "Codex Default");
  EXPECT_EQ(result.usage.model.provider, "codex");
  EXPECT_EQ(result.usage.reasoningEffort, "codex-default");
  EXPECT_EQ(result.usage.serviceTier, "codex-default");
  EXPECT_EQ(result.usage.totalTokens, 0);

  ASSERT_EQ(calls(), 1);
  const Strings run = args(1);
  EXPECT_EQ(Strings(run.begin(), run.begin() + 7),
            (Strings{"--ask-for-approval", "never", "exec", "--ephemeral", "--skip-git-repo-check",
                     "--sandbox", "read-only"}));
  EXPECT_EQ(run.back(), "-");
  EXPECT_EQ(std::find(run.begin(), run.end(), "-m"), run.end());
  EXPECT_NE(recorded("call-1.stdin").find("Ana: hi"), std::string::npos);
  EXPECT_TRUE(Text::trim(recorded("call-1.cwd")).starts_with((tmp_ / "murmelvane-codex-").string()));
  EXPECT_EQ(recorded("call-1.listing"), "") << "the agent sees no files";
  EXPECT_EQ(recorded("call-1.gemini"), "unset");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_), fs::directory_iterator()), 0)
      << "nothing is left behind";
}

TEST_F(AISummaryAgentsTest, CodexSettingsAndTheRefusedTierRetry) {
  preferences_.set("codex_model", " o4 ");
  home_.writeFile(".codex/config.toml", "model_reasoning_effort = \"high\" # my usual\n");
  const ProcessingResult result =
      agents().generateCodexRecap("t", std::string(" o4 "), std::nullopt, std::string("flex"), std::nullopt);
  ASSERT_EQ(calls(), 3);  // refused run, login status, retry
  const Strings first = args(1);
  EXPECT_NE(std::find(first.begin(), first.end(), "service_tier=\"flex\""), first.end());
  EXPECT_EQ(args(2), (Strings{"login", "status"}));
  const Strings retry = args(3);
  EXPECT_EQ(
      std::find_if(retry.begin(), retry.end(), [](const auto& a) { return a.starts_with("service_tier"); }),
      retry.end());
  EXPECT_EQ(result.usage.model.id, "o4");
  EXPECT_EQ(result.usage.reasoningEffort, "high") << "the comment is no part of the value";
  EXPECT_EQ(result.usage.serviceTier, "codex-default");
  EXPECT_EQ(result.warning, "Flex isn't available with your ChatGPT login; using the default speed.");
}

TEST_F(AISummaryAgentsTest, AFailedCodexRunIsLoggedAndReported) {
  fake("fail", "");
  try {
    agents().generateCodexRecap("t", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    FAIL();
  } catch (const CodexRunError& error) {
    EXPECT_EQ(error.message(), "The model does not exist (HTTP 404)");
    ASSERT_TRUE(error.logURL());
    EXPECT_EQ(*error.logURL(), home_.path() / "logs/codex.log");
    EXPECT_NE(testing::readFile(*error.logURL()).find("progress line"), std::string::npos);
  }
}

TEST_F(AISummaryAgentsTest, ACancelledAgentReportsCancellationNotAFailure) {
  fake("hang", "");
  std::stop_source stop;
  std::thread canceller([&] {
    while (!fs::exists(fake_ / "started")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.request_stop();
  });
  EXPECT_THROW(agents().generateCodexRecap("t", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           stop.get_token()),
               AICancellationError);
  canceller.join();
  EXPECT_FALSE(fs::exists(home_.path() / "logs/codex.log")) << "no failure entry for a cancellation";
}

TEST_F(AISummaryAgentsTest, CodexReadinessModelsAndSignature) {
  const CodexVerificationResult ready = agents().verifyCodex();
  EXPECT_TRUE(ready.isReady) << ready.message;
  EXPECT_EQ(ready.version, "codex-cli 1.2.3");
  EXPECT_EQ(ready.loginKind, CodexExec::LoginKind::chatGPT);
  EXPECT_EQ(ready.message, "Codex is ready with codex-default.");
  EXPECT_EQ(ready.executablePath, (home_.path() / ".local/bin/codex").string());

  fake("fail", "");
  const CodexVerificationResult broken = agents().verifyCodex();
  EXPECT_FALSE(broken.isReady);
  EXPECT_EQ(broken.message,
            "Codex cannot run the configured model codex-default. The model does not exist (HTTP 404).");

  fake("models.json", R"({"models": [
      {"slug": "b", "visibility": "list", "priority": 5, "display_name": "B",
       "supported_reasoning_levels": [{"effort": "low"}, {"effort": "high"}]},
      {"slug": " a ", "visibility": "list"},
      {"slug": "hidden", "visibility": "hide", "priority": 1},
      {"slug": "c", "visibility": "list", "priority": 2}]})");
  const auto models = agents().listCodexModels();
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(models[0].slug, "c");
  EXPECT_EQ(models[1], (CodexCatalogModel{"b", "B", 5, {"low", "high"}}));
  EXPECT_EQ(models[2].displayName, "a");

  EXPECT_EQ(agents().codexReadinessSignature(),
            (home_.path() / ".local/bin/codex").string() + "||codex-default|codex-default|codex-default");
}

TEST_F(AISummaryAgentsTest, ClaudeCodeRecapAndItsBillingGuard) {
  fake("reply.json",
       R"({"result": "## Recap\n### A\n- done", "usage": {"input_tokens": 3, "output_tokens": 4},
                        "modelUsage": {"claude-sonnet-4-5": {}}, "stop_reason": "end_turn"})");
  const ProcessingResult result =
      agents().generateClaudeCodeRecap("Ana: hi", std::nullopt, std::string(" Opus "), std::string(" High "));
  ASSERT_EQ(calls(), 3);  // version, auth status, the run
  EXPECT_EQ(args(3), (Strings{"-p", "--no-session-persistence", "--tools", "", "--output-format", "json",
                              "--model", "Opus", "--effort", "high", "--permission-mode", "default"}));
  EXPECT_EQ(result.usage.model.id, "claude-sonnet-4-5");
  EXPECT_EQ(result.usage.model.provider, "claude");
  EXPECT_EQ(result.usage.totalTokens, 7);
  EXPECT_EQ(result.usage.reasoningEffort, "high");
  EXPECT_EQ(result.finishReason, "end_turn");

  try {
    agents({{"ANTHROPIC_API_KEY", "sk-ant"}})
        .generateClaudeCodeRecap("t", std::nullopt, std::nullopt, std::nullopt);
    FAIL();
  } catch (const AIServiceError& error) {
    EXPECT_TRUE(error.message().starts_with("Claude Code is not ready: ANTHROPIC_API_KEY is set."))
        << error.message();
  }

  const auto options = agents().listClaudeModels();
  EXPECT_EQ(options, (std::vector<ClaudeModelOption>{{"sonnet", std::nullopt}, {"opus", std::nullopt}}));
}

TEST_F(AISummaryAgentsTest, AntigravityRecapAndReadiness) {
  fake("agy-response", "## Recap\\n### A\\n- done");
  const ProcessingResult result = agents().generateAntigravityRecap("Ana: hi", std::nullopt, std::nullopt);
  EXPECT_EQ(result.summary, "## Recap\n### A\n- done");
  EXPECT_EQ(result.usage.model.id, "gemini-x");
  EXPECT_EQ(result.usage.model.provider, "antigravity");
  EXPECT_EQ(result.usage.promptTokens, 120);
  EXPECT_EQ(result.usage.responseTokens, 35);
  EXPECT_NE(recorded("agy-stdin").find("Ana: hi"), std::string::npos);

  const AntigravityVerificationResult readiness = agents().verifyAntigravity();
  EXPECT_TRUE(readiness.isReady) << readiness.message;
  EXPECT_EQ(readiness.version, "agy 1.4.2");
  EXPECT_EQ(readiness.models, (std::vector<AntigravityExec::Model>{{"gemini-x", "Gemini X"}}));
  EXPECT_EQ(AISummaryService::resolveAntigravityModel(std::string(" ")), "antigravity-default");
}

// Each agent's child, read from its own /proc/PID/environ: a shell's every planted secret is gone
// but the key its provider signs in with, and a failing agent that prints its environment shows
// none of them in the error or codex.log.
TEST_F(AISummaryAgentsTest, EveryAgentGetsOnlyItsOwnKeyAndAFailingOneShowsNone) {
  testing::PlantedEnvironment planted;
  // Claude Code refuses to run while an Anthropic key is set, so that one is not planted for it.
  std::optional<testing::ScopedEnvironment> withoutAnthropic;
  platform::Log::forgetSecretsForTesting();
  agent("codex", testing::environmentPrintingAgent("codex", ""));
  agent("claude", testing::environmentPrintingAgent("claude", R"SH(case "$1" in
  --version) echo "2.0.1 (Claude Code)"; exit 0 ;;
  auth) echo '{"loggedIn": true, "authMethod": "claude.ai", "apiProvider": "firstParty"}'; exit 0 ;;
esac
)SH"));
  agent("agy", testing::environmentPrintingAgent("agy", R"SH(case "$1" in
  --version) echo "agy 1.4.2"; exit 0 ;;
  models) printf 'gemini-x\tGemini X\n'; exit 0 ;;
  conversations) exit 0 ;;
esac
)SH"));

  try {
    agents().generateCodexRecap("t", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ADD_FAILURE() << "the run did not fail";
  } catch (const CodexRunError& error) {
    EXPECT_EQ(testing::plantedSecretsIn(error.message()), Strings{}) << error.message();
    ASSERT_TRUE(error.logURL());
    const std::string log = testing::readFile(*error.logURL());
    EXPECT_NE(log.find("MURMELVANE_UNRELATED=planted-unrelated"), std::string::npos) << "the environment was printed";
    EXPECT_EQ(testing::plantedSecretsIn(log), Strings{}) << log;
  }
  EXPECT_THROW(agents().generateAntigravityRecap("t", std::nullopt, std::nullopt), std::exception);
  withoutAnthropic.emplace("ANTHROPIC_API_KEY", std::nullopt);
  EXPECT_THROW(agents().generateClaudeCodeRecap("t", std::nullopt, std::nullopt, std::nullopt), std::exception);

  const std::vector<std::pair<std::string, std::set<std::string>>> own = {
      {"codex", {"OPENAI_API_KEY", "CODEX_API_KEY"}}, {"claude", {"CLAUDE_CODE_OAUTH_TOKEN"}}, {"agy", {}}};
  for (const auto& [name, keys] : own) EXPECT_EQ(testing::recordedAgentFaults(fake_, name, keys), Strings{});
  platform::Log::forgetSecretsForTesting();
}

}  // namespace
}  // namespace murmelvane::app::aitest
