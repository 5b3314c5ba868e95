// label: ui
// The AI settings controller with fake agents in ~/.local/bin and the real AI service: the checks
// (one at a time, once when needed, the speed tier a ChatGPT login cannot use),
// the agents' cached lists, the templates of prompts.json, the Codex defaults and their labels, the
// setup prompts, the legacy Gemini preferences and the Gemini key check against the engine's key
// state.
#include "app/settings/AISettingsController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "app/ai/AIServiceFixture.h"
#include "app/coordinator/GeminiKeyStatus.h"
#include "app/support/QtTestLoop.h"
#include "platform/MainThread.h"
#include "platform/Text.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using aitest::AIServiceTest;
using platform::Json;
using platform::Text;
using testing::qtApplication;
using testing::runUntil;

// Each agent counts its calls by their first argument in $FAKE_DIR/ran-<agent>-<argument>.
const char* const kFakeCodex = R"SH(#!/bin/sh
dir="$FAKE_DIR"
echo x >> "$dir/ran-codex-$1"
case "$1" in
  --version) echo "codex-cli 1.2.3"; exit 0 ;;
  login) cat "$dir/codex-login" 2>/dev/null || echo "Logged in using ChatGPT"; exit 0 ;;
  debug) cat "$dir/codex-models.json" 2>/dev/null; exit 0 ;;
esac
cat > /dev/null
out=""; prev=""
for a in "$@"; do
  [ "$prev" = "-o" ] && out="$a"
  prev="$a"
done
[ -n "$out" ] && echo OK > "$out"
echo OK
)SH";

const char* const kFakeClaude = R"SH(#!/bin/sh
dir="$FAKE_DIR"
echo x >> "$dir/ran-claude-$1"
case "$1" in
  --version) echo "2.0.1 (Claude Code)"; exit 0 ;;
  auth) echo '{"loggedIn": false}'; exit 0 ;;
  --help) printf 'Options:\n  --model <model>  An alias such as '"'"'sonnet'"'"' or '"'"'opus'"'"'\n'; exit 0 ;;
esac
)SH";

const char* const kFakeAgy = R"SH(#!/bin/sh
dir="$FAKE_DIR"
echo x >> "$dir/ran-agy-$1"
case "$1" in
  --version) echo "agy 1.4.2"; exit 0 ;;
  models) cat "$dir/agy-models" 2>/dev/null; exit 0 ;;
esac
)SH";

class AISettingsControllerTest : public AIServiceTest {
 protected:
  AISettingsControllerTest() {
    qtApplication();
    fs::create_directories(fake_);
    agent("codex", kFakeCodex);
    agent("claude", kFakeClaude);
    agent("agy", kFakeAgy);
  }

  AISummaryEnvironment serviceEnvironment() {
    auto environment = this->environment();
    environment.catalog = ModelCatalogStore(ModelCatalogStore::defaultStockFile(), supportFolder(), &preferences_);
    return environment;
  }

  fs::path supportFolder() const { return home_.path() / ".local/share/Quillhaven"; }

  AISettingsController::Environment controllerEnvironment() {
    AISettingsController::Environment environment;
    environment.preferences = &preferences_;
    environment.tasks = tasks_;
    environment.makeService = [this] {
      return std::make_shared<const AISummaryService>(gemini_.baseURL(), 0, serviceEnvironment());
    };
    environment.applicationSupport = supportFolder();
    environment.useStockPrompts = false;
    environment.homeDirectory = home_.path();
    return environment;
  }

  // Let go only once its checks and refreshes are done: they run the fixture's agents and read the
  // environment, which the fixture restores as it goes.
  struct WaitForTasks {
    void operator()(AISettingsController* controller) const {
      runUntil([controller] { return controller->runningTasks() == 0; });
      delete controller;
    }
  };
  std::unique_ptr<AISettingsController, WaitForTasks> controller() {
    return std::unique_ptr<AISettingsController, WaitForTasks>(new AISettingsController(controllerEnvironment()));
  }

