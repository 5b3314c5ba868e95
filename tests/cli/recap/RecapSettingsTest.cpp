// The recap command's settings sources and agent replies: preferences of both domains, the Codex
// configuration file, numbers in JSON, the Claude Code billing and sign-in checks, Claude Code's
// and Antigravity's results, the agents' executable lookup and the .env key files.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli/recap/GeminiKeyLookup.h"
#include "cli/recap/RecapProviders.h"
#include "cli/recap/RecapSettings.h"
#include "cli/recap/SummarizeCommand.h"
#include "cli/recap/SummarizeError.h"
#include "cli/recap/SummarizeOptions.h"
#include "cli/recap/ToolAgents.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;

TEST(RecapSettings, ProviderValuesMatchExactly) {
  EXPECT_EQ(SummaryProviders::fromRawValue("claude"), SummaryProvider::claude);
  EXPECT_EQ(SummaryProviders::fromRawValue("auto"), SummaryProvider::automatic);
  EXPECT_EQ(SummaryProviders::fromRawValue("Codex"), std::nullopt);
  EXPECT_EQ(SummaryProviders::displayName(SummaryProvider::claude), "Claude Code");
}

TEST(RecapSettings, PreferencesOfBothDomainsAndOptionsWin) {
  testing::TemporaryHome home;
  platform::Preferences app(platform::Preferences::appDomain);
  platform::Preferences tool(platform::Preferences::cliDomain);
  app.set("codex_model", "   ");
  tool.set("codex_model", " gpt-x ");
  EXPECT_EQ(RecapSettings::defaultString("codex_model"), "gpt-x");
  app.set("codex_model", "gpt-app");
  EXPECT_EQ(RecapSettings::defaultString("codex_model"), "gpt-app");
  EXPECT_EQ(RecapSettings::setting(std::string(" \n"), "codex_model"), "gpt-app");
  EXPECT_EQ(RecapSettings::setting(std::string(" o4 "), "codex_model"), "o4");
  EXPECT_EQ(RecapSettings::defaultString("claude_model"), std::nullopt);
}

TEST(RecapSettings, CodexConfigurationIsAlwaysTheHomeFoldersFile) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment codexHome("CODEX_HOME", (home.path() / "elsewhere").string());
  home.writeFile("elsewhere/config.toml", "model = \"ignored\"\n");
  EXPECT_EQ(RecapSettings::codexConfigString("model"), std::nullopt);  // always ~/.codex/config.toml
  home.writeFile(".codex/config.toml", "model = \"o4\" # the fast one\n");
  EXPECT_EQ(RecapSettings::codexConfigString("model"), "o4");
}

TEST(RecapProviders, ClaudeReplies) {
  const auto result = ClaudeProvider::parseReply(
      R"({"result": "  word \n", "usage": {"input_tokens": 10, "cache_read_input_tokens": "5", "output_tokens": 7.9}})",
      "sonnet", "high");
  EXPECT_EQ(result.text, "word");
  EXPECT_EQ(result.provider, "claude");
  EXPECT_EQ(result.model, "sonnet");
  EXPECT_EQ(result.promptTokens, 15);
  EXPECT_EQ(result.responseTokens, 7);
  EXPECT_EQ(result.totalTokens, 22);
  EXPECT_EQ(result.reasoningEffort, "high");
  EXPECT_EQ(result.serviceTier, std::nullopt);

  EXPECT_EQ(
      ClaudeProvider::parseReply(R"({"result": "x", "modelUsage": {"zeta": {}, "alpha": {}}})", "s", "low")
          .model,
      "alpha");
  EXPECT_EQ(ClaudeProvider::parseReply(R"({"result": "x", "is_error": "true"})", "s", "low").text, "x");

  auto failure = [](const std::string& reply) {
    try {
      ClaudeProvider::parseReply(reply, "s", "low");
    } catch (const SummarizeError& error) {
      return error.message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(failure(R"({"is_error": true, "errors": ["one", "two"]})"), "one\ntwo");
  EXPECT_EQ(failure(R"({"is_error": true, "errors": ["one", 2]})"), "Claude Code returned an error");
  EXPECT_EQ(failure("[]"), "Claude Code returned invalid JSON");
  EXPECT_EQ(failure(R"({"result": "  "})"), "Claude Code returned an empty recap");
  EXPECT_EQ(
      ClaudeProvider::arguments("opus", "max"),
      (std::vector<std::string>{"-p", "--no-session-persistence", "--tools", "", "--output-format", "json",
                                "--model", "opus", "--effort", "max", "--permission-mode", "default"}));
}

TEST(RecapProviders, AntigravityResultCounts) {
  AntigravityExec::Response response;
  response.text = "Recap";
  response.model = "gemini-x";
  response.usage = AntigravityExec::Usage{100, 30, 5, 20};
  const auto result = AntigravityProvider::result(response);
  EXPECT_EQ(result.provider, "antigravity");
  EXPECT_EQ(result.promptTokens, 120);
  EXPECT_EQ(result.responseTokens, 35);
  EXPECT_EQ(result.totalTokens, 155);
  EXPECT_EQ(result.reasoningEffort, std::nullopt);
}

TEST(RecapProviders, SummarizeErrorDescriptions) {
  EXPECT_EQ(SummarizeError::api(std::string(300, 'x')).description(),
            "AI provider error: " + std::string(200, 'x'));
  EXPECT_EQ(SummarizeError::parse().description(), "Failed to parse Gemini response");
  EXPECT_EQ(SummarizeError::upload().description(), "Failed to upload audio file");
}

TEST(ToolAgents, ExecutableCandidates) {
  const fs::path home = "/home/ana";
  const std::map<std::string, std::string> environment{{"CODEX_CLI_PATH", " /opt/codex "},
                                                       {"PATH", "/x/bin"}};
  EXPECT_EQ(ToolAgents::candidates(AgentKind::codex, std::string("  "), std::string("/pref/codex"),
                                   environment, home),
            (std::vector<std::string>{"/opt/codex", "/pref/codex", "/home/ana/.local/bin/codex",
                                      "/usr/local/bin/codex", "/usr/bin/codex"}));
  EXPECT_EQ(ToolAgents::candidates(AgentKind::claude, std::string("/given"), std::nullopt, environment, home),
            (std::vector<std::string>{"/given", "/home/ana/.local/bin/claude", "/usr/local/bin/claude",
                                      "/usr/bin/claude"}))
      << "the other agent's variable is not read";
}

TEST(GeminiKeyLookup, KeyFromEnvFiles) {
  testing::TemporaryHome home;
  auto key = [&](const std::string& text) {
    return GeminiKeyLookup::fromEnvFile(home.writeFile("scripts/.env", text));
  };
  EXPECT_EQ(key("OTHER=1\n GEMINI_API_KEY = abc \n"), "abc");
  EXPECT_EQ(key("GEMINI_API_KEY=\nGEMINI_API_KEY=\"q\"\n"), "\"q\"");
  EXPECT_EQ(key("GEMINI_API_KEY=   \n"), std::nullopt);
  EXPECT_EQ(key("gemini_api_key=x\n"), std::nullopt);
  EXPECT_EQ(GeminiKeyLookup::fromEnvFile(home.path() / "missing.env"), std::nullopt);
}

}  // namespace
}  // namespace murmelvane::cli
