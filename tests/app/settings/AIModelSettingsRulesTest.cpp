// The AI page's rules as tables: the provider, the agents' pickers and labels, the readiness pill and
// details, the Gemini model entries, price lines, the output-limit field and the key's status.
#include "app/settings/AIModelSettingsRules.h"

#include <gtest/gtest.h>

namespace murmelvane::app {
namespace {

using Rules = AIModelSettingsRules;
using Choices = std::vector<Rules::Choice>;
using Tone = Rules::Tone;

AIModelInfo model(const std::string& id, const std::string& provider, double input = 1, double output = 3) {
  return {id, id + " name", provider, input, output, 0.2, 65536};
}

TEST(AIModelSettingsRulesTest, TheSelectedProviderIsGeminiForAnyTextThatNamesNone) {
  const std::pair<const char*, AIProvider> rows[] = {
      {"codex", AIProvider::codex},   {"claude", AIProvider::claude}, {"antigravity", AIProvider::antigravity},
      {"openai", AIProvider::openai}, {"gemini", AIProvider::gemini}, {"", AIProvider::gemini},
      {"Codex", AIProvider::gemini},  {"bogus", AIProvider::gemini},
  };
  for (const auto& [raw, provider] : rows) EXPECT_EQ(Rules::selectedProvider(raw), provider) << raw;
  ASSERT_EQ(Rules::tiles().size(), 5u);
  EXPECT_EQ(Rules::tiles().front().badge, "Recommended");
  EXPECT_EQ(Rules::tiles()[1].title, "Claude Code");
  EXPECT_EQ(Rules::tiles().back().image, "ProviderOpenAI");
}

TEST(AIModelSettingsRulesTest, ThePillAndDetailsFollowTheResult) {
  EXPECT_EQ(Rules::readinessPill(std::nullopt), (Rules::Pill{"Not checked", Tone::secondary}));
  EXPECT_EQ(Rules::readinessPill(true), (Rules::Pill{"Ready", Tone::green}));
  EXPECT_EQ(Rules::readinessPill(false), (Rules::Pill{"Needs attention", Tone::orange}));

  CodexVerificationResult codex;
  codex.isReady = true;
  codex.executablePath = "/bin/codex";
  codex.version = "codex-cli 1.2";
  codex.loginStatus = "Logged in using ChatGPT";
  codex.message = "Codex is ready.";
  EXPECT_EQ(Rules::verificationDetails(codex),
            (std::vector<Rules::Line>{{"Codex is ready.", Tone::green},
                                      {"codex-cli 1.2", Tone::secondary},
                                      {"/bin/codex", Tone::secondary},
                                      {"Logged in using ChatGPT", Tone::secondary, 2}}));
  ClaudeVerificationResult claude{false, "claude from PATH", std::nullopt, std::nullopt, "Not signed in."};
  EXPECT_EQ(Rules::verificationDetails(claude),
            (std::vector<Rules::Line>{{"Not signed in.", Tone::orange}, {"claude from PATH", Tone::secondary}}));
  AntigravityVerificationResult agy{true, "/x/agy", "1.4.2", "Ready.", {}};
  EXPECT_EQ(Rules::verificationDetails(agy), (std::vector<Rules::Line>{{"Ready.", Tone::green},
                                                                        {"agy 1.4.2", Tone::secondary},
                                                                        {"/x/agy", Tone::secondary}}));
  EXPECT_EQ(Rules::savedKeyMask(), "************************");
}

TEST(AIModelSettingsRulesTest, CodexEntriesKeepAStoredModelAndEffortTheCatalogueLacks) {
  const std::vector<CodexCatalogModel> catalog = {{"gpt-a", "GPT A", 1, {"low", "high"}}, {"gpt-b", "GPT B", 2, {}}};
  EXPECT_EQ(Rules::codexModelChoices(catalog, "", "Use Codex default"),
            (Choices{{"Use Codex default", ""}, {"GPT A", "gpt-a"}, {"GPT B", "gpt-b"}}));
  EXPECT_EQ(Rules::codexModelChoices(catalog, "gpt-old", "Use Codex default (gpt-a)"),
            (Choices{{"Use Codex default (gpt-a)", ""}, {"GPT A", "gpt-a"}, {"GPT B", "gpt-b"}, {"gpt-old", "gpt-old"}}));

  struct Row {
    const char* name;
    std::string model;
    std::optional<std::string> defaultModel;
    std::string effort;
    std::vector<std::string> values;
  };
  const Row rows[] = {
      {"the chosen model's efforts", "gpt-a", std::nullopt, "", {"", "low", "high"}},
      {"the configured default model's efforts", "", "gpt-a", "", {"", "low", "high"}},
      {"a model without efforts", "gpt-b", std::nullopt, "", {"", "low", "medium", "high", "xhigh"}},
      {"a model the catalogue lacks", "gpt-old", std::nullopt, "", {"", "low", "medium", "high", "xhigh"}},
      {"a stored effort the model lacks comes last", "gpt-a", std::nullopt, "minimal", {"", "low", "high", "minimal"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> values;
    for (const auto& choice : Rules::codexReasoningChoices(catalog, row.model, row.defaultModel, row.effort, "D"))
      values.push_back(choice.value);
    EXPECT_EQ(values, row.values);
  }
  for (const auto& [effort, title] : std::vector<std::pair<std::string, std::string>>{
           {"xhigh", "XHigh"}, {"low", "Low"}, {"minimal", "Minimal"}, {"very high", "Very High"}, {"HIGH", "High"}})
    EXPECT_EQ(Rules::reasoningEffortTitle(effort), title);
}

TEST(AIModelSettingsRulesTest, TheSpeedEntriesAndNoticeFollowTheLogin) {
  using Login = CodexExec::LoginKind;
  EXPECT_EQ(Rules::codexServiceTierChoices(Login::unknown, "", "D"), (Choices{{"D", ""}, {"Fast", "fast"}, {"Flex", "flex"}}));
  EXPECT_EQ(Rules::codexServiceTierChoices(Login::apiKey, "flex", "D"),
            (Choices{{"D", ""}, {"Fast", "fast"}, {"Flex", "flex"}}));
  EXPECT_EQ(Rules::codexServiceTierChoices(Login::chatGPT, "fast", "D"), (Choices{{"D", ""}, {"Fast", "fast"}}));
  EXPECT_EQ(Rules::codexServiceTierChoices(Login::chatGPT, "flex", "D"),
            (Choices{{"D", ""}, {"Fast", "fast"}, {"Flex (not available with ChatGPT login)", "flex"}}));

  CodexVerificationResult chatGPT;
  chatGPT.isReady = true;
  chatGPT.executablePath = "codex";
  chatGPT.message = "ok";
  chatGPT.loginKind = Login::chatGPT;
  EXPECT_EQ(Rules::codexServiceTierNotice("flex", chatGPT),
            "Flex isn't available with your ChatGPT login; using the default speed.");
  EXPECT_EQ(Rules::codexServiceTierNotice("fast", chatGPT), std::nullopt);
  EXPECT_EQ(Rules::codexServiceTierNotice("flex", std::nullopt), std::nullopt) << "an unknown login takes every tier";
  auto withNotice = chatGPT;
  withNotice.serviceTierNotice = "The check's own notice.";
  EXPECT_EQ(Rules::codexServiceTierNotice("", withNotice), "The check's own notice.");
}

TEST(AIModelSettingsRulesTest, ClaudeAndAntigravityEntriesKeepAStoredChoiceTheAgentDoesNotList) {
  const std::vector<ClaudeModelOption> options = {{"sonnet", std::nullopt}, {"opus", "4.1"}};
  EXPECT_EQ(Rules::claudeModelChoices(options, "sonnet"),
            (Choices{{"Sonnet (recommended)", "sonnet"}, {"Opus 4.1", "opus"}}));
  EXPECT_EQ(Rules::claudeModelChoices(options, "haiku"),
            (Choices{{"Sonnet (recommended)", "sonnet"}, {"Opus 4.1", "opus"}, {"Haiku", "haiku"}}));
  EXPECT_EQ(Rules::claudeModelChoices(options, ""), (Choices{{"Sonnet (recommended)", "sonnet"}, {"Opus 4.1", "opus"}}));
  EXPECT_EQ(Rules::claudeModelChoices({}, ""), Choices{});
  EXPECT_EQ(Rules::claudeModelLabel({"sonnet", "4.5"}), "Sonnet 4.5 (recommended)");
  EXPECT_EQ(Rules::claudeEffortChoices().size(), 5u);
  EXPECT_EQ(Rules::claudeEffortChoices()[3], (Rules::Choice{"XHigh", "xhigh"}));

  const std::vector<AntigravityExec::Model> models = {{"gemini-x", "Gemini X"}};
  EXPECT_EQ(Rules::antigravityModelChoices(models, ""),
            (Choices{{"Use Antigravity default", ""}, {"Gemini X", "gemini-x"}}));
  EXPECT_EQ(Rules::antigravityModelChoices(models, "gone"),
            (Choices{{"Use Antigravity default", ""}, {"Gemini X", "gemini-x"}, {"gone (not listed)", "gone"}}));
  EXPECT_EQ(Rules::antigravityModelChoices({}, "gone"),
            (Choices{{"Use Antigravity default", ""}, {"gone (not listed)", "gone"}}));
}

TEST(AIModelSettingsRulesTest, GeminiEntriesSelectionAndPriceLines) {
  const std::vector<AIModelInfo> available = {model("gemini-pro-latest", "gemini", 2, 12),
                                              model("gemini-flash-latest", "gemini"), model("other-gemini", "gemini"),
                                              model("my-custom", "gemini"), model("gpt-5.4-nano", "openai", 0.05, 0.4)};
  const auto recommended = Rules::recommendedGeminiModels(available);
  ASSERT_EQ(recommended.size(), 2u);
  EXPECT_EQ(recommended[0].id, "gemini-flash-latest");
  EXPECT_EQ(recommended[1].id, "gemini-pro-latest");

  struct Row {
    const char* active;
    bool editing;
    const char* selection;
    const char* customText;
    std::optional<std::string> price;
  };
  const Row rows[] = {
      {"gemini-flash-latest", false, "gemini-flash-latest", "Custom model ID...",
       "Pricing: $1.00/$3.00 per 1M approx. (audio in / text out)"},
      {"gemini-flash-latest", true, Rules::customGeminiModelTag, "Custom model ID...",
       "Pricing: $1.00/$3.00 per 1M approx. (audio in / text out)"},
      {"gemini-flash-lite-latest", false, "gemini-flash-lite-latest", "Custom model ID...", std::nullopt},
      {"gemini-3.5-flash", false, Rules::customGeminiModelTag, "Custom: gemini-3.5-flash",
       "Custom model: pricing is not estimated."},
      {"my-custom", false, Rules::customGeminiModelTag, "Custom: my-custom",
       "Pricing: $1.00/$3.00 per 1M approx. (audio in / text out)"},
      {"other-gemini", false, Rules::customGeminiModelTag, "Custom: other-gemini",
       "Pricing: $1.00/$3.00 per 1M approx. (audio in / text out)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.active);
    EXPECT_EQ(Rules::geminiModelSelection(row.editing, row.active), row.selection);
    EXPECT_EQ(Rules::customGeminiEntryText(row.active), row.customText);
    EXPECT_EQ(Rules::geminiPriceLine(available, row.active), row.price);
  }
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
           {0.2, "0.2"}, {1, "1.0"}, {2, "2.0"}, {0.25, "0.2"}, {0.35, "0.3"}, {0, "0.0"}})
    EXPECT_EQ(Rules::temperatureText(value), text) << value;

  EXPECT_EQ(Rules::openAIModelChoices(available), (Choices{{"gpt-5.4-nano name", "gpt-5.4-nano"}}));
  EXPECT_EQ(Rules::openAIPriceLine(available, "gpt-5.4-nano"), "Pricing: $0.05/$0.40 per 1M (text in / text out)");
  EXPECT_EQ(Rules::openAIPriceLine(available, "gemini-pro-latest"),
            "Pricing: $2.00/$12.00 per 1M (text in / text out)")
      << "any entry of that id";
  EXPECT_EQ(Rules::openAIPriceLine(available, "gpt-unknown"), std::nullopt);
  EXPECT_EQ(Rules::openAIModelChoices({}), Choices{});
}

TEST(AIModelSettingsRulesTest, TheOutputLimitTakesWholeNumbersInRangeAndSaysWhyItRefusesOthers) {
  const std::string reason = "Max tokens must be between 1 and 65536.";
  struct Row {
    const char* text;
    std::optional<std::int64_t> taken;
    bool refused;
  };
  const Row rows[] = {
      {"8192", 8192, false},         {"+5", 5, false},       {"65536", 65536, false}, {"0001", 1, false},
      {"12a", std::nullopt, false},  {"", std::nullopt, false}, {"a", std::nullopt, false}, {" 12", std::nullopt, false},
      {"12 ", std::nullopt, false},  {"+", std::nullopt, false}, {"1.5", std::nullopt, false}, {"0", std::nullopt, true},
      {"-1", std::nullopt, true},    {"65537", std::nullopt, true}, {"99999999999999999999", std::nullopt, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto edit = Rules::parseMaxTokens(row.text, 65536);
    if (row.taken) {
      ASSERT_TRUE(std::holds_alternative<std::int64_t>(edit));
      EXPECT_EQ(std::get<std::int64_t>(edit), *row.taken);
    } else if (row.refused) {
      ASSERT_TRUE(std::holds_alternative<Rules::Refused>(edit));
      EXPECT_EQ(std::get<Rules::Refused>(edit).reason, reason);
    } else {
      EXPECT_TRUE(std::holds_alternative<Rules::Ignored>(edit));
    }
  }
}

TEST(AIModelSettingsRulesTest, TheGeminiKeyStatusAndMessage) {
  using Status = Rules::KeyStatus;
  const std::optional<std::string> failed = "Gemini API key could not be verified.";
  EXPECT_EQ(Rules::geminiKeyStatus(false, false, std::nullopt), Status::none);
  EXPECT_EQ(Rules::geminiKeyStatus(true, true, failed), Status::checking);
  EXPECT_EQ(Rules::geminiKeyStatus(false, true, std::nullopt), Status::connected);
  EXPECT_EQ(Rules::geminiKeyStatus(false, false, failed), Status::needsAttention);
  EXPECT_EQ(Rules::geminiKeyStatus(false, false, std::string("  ")), Status::needsAttention);

  EXPECT_EQ(Rules::geminiKeyMessage(false, std::nullopt), std::nullopt);
  EXPECT_EQ(Rules::geminiKeyMessage(false, std::string(" \n")), std::nullopt);
  EXPECT_EQ(Rules::geminiKeyMessage(false, failed), (Rules::Line{*failed, Tone::orange}));
  EXPECT_EQ(Rules::geminiKeyMessage(true, std::string(" Checking Gemini key... ")),
            (Rules::Line{" Checking Gemini key... ", Tone::secondary}));
  // Beside a stored key that could not be checked, the line says it is about that key.
  const std::string offline = "The server generativelanguage.googleapis.com could not be found, so this computer looks offline.";
  EXPECT_EQ(Rules::geminiKeyMessage(false, offline, true),
            (Rules::Line{"The stored key could not be verified: " + offline, Tone::orange}));
  EXPECT_EQ(Rules::geminiKeyMessage(true, std::string("Checking saved Gemini key..."), true),
            (Rules::Line{"Checking saved Gemini key...", Tone::secondary}));
  EXPECT_EQ(Rules::geminiKeyMessage(false, std::nullopt, true), std::nullopt);

  EXPECT_TRUE(Rules::canVerifyGeminiKey("   ", false, false)) << "the check decides about blanks";
  EXPECT_FALSE(Rules::canVerifyGeminiKey("", false, false));
  EXPECT_FALSE(Rules::canVerifyGeminiKey("k", true, false));
  EXPECT_FALSE(Rules::canVerifyGeminiKey("k", false, true));
}

}  // namespace
}  // namespace murmelvane::app
