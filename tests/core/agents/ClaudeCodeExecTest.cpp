// The Claude Code agent's rules: numbers in its JSON, the billing guard, the sign-in judgement, the
// recap reply, the model aliases of its help text and the versions its executable names.
#include "core/agents/ClaudeCodeExec.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

using platform::Json;

TEST(ClaudeCodeExec, JsonIntegers) {
  const std::vector<std::pair<Json, std::int64_t>> cases{
      {Json(12.9), 12}, {Json(-3.7), -3}, {Json("42"), 42},  {Json("-7"), -7},
      {Json("+5"), 5},  {Json("4x"), 0},  {Json(""), 0},     {Json(true), 0},
      {Json(7), 7},     {Json(1e300), 0}, {Json::array(), 0}};
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(ClaudeCodeExec::jsonIntValue(&value), expected) << value.dump();
  EXPECT_EQ(ClaudeCodeExec::jsonIntValue(nullptr), 0);
}

TEST(ClaudeCodeExec, BillingEnvironment) {
  using Env = std::map<std::string, std::string>;
  EXPECT_EQ(ClaudeCodeExec::billingEnvironmentIssue(Env{{"ANTHROPIC_API_KEY", "  \n"}}), std::nullopt);
  EXPECT_EQ(
      ClaudeCodeExec::billingEnvironmentIssue(
          Env{{"ANTHROPIC_API_KEY", "k"}, {"CLAUDE_CODE_USE_VERTEX", "1"}}),
      "ANTHROPIC_API_KEY is set. Claude Code would use API billing instead of the Claude subscription, so "
      "Murmelvane will not run Claude Code.");
  EXPECT_EQ(ClaudeCodeExec::billingEnvironmentIssue(Env{{"CLAUDE_CODE_USE_VERTEX", "1"}}),
            "CLAUDE_CODE_USE_VERTEX is set. Murmelvane requires claude.ai subscription auth for Claude Code "
            "recaps.");
  EXPECT_EQ(ClaudeCodeExec::billingEnvironmentIssue(Env{{"CLAUDE_CODE_USE_BEDROCK", "1"}})->substr(0, 24),
            "CLAUDE_CODE_USE_BEDROCK ");
}

TEST(ClaudeCodeExec, SignIn) {
  const auto ready = ClaudeCodeExec::authReadiness(
      R"({"loggedIn": true, "authMethod": "claude.ai", "apiProvider": "firstParty", "email": "a@b.test",
          "subscriptionType": "max"})");
  EXPECT_EQ(ready, (ClaudeCodeExec::AuthReadiness{
                       true, "email=a@b.test, authMethod=claude.ai, apiProvider=firstParty, subscription=max",
                       "Claude Code is ready with claude.ai subscription auth."}));
  const auto other =
      ClaudeCodeExec::authReadiness(R"({"loggedIn": true, "authMethod": "x", "apiProvider": "y"})");
  EXPECT_FALSE(other.isReady);
  EXPECT_EQ(other.loginStatus, "authMethod=x, apiProvider=y");
  EXPECT_EQ(
      other.message,
      "Claude Code is not using claude.ai subscription auth. Run claude auth login and avoid API-key/Console "
      "auth for Murmelvane.");
  EXPECT_FALSE(ClaudeCodeExec::authReadiness(R"({"loggedIn": true, "authMethod": "claude.ai"})").isReady);
  EXPECT_EQ(ClaudeCodeExec::authReadiness(R"({"authMethod": "claude.ai"})").message,
            "Claude Code is installed, but not logged in.");
  EXPECT_EQ(ClaudeCodeExec::authReadiness("[1]"),
            (ClaudeCodeExec::AuthReadiness{false, "[1]", "Claude Code auth status was not valid JSON."}));
  EXPECT_EQ(ClaudeCodeExec::authReadiness("").loginStatus, std::nullopt);
}