  int calls(const std::string& name) const {
    const std::string text = testing::readFile(fake_ / ("ran-" + name));
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  void waitForTasks(AISettingsController& controller) {
    ASSERT_TRUE(runUntil([&controller] { return controller.runningTasks() == 0; }));
  }
  void fake(const std::string& name, const std::string& contents) { testing::writeFile(fake_ / name, contents); }
  // Waits until the file work asked for so far is done and its outcome applied.
  void settle(AISettingsController& controller) {
    bool done = false;
    controller.whenFilesWritten([&done] { done = true; });
    ASSERT_TRUE(runUntil([&done] { return done; }));
  }
  Json modelSettings() const { return Json::parse(testing::readFile(supportFolder() / "model-settings.json")); }

  fs::path fake_ = home_.path() / "fake";
  testing::ScopedEnvironment fakeDir_{"FAKE_DIR", (home_.path() / "fake").string()};
  testing::ScopedEnvironment codexHome_{"CODEX_HOME", std::nullopt};
  testing::ScopedEnvironment anthropic_{"ANTHROPIC_API_KEY", std::nullopt};
  // The checks end before the environment they read is restored.
  platform::TaskRoot tasks_;
};

TEST_F(AISettingsControllerTest, TwoQuickCodexChecksRunOneCheckAndOneRefreshAndAResultIsNotCheckedAgain) {
  fake("codex-models.json", R"({"models": [{"slug": "gpt-x", "display_name": "GPT X", "visibility": "list",
                               "priority": 1, "supported_reasoning_levels": [{"effort": "low"}]}]})");
  auto settings = controller();
  settings->verifyCodex();
  settings->verifyCodex();
  EXPECT_TRUE(settings->isVerifyingCodex());
  waitForTasks(*settings);
  EXPECT_EQ(calls("codex---version"), 1);
  EXPECT_EQ(calls("codex-debug"), 1);
  ASSERT_TRUE(settings->codexVerification());
  EXPECT_TRUE(settings->codexVerification()->isReady) << settings->codexVerification()->message;
  EXPECT_FALSE(settings->showCodexSetupPrompt());
  EXPECT_EQ(settings->codexCatalogModels().front().slug, "gpt-x");
  EXPECT_EQ(preferences_.arrayValue(AISettingsController::codexCatalogCacheKey),
            Json::array({settings->codexCatalogModels().front().toJson()}));

  // Once a result exists, even a check that found the agent not ready is the user's to repeat.
  CodexVerificationResult notReady;
  notReady.executablePath = "codex";
  notReady.message = "no";
  settings->setCodexVerification(notReady);
  settings->verifyCodexIfNeeded();
  settings->handleAIProviderChanged("codex");
  EXPECT_FALSE(settings->isVerifyingCodex());
  EXPECT_EQ(calls("codex---version"), 1);
}

TEST_F(AISettingsControllerTest, AnAgentThatIsNotReadyRaisesItsSetupSheetAndItsPromptFollowsTheResult) {
  auto settings = controller();
  const std::string before = settings->claudeSetupPrompt();
  settings->verifyClaude();
  ASSERT_TRUE(runUntil([&] { return !settings->isVerifyingClaude(); }));
  ASSERT_TRUE(settings->claudeVerification());
  EXPECT_FALSE(settings->claudeVerification()->isReady);
  EXPECT_TRUE(settings->showClaudeSetupPrompt());
  EXPECT_NE(settings->claudeSetupPrompt(), before);
  EXPECT_TRUE(Text::contains(settings->claudeSetupPrompt(), "- Version: 2.0.1 (Claude Code)"));
  EXPECT_TRUE(Text::contains(settings->claudeSetupPrompt(), "- Error/message: " + settings->claudeVerification()->message));
  // The model list is refreshed on a worker of its own beside the check, which may end first.
  waitForTasks(*settings);
  EXPECT_EQ(calls("claude---help"), 1) << "the check refreshes the model list beside it";
}

TEST_F(AISettingsControllerTest, AServiceTierTheLoginCannotUseIsClearedWithANotice) {
  struct Case {
    const char* login;
    const char* tier;
    std::string tierAfter;
    std::optional<std::string> notice;
  };
  const Case cases[] = {
      {"Logged in using ChatGPT", "flex", "",
       "Flex isn't available with your ChatGPT login; using the default speed."},
      {"Logged in using ChatGPT", "fast", "fast", std::nullopt},
      {"Logged in using an API key - sk-***", "flex", "flex", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.login) + " / " + c.tier);
    fake("codex-login", std::string(c.login) + "\n");
    preferences_.set("codex_service_tier", c.tier);
    auto settings = controller();
    settings->verifyCodex();
    ASSERT_TRUE(runUntil([&] { return !settings->isVerifyingCodex(); }));
    EXPECT_EQ(preferences_.stringValue("codex_service_tier"), c.tierAfter);
    ASSERT_TRUE(settings->codexVerification());
    EXPECT_EQ(settings->codexVerification()->serviceTierNotice, c.notice);
  }
}

TEST_F(AISettingsControllerTest, AnAntigravityCheckWithoutModelsKeepsTheCachedList) {
  const Json cached = Json::array({Json{{"id", "gemini-y"}, {"displayName", "Gemini Y"}}});
  preferences_.setJson(AISettingsController::antigravityCatalogCacheKey, cached);
  auto settings = controller();
  ASSERT_EQ(settings->antigravityModels().size(), 1u);
  settings->verifyAntigravity();
  ASSERT_TRUE(runUntil([&] { return !settings->isVerifyingAntigravity(); }));
  ASSERT_TRUE(settings->antigravityVerification());
  EXPECT_TRUE(settings->antigravityVerification()->models.empty());
  EXPECT_EQ(settings->antigravityModels().front().id, "gemini-y");
  EXPECT_EQ(preferences_.arrayValue(AISettingsController::antigravityCatalogCacheKey), cached);
  EXPECT_EQ(calls("agy-models"), 1) << "the check's own list serves, no second listing";

  fake("agy-models", "gemini-z\tGemini Z\n");
  settings->verifyAntigravity();
  ASSERT_TRUE(runUntil([&] { return !settings->isVerifyingAntigravity(); }));
  ASSERT_EQ(settings->antigravityModels().size(), 1u);
  EXPECT_EQ(settings->antigravityModels().front().id, "gemini-z");
  EXPECT_EQ(preferences_.arrayValue(AISettingsController::antigravityCatalogCacheKey),
            Json::array({Json{{"id", "gemini-z"}, {"displayName", "Gemini Z"}}}));
}

TEST_F(AISettingsControllerTest, ChoosingAnAgentChecksItOnce) {
  auto settings = controller();
  settings->handleAIProviderChanged("claude");
  settings->handleAIProviderChanged("claude");
  ASSERT_TRUE(runUntil([&] { return !settings->isVerifyingClaude(); }));
  EXPECT_EQ(calls("claude---version"), 1);
  settings->handleAIProviderChanged("claude");
  EXPECT_FALSE(settings->isVerifyingClaude());
}

TEST_F(AISettingsControllerTest, CachedListsFallBackToTheBuiltInOnes) {
  const Json sonnetOnly = Json::array({Json{{"alias", "haiku"}, {"latestVersion", "4.5"}}});
  struct Case {
    const char* name;
    std::optional<Json> codex, claude, antigravity;
    std::size_t codexCount, claudeCount, antigravityCount;
  };
  const Case cases[] = {
      {"no caches", std::nullopt, std::nullopt, std::nullopt, 4, 2, 0},
      {"empty arrays", Json::array(), Json::array(), Json::array(), 4, 2, 0},
      {"records of another shape", Json::array({Json{{"slug", 1}}}), Json::array({Json{{"name", "x"}}}),
       Json::array({Json{{"id", "a"}}}), 4, 2, 0},
      {"arrays of other values", Json::array({1, 2}), Json::array({"sonnet"}), Json::array({true}), 4, 2, 0},
      {"good caches",
       Json::array({Json{{"slug", "s"}, {"displayName", "S"}, {"priority", 3}, {"reasoningEfforts", {"low"}}}}),
       sonnetOnly, Json::array({Json{{"id", "a"}, {"displayName", "A"}}}), 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* key : {AISettingsController::codexCatalogCacheKey, AISettingsController::claudeOptionsCacheKey,
                            AISettingsController::antigravityCatalogCacheKey})
      preferences_.remove(key);
    if (c.codex) preferences_.setJson(AISettingsController::codexCatalogCacheKey, *c.codex);
    if (c.claude) preferences_.setJson(AISettingsController::claudeOptionsCacheKey, *c.claude);
    if (c.antigravity) preferences_.setJson(AISettingsController::antigravityCatalogCacheKey, *c.antigravity);
    auto settings = controller();
    EXPECT_EQ(settings->codexCatalogModels().size(), c.codexCount);
    EXPECT_EQ(settings->claudeModelOptions().size(), c.claudeCount);
    EXPECT_EQ(settings->antigravityModels().size(), c.antigravityCount);
  }
  EXPECT_EQ(AISettingsController::builtInCodexCatalog().front().slug, "gpt-5.5");
  EXPECT_EQ(AISettingsController::builtInCodexCatalog().back().displayName, "GPT-5.3 Codex");
  EXPECT_EQ(AISettingsController::builtInClaudeModelOptions().front().alias, "sonnet");
}