TEST(ClaudeCodeExec, RecapReplies) {
  const auto reply = ClaudeCodeExec::parseReply(
      R"({"result": "  word \n", "stop_reason": "end_turn", "usage": {"input_tokens": 10,
          "cache_creation_input_tokens": 2, "cache_read_input_tokens": "5", "output_tokens": 7.9},
          "modelUsage": {"claude-sonnet-x": {}, "claude-haiku-y": {}}})",
      "sonnet");
  EXPECT_EQ(reply, (ClaudeCodeExec::Reply{"word", "claude-haiku-y", 17, 7, 24, "end_turn"}));
  EXPECT_EQ(ClaudeCodeExec::parseReply(R"({"result": "x"})", "opus").model, "opus");
  EXPECT_EQ(ClaudeCodeExec::parseReply(R"({"result": "x"})", "opus").stopReason, "stop");
  // Counts beyond any sensible size never overflow the sums.
  const auto huge = ClaudeCodeExec::parseReply(
      R"({"result": "x", "usage": {"input_tokens": 9223372036854775807, "cache_read_input_tokens": 9223372036854775807,
          "output_tokens": 9223372036854775807}})",
      "s");
  EXPECT_GT(huge.totalTokens, 0);

  auto failure = [](const std::string& text) {
    try {
      ClaudeCodeExec::parseReply(text, "s");
    } catch (const ClaudeCodeExec::ReplyError& error) {
      return error.description();
    }
    return std::string("no error");
  };
  EXPECT_EQ(failure(R"({"is_error": true, "errors": ["one", "two"], "result": "x"})"), "one\ntwo");
  EXPECT_EQ(failure(R"({"is_error": true})"), "Claude Code returned an error");
  EXPECT_EQ(failure("not json"), "Claude Code returned invalid JSON");
  EXPECT_EQ(failure(R"({"result": " \n"})"), "Claude Code returned an empty recap");

  EXPECT_EQ(ClaudeCodeExec::resultText(R"({"result": " t "})"), " t ");
  EXPECT_EQ(ClaudeCodeExec::resultText(R"({"is_error": true, "result": "t"})"), std::nullopt);
  EXPECT_EQ(ClaudeCodeExec::resultText(R"({"result": 3})"), std::nullopt);
  EXPECT_EQ(ClaudeCodeExec::resultText("[]"), std::nullopt);
}

TEST(ClaudeCodeExec, ModelAliasesFromTheHelpText) {
  const std::string help =
      "Options:\n  --model <model>  Model for the session. An alias such as 'sonnet', 'opus' or 'haiku',\n"
      "                   or a full name such as 'claude-sonnet-4-5'. Again 'sonnet'.\n"
      "  --effort <level>  Effort such as 'high'\n";
  EXPECT_EQ(ClaudeCodeExec::modelAliases(help), (std::vector<std::string>{"sonnet", "opus", "haiku"}));
  EXPECT_EQ(ClaudeCodeExec::modelAliases("no option here 'sonnet'"), std::vector<std::string>{});
  // The last option's text is cut after 600 characters.
  const std::string last = "  --model <m>  " + std::string(600, 'x') + " 'late'";
  EXPECT_EQ(ClaudeCodeExec::modelAliases(last), std::vector<std::string>{});
  // A last option shorter than the cut keeps its aliases (its cut copy once died before use).
  const std::string lastAndShort =
      "Options:\n  --model <model>  An alias such as 'sonnet' or 'opus' " + std::string(40, 'x') + "\n";
  EXPECT_EQ(ClaudeCodeExec::modelAliases(lastAndShort), (std::vector<std::string>{"sonnet", "opus"}));
}

TEST(ClaudeCodeExec, NewestVersionsFromTheExecutable) {
  testing::TemporaryHome home;
  const std::string nul(1, '\0');
  const std::string bytes = "xx claude-sonnet-4-5-20250929 yy claude-sonnet-4-1" + nul + "claude-opus-4" +
                            nul + "claude-opus-4-1" + nul + "claude-" + nul + "claude-haiku-x" + nul +
                            "claude-UPPER-9";
  const auto file = home.writeFile("claude.bin", bytes);
  EXPECT_EQ(ClaudeCodeExec::scanModelVersions(file),
            (std::map<std::string, std::string>{{"opus", "4.1"}, {"sonnet", "4.5"}}));
  EXPECT_EQ(ClaudeCodeExec::scanModelVersions(home.path() / "missing"),
            (std::map<std::string, std::string>{}));
}

}  // namespace
}  // namespace murmelvane