TEST_F(AISettingsControllerTest, ARefreshThatFindsNothingOrTheSameListLeavesListAndCacheAlone) {
  auto settings = controller();
  int cacheWrites = 0;
  const int token = preferences_.addObserver([&cacheWrites](const std::string& key) {
    if (key == AISettingsController::claudeOptionsCacheKey) ++cacheWrites;
  });
  // The fake lists sonnet and opus, as the built-in list does.
  settings->refreshClaudeModelOptions();
  settings->refreshCodexCatalog();  // the fake has no models
  waitForTasks(*settings);
  EXPECT_EQ(calls("claude---help"), 1);
  EXPECT_EQ(calls("codex-debug"), 1);
  EXPECT_EQ(settings->claudeModelOptions(), AISettingsController::builtInClaudeModelOptions());
  EXPECT_EQ(settings->codexCatalogModels(), AISettingsController::builtInCodexCatalog());
  EXPECT_EQ(cacheWrites, 0);
  EXPECT_FALSE(preferences_.contains(AISettingsController::codexCatalogCacheKey));
  preferences_.removeObserver(token);
}

TEST_F(AISettingsControllerTest, TemplatesComeFromTheUsersPromptsFileElseTheStockOne) {
  const fs::path user = supportFolder() / "prompts.json";
  const fs::path stock = home_.path() / "stock/prompts.json";
  using Pair = std::pair<std::string, std::vector<std::string>>;
  struct Case {
    const char* name;
    std::optional<std::string> userText, stockText;
    Pair expected;
  };
  const Case cases[] = {
      {"two templates among other keys",
       R"({"zeta": "z", "brief": "b", "active": "zeta", "transcriptSuffix": "s", "count": 3})", std::nullopt,
       {"zeta", {"brief", "zeta"}}},
      {"no files", std::nullopt, std::nullopt, {"detailed", {"detailed"}}},
      {"the stock file when the user has none", std::nullopt, R"({"active": "brief", "brief": "b"})",
       {"brief", {"brief"}}},
      {"no active key", R"({"brief": "b"})", std::nullopt, {"detailed", {"brief"}}},
      {"no template keys", R"({"active": "x"})", std::nullopt, {"x", {"detailed"}}},
      {"not an object", "[1, 2]", R"({"active": "brief", "brief": "b"})", {"detailed", {"detailed"}}},
      {"not JSON", "{", std::nullopt, {"detailed", {"detailed"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(user);
    fs::remove(stock);
    if (c.userText) testing::writeFile(user, *c.userText);
    if (c.stockText) testing::writeFile(stock, *c.stockText);
    EXPECT_EQ(AISettingsController::loadRecapTemplates(user, stock), c.expected);
  }

  // Writing the active template copies the stock file first and keeps every other key.
  fs::remove(user);
  testing::writeFile(stock, R"({"active": "detailed", "detailed": "d", "brief": "b", "transcriptSuffix": "s"})");
  AISettingsController::writeActiveTemplate("brief", user, stock);
  EXPECT_EQ(Json::parse(testing::readFile(user)),
            Json::parse(R"({"active": "brief", "detailed": "d", "brief": "b", "transcriptSuffix": "s"})"));
  EXPECT_EQ(Json::parse(testing::readFile(stock))["active"], "detailed");
  // A user file that is not an object is left as it is.
  testing::writeFile(user, "[1]");
  AISettingsController::writeActiveTemplate("brief", user, stock);
  EXPECT_EQ(testing::readFile(user), "[1]");

  // Through the controller: published at once, written on its queue.
  testing::writeFile(user, R"({"active": "detailed", "detailed": "d", "brief": "b"})");
  auto settings = controller();
  settings->loadSettings();
  settings->writeActiveTemplate(QStringLiteral("brief"));
  EXPECT_EQ(settings->activeTemplateId(), "brief");
  settle(*settings);
  EXPECT_EQ(settings->availableTemplateIds(), (std::vector<std::string>{"brief", "detailed"}));
  EXPECT_EQ(settings->activeTemplateId(), "brief");
  EXPECT_EQ(Json::parse(testing::readFile(user))["active"], "brief");
}

TEST_F(AISettingsControllerTest, TheCodexDefaultsNameTheConfiguredValuesInTheLabels) {
  struct Case {
    const char* name;
    std::optional<std::string> config;
    CodexDefaultSettings expected;
    const char *summary, *model, *reasoning, *tier;
  };
  const Case cases[] = {
      {"no file", std::nullopt, {}, "Codex default", "Use Codex default", "Use Codex default", "Use Codex default"},
      {"quoted value, spaces and a comment", "model = \"gpt-5.5\"   # mine\n", {"gpt-5.5", {}, {}},
       "Codex default (gpt-5.5)", "Use Codex default (gpt-5.5)", "Use Codex default", "Use Codex default"},
      {"single quotes and a bare value", "model_reasoning_effort = 'high'\nservice_tier = fast\n",
       {{}, "high", "fast"}, "Codex default", "Use Codex default", "Use Codex default (high)",
       "Use Codex default (fast)"},
      {"an empty quoted value is present", "model = \"\"\n", {"", {}, {}}, "Codex default ()",
       "Use Codex default ()", "Use Codex default", "Use Codex default"},
      {"a table header first", "[profile]\nmodel = \"x\"\n", {}, "Codex default", "Use Codex default",
       "Use Codex default", "Use Codex default"},
      {"comments, longer keys, and the first assignment wins",
       "# model = \"no\"\nmodel_name = \"no\"\nmodel = \"one\"\nmodel = \"two\"\n", {"one", {}, {}},
       "Codex default (one)", "Use Codex default (one)", "Use Codex default", "Use Codex default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(home_.path() / ".codex/config.toml");
    if (c.config) home_.writeFile(".codex/config.toml", *c.config);
    auto settings = controller();
    settle(*settings);
    EXPECT_EQ(settings->codexDefaults(), c.expected);
    EXPECT_EQ(settings->codexDefaultModelSummary(), c.summary);
    EXPECT_EQ(settings->codexDefaultModelLabel(), c.model);
    EXPECT_EQ(settings->codexDefaultReasoningLabel(), c.reasoning);
    EXPECT_EQ(settings->codexDefaultServiceTierLabel(), c.tier);
  }

  // A refresh publishes only a change.
  home_.writeFile(".codex/config.toml", "model = \"a\"\n");
  auto settings = controller();
  settle(*settings);
  int changes = 0;
  QObject::connect(settings.get(), &AISettingsController::codexDefaultsChanged, [&changes] { ++changes; });
  settings->refreshCodexDefaults();
  settle(*settings);
  EXPECT_EQ(changes, 0);
  home_.writeFile(".codex/config.toml", "model = \"b\"\n");
  settings->refreshCodexDefaults();
  settle(*settings);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(settings->codexDefaultModelLabel(), "Use Codex default (b)");
}

TEST_F(AISettingsControllerTest, SetupPromptsBeforeAnyCheckNameThePreferencesFileAndNoOtherSystem) {
  auto settings = controller();
  const std::string preferencesFile = preferences_.filePath().string();
  struct Case {
    int agent;
    std::vector<std::string> statusLines;
    std::string pathLine;
    std::size_t lineCount;
  };
  const Case cases[] = {
      {AISetupAgent::Codex,
       {"- Ready: no", "- Executable: unknown", "- Version: unknown", "- Login status: unknown",
        "- Error/message: Codex has not been verified yet"},
       "set the key codex_cli_path to \"<absolute path to codex>\" in " + preferencesFile, 22},
      {AISetupAgent::Claude,
       {"- Ready: no", "- Executable: unknown", "- Version: unknown", "- Login status: unknown",
        "- Error/message: Claude Code has not been verified yet"},
       "set the key claude_cli_path to \"<absolute path to claude>\" in " + preferencesFile, 27},
      {AISetupAgent::Antigravity,
       {"- Ready: no", "- Executable: unknown", "- Version: unknown",
        "- Error/message: Antigravity has not been verified yet"},
       "set the key antigravity_cli_path to \"<absolute path to agy>\" in " + preferencesFile, 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agent);
    const std::string prompt = settings->setupPrompt(c.agent);
    const auto lines = Text::split(prompt, "\n");
    EXPECT_EQ(lines.size(), c.lineCount);
    EXPECT_FALSE(prompt.ends_with("\n"));
    EXPECT_EQ(lines[2], "Current verification:");
    for (std::size_t i = 0; i < c.statusLines.size(); ++i) EXPECT_EQ(lines[3 + i], c.statusLines[i]);
    EXPECT_EQ(lines[lines.size() - 3], c.pathLine);
    EXPECT_EQ(lines.back(), "After fixing, verify again in Murmelvane by pressing Verify.");
    for (const char* foreign : {"defaults write", "macOS", "Terminal"})
      EXPECT_FALSE(Text::contains(prompt, foreign)) << foreign;
  }
  EXPECT_TRUE(Text::contains(settings->claudeSetupPrompt(),
                             "- `claude auth status` must report authMethod=claude.ai and apiProvider=firstParty."));
  EXPECT_TRUE(Text::contains(settings->antigravitySetupPrompt(), "(https://antigravity.google)"));

  // A ready result without a version, and one with an empty message.
  CodexVerificationResult ready;
  ready.isReady = true;
  ready.executablePath = "/x/codex";
  ready.loginStatus = "Logged in";
  settings->setCodexVerification(ready);
  const auto lines = Text::split(settings->codexSetupPrompt(), "\n");
  EXPECT_EQ(lines[3], "- Ready: yes");
  EXPECT_EQ(lines[4], "- Executable: /x/codex");
  EXPECT_EQ(lines[5], "- Version: unknown");
  EXPECT_EQ(lines[6], "- Login status: Logged in");
  EXPECT_EQ(lines[7], "- Error/message: ");
}

TEST_F(AISettingsControllerTest, LoadingMovesTheLegacyGeminiPreferencesIntoTheModelSettings) {
  preferences_.set("gemini_model", "gemini-pro-latest");
  preferences_.set("gemini_temperature", 0.7);
  preferences_.set("gemini_max_output_tokens", 0);
  auto settings = controller();
  settings->loadSettings();
  settle(*settings);
  EXPECT_EQ(settings->activeModel(), "gemini-pro-latest");
  EXPECT_DOUBLE_EQ(settings->geminiTemperature(), 0.7);
  EXPECT_EQ(settings->geminiMaxTokens(), 65536);
  EXPECT_EQ(settings->availableModels().size(), 5u);
  EXPECT_EQ(settings->activeOpenAIModel(), "gpt-5.4-nano");
  for (const char* key : {"gemini_model", "gemini_temperature", "gemini_max_output_tokens"})
    EXPECT_FALSE(preferences_.contains(key)) << key;
  const Json stored = modelSettings();
  EXPECT_EQ(stored["active"], "gemini-pro-latest");
  EXPECT_DOUBLE_EQ(stored["modelSettings"]["gemini-pro-latest"]["temperature"].get<double>(), 0.7);
  EXPECT_FALSE(stored["modelSettings"]["gemini-pro-latest"].contains("maxOutputTokens"));

  // The default model, a temperature equal to the model's and a limit no model takes change nothing.
  fs::remove(supportFolder() / "model-settings.json");
  preferences_.set("gemini_model", "gemini-flash-latest");
  preferences_.set("gemini_temperature", 0.2);
  preferences_.set("gemini_max_output_tokens", 1'000'000);
  auto again = controller();
  again->loadSettings();
  settle(*again);
  EXPECT_EQ(again->activeModel(), "gemini-flash-latest");
  EXPECT_EQ(again->geminiMaxTokens(), 65536);
  EXPECT_FALSE(fs::exists(supportFolder() / "model-settings.json"));
  for (const char* key : {"gemini_model", "gemini_temperature", "gemini_max_output_tokens"})
    EXPECT_FALSE(preferences_.contains(key)) << key;
}

TEST_F(AISettingsControllerTest, ResettingTheGeminiSettingsStoresTheDefaultModelAndItsValues) {
  auto settings = controller();
  settings->storeActiveModel("gemini-pro-latest");
  settings->storeModelSettings("gemini-flash-latest", 1.1, 100);
  settings->loadSettings();
  settle(*settings);
  ASSERT_EQ(settings->activeModel(), "gemini-pro-latest");
  settings->resetGeminiDefaults();
  EXPECT_EQ(settings->activeModel(), "gemini-flash-latest");
  EXPECT_DOUBLE_EQ(settings->geminiTemperature(), 0.2);
  EXPECT_EQ(settings->geminiMaxTokens(), 65536);
  settle(*settings);
  const Json stored = modelSettings();
  EXPECT_EQ(stored["active"], "gemini-flash-latest");
  EXPECT_DOUBLE_EQ(stored["modelSettings"]["gemini-flash-latest"]["temperature"].get<double>(), 0.2);
  EXPECT_EQ(stored["modelSettings"]["gemini-flash-latest"]["maxOutputTokens"], 65536);
}

TEST_F(AISettingsControllerTest, AGeminiKeyCheckKeepsTheTypedKeyUnlessAcceptedAndALateAnswerAfterRemovalIsDropped) {
  // The engine's key state with the checks held until the test lets them answer.
  auto answer = std::make_shared<std::promise<GeminiKeyCheck>>();
  auto answered = answer->get_future().share();
  std::atomic<int> removals = 0;  // the removal runs on a worker
  GeminiKeyStatus status({{},
                          [answered](const std::string&, std::stop_token) { return answered.get(); },
                          [&removals] { ++removals; },
                          [] { return std::optional<std::string>(); }},
                         tasks_);
  auto environment = controllerEnvironment();
  environment.verifyGeminiKey = [&status](const std::string& key, std::function<void(bool)> done) {
    status.verifyGeminiAPIKey(key, std::move(done));
  };
  AISettingsController settings(environment);

  settings.setApiKeyInput("  AIza-typed  ");
  settings.verifyAPIKey();
  settings.verifyAPIKey();  // ignored while one runs
  EXPECT_TRUE(settings.isVerifying());
  EXPECT_TRUE(status.fields().isGeminiAPIKeyChecking);
  status.removeGeminiAPIKey();
  answer->set_value(GeminiKeyCheck{GeminiKeyState::valid, std::nullopt});
  ASSERT_TRUE(runUntil([&] { return !settings.isVerifying(); }));
  EXPECT_FALSE(status.fields().isAPIKeyValid) << "a key removed during its check never shows as connected";
  EXPECT_FALSE(status.fields().isGeminiAPIKeyChecking);
  EXPECT_EQ(settings.apiKeyInput(), "  AIza-typed  ");
  EXPECT_TRUE(runUntil([&] { return removals == 1; }));

  // Without a way to check keys, a check fails at once.
  AISettingsController unchecked(controllerEnvironment());
  unchecked.setApiKeyInput("k");
  unchecked.verifyAPIKey();
  EXPECT_FALSE(unchecked.isVerifying());
  EXPECT_EQ(unchecked.apiKeyInput(), "k");
}

TEST_F(AISettingsControllerTest, AnAcceptedGeminiKeyEmptiesTheField) {
  auto environment = controllerEnvironment();
  std::vector<std::string> checked;
  environment.verifyGeminiKey = [&checked](const std::string& key, std::function<void(bool)> done) {
    checked.push_back(key);
    platform::MainThread::post([done] { done(true); });
  };
  AISettingsController settings(environment);
  settings.setApiKeyInput("AIza-good");
  settings.verifyAPIKey();
  ASSERT_TRUE(runUntil([&] { return !settings.isVerifying(); }));
  EXPECT_EQ(checked, (std::vector<std::string>{"AIza-good"}));
  EXPECT_EQ(settings.apiKeyInput(), "");
}

}  // namespace
}  // namespace murmelvane::app
