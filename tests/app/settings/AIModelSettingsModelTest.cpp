// label: ui
// The AI page's model over the real preferences, catalogue files and (for the OpenAI key) the test
// session's keyring: the provider tiles and what choosing one writes, the pickers following the
// preferences and the controller, the Gemini model choice, custom model and limits as stored in
// model-settings.json, the output limit kept in range, the template picker, an agent's status that
// announces its readiness only when it moves, and the OpenAI key that lives only in the keyring.
#include "app/settings/AIModelSettingsModel.h"

#include <gtest/gtest.h>

#include "app/settings/AIModelSettingsRules.h"
#include "app/state/OpenAIKeyModel.h"
#include "app/state/PreferencesModel.h"
#include "core/preferences/PreferenceKeys.h"
#include "app/support/QtTestLoop.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/ThreadChecks.h"
#include "support/TestEnvironment.h"
#include "support/ui/AISettingsFixture.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::qtApplication;
using testing::runUntil;

class AIModelSettingsModelTest : public ::testing::Test {
 protected:
  AIModelSettingsModelTest() { qtApplication(); }

  fs::path support() const { return home_.path() / "support"; }

  std::unique_ptr<AIModelSettingsModel> page(AIModelSettingsModel::Dependencies dependencies = {}) {
    dependencies.preferences = &preferencesModel_;
    dependencies.openLink = [this](const QString& url) { opened_.push_back(url); };
    controller_ = std::make_unique<AISettingsController>(environment_);
    return std::make_unique<AIModelSettingsModel>(std::move(dependencies), *controller_);
  }
  std::unique_ptr<AIModelSettingsModel> loadedPage(AIModelSettingsModel::Dependencies dependencies = {}) {
    auto made = page(std::move(dependencies));
    made->load();
    settle();
    return made;
  }
  void settle() {
    bool done = false;
    controller_->whenFilesWritten([&done] { done = true; });
    ASSERT_TRUE(runUntil([&done] { return done; }));
  }
  // Runs what was posted so far (the preferences' announcements among it).
  static void events() {
    bool done = false;
    platform::MainThread::post([&done] { done = true; });
    ASSERT_TRUE(runUntil([&done] { return done; }));
  }
  Json modelSettings() const { return Json::parse(testing::readFile(support() / "model-settings.json")); }
  static std::vector<std::string> column(KeyedListModel* list, const char* role) {
    std::vector<std::string> values;
    for (int row = 0; row < list->count(); ++row) values.push_back(list->get(row)[role].toString().toStdString());
    return values;
  }

  testing::TemporaryHome home_;
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  PreferencesModel preferencesModel_{preferences_};
  // The models' work ends before the home it reads goes.
  platform::TaskRoot tasks_;
  AISettingsController::Environment environment_ = testing::aiSettingsEnvironment(home_.path(), preferences_, tasks_);
  std::unique_ptr<AISettingsController> controller_;
  std::vector<QString> opened_;
  // The page runs on the GUI thread: nothing it does there may block.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

TEST_F(AIModelSettingsModelTest, AnUnknownProviderShowsGeminiAndWritesNothingUntilATileIsChosen) {
  preferences_.set("ai_provider", "bogus");
  preferences_.set("processing_mode", "gemini");
  auto model = page();
  EXPECT_EQ(model->selectedProvider(), "gemini");
  EXPECT_EQ(column(model->tiles(), "provider"),
            (std::vector<std::string>{"codex", "claude", "antigravity", "gemini", "openai"}));
  EXPECT_EQ(column(model->tiles(), "selected"), (std::vector<std::string>{"false", "false", "false", "true", "false"}));
  EXPECT_EQ(column(model->tiles(), "badge"), (std::vector<std::string>{"Recommended", "", "", "", ""}));
  EXPECT_EQ(preferences_.stringValue("ai_provider"), "bogus");

  model->selectProvider("openai");
  events();
  EXPECT_EQ(preferences_.stringValue("ai_provider"), "openai");
  EXPECT_EQ(model->selectedProvider(), "openai");
  EXPECT_EQ(column(model->tiles(), "selected"), (std::vector<std::string>{"false", "false", "false", "false", "true"}));
}

TEST_F(AIModelSettingsModelTest, TheAgentsPickersFollowThePreferencesAndKeepAStoredChoice) {
  preferences_.set("codex_model", "gpt-old");
  preferences_.set("antigravity_model", "gone");
  auto model = page();
  EXPECT_EQ(column(model->codexModels(), "value"),
            (std::vector<std::string>{"", "gpt-5.5", "gpt-5.4", "gpt-5.4-mini", "gpt-5.3-codex", "gpt-old"}));
  EXPECT_EQ(column(model->codexModels(), "text").front(), "Use Codex default");
  EXPECT_EQ(column(model->codexEfforts(), "text"),
            (std::vector<std::string>{"Use Codex default", "Low", "Medium", "High", "XHigh"}));
  EXPECT_EQ(column(model->claudeModels(), "text"), (std::vector<std::string>{"Sonnet (recommended)", "Opus"}));
  EXPECT_EQ(model->claudeModel(), "sonnet");
  EXPECT_EQ(column(model->antigravityModels(), "text"),
            (std::vector<std::string>{"Use Antigravity default", "gone (not listed)"}));

  model->setCodexModel("gpt-5.5");
  model->setClaudeModel("haiku");
  model->setCodexServiceTier("flex");
  events();
  EXPECT_EQ(preferences_.stringValue("codex_model"), "gpt-5.5");
  EXPECT_EQ(column(model->codexModels(), "value").back(), "gpt-5.3-codex");
  EXPECT_EQ(column(model->claudeModels(), "text").back(), "Haiku");
  EXPECT_EQ(model->codexServiceTierNotice(), "") << "no login known before a check";
  EXPECT_EQ(model->codexStatus()->pillText(), "Not checked");
  EXPECT_EQ(model->codexStatus()->details()->count(), 0);

  CodexVerificationResult chatGPT;
  chatGPT.isReady = true;
  chatGPT.executablePath = "/u/bin/codex";
  chatGPT.message = "Codex is ready.";
  chatGPT.loginKind = CodexExec::LoginKind::chatGPT;
  controller_->setCodexVerification(chatGPT);
  EXPECT_EQ(model->codexStatus()->pillText(), "Ready");
  EXPECT_EQ(model->codexStatus()->pillTone(), "green");
  EXPECT_EQ(column(model->codexStatus()->details(), "line"), (std::vector<std::string>{"Codex is ready.", "/u/bin/codex"}));
  EXPECT_EQ(column(model->codexServiceTiers(), "text").back(), "Flex (not available with ChatGPT login)");
  EXPECT_EQ(model->codexServiceTierNotice(), "Flex isn't available with your ChatGPT login; using the default speed.");
}

// An agent's status announces its readiness only when a check's answer moves it: the pill's text,
// its tone and whether there is a result go together, once; a check that answers as the last did,
// even in other words, announces nothing (its details are a list of their own).
TEST_F(AIModelSettingsModelTest, AnAgentsStatusAnnouncesOnlyAMovedReadiness) {
  auto model = loadedPage();
  AIAgentStatusModel& codex = *model->codexStatus();
  testing::NotifySpy spy(codex, AIAgentStatusModel::staticMetaObject);
  const auto answer = [](bool ready, const std::string& message) {
    CodexVerificationResult result;
    result.isReady = ready;
    result.executablePath = "/u/bin/codex";
    result.message = message;
    return result;
  };

  // In order, each from where the one before left the status.
  const testing::AnnouncedStep cases[] = {
      {"a check that fails", [&] { controller_->setCodexVerification(answer(false, "Codex is not logged in.")); },
       {"readinessChanged"}},
      {"the same failure again", [&] { controller_->setCodexVerification(answer(false, "Codex is not logged in.")); },
       {}},
      {"a failure in other words", [&] { controller_->setCodexVerification(answer(false, "Codex did not answer.")); },
       {}},
      {"a check that passes", [&] { controller_->setCodexVerification(answer(true, "Codex is ready.")); },
       {"readinessChanged"}},
  };
  for (const auto& step : cases)
    EXPECT_EQ(spy.during([&] { step.change(); events(); }), step.announced) << step.what;
  EXPECT_EQ(codex.pillText(), "Ready");
  EXPECT_EQ(column(codex.details(), "line").front(), "Codex is ready.");
}

TEST_F(AIModelSettingsModelTest, ChoosingGeminiModelsStoresThemWithTheirLimits) {
  auto model = loadedPage();
  EXPECT_EQ(model->geminiModelSelection(), "gemini-flash-latest");
  EXPECT_EQ(column(model->geminiModels(), "entryText"),
            (std::vector<std::string>{"Gemini Flash Latest", "Gemini Flash-Lite Latest", "Gemini Pro Latest",
                                      "Custom model ID..."}));
  EXPECT_EQ(column(model->geminiModels(), "section").front(), "Murmelvane recommended");
  EXPECT_FALSE(model->showsCustomGeminiModel());
  EXPECT_EQ(model->geminiPriceLine(), "Pricing: $1.00/$3.00 per 1M approx. (audio in / text out)");
  EXPECT_EQ(model->temperatureText(), "0.2");
  EXPECT_FALSE(fs::exists(support() / "model-settings.json")) << "showing the page writes nothing";

  // The custom entry opens the row and changes nothing else.
  model->chooseGeminiModel(AIModelSettingsRules::customGeminiModelTag);
  EXPECT_TRUE(model->showsCustomGeminiModel());
  EXPECT_EQ(model->customGeminiModelInput(), "");
  EXPECT_FALSE(model->canUseCustomGeminiModel());
  EXPECT_EQ(controller_->activeModel(), "gemini-flash-latest");
  model->setCustomGeminiModelInput("   ");
  EXPECT_FALSE(model->canUseCustomGeminiModel());

  // A custom id is stored trimmed with the default limits; each that differs is saved for it.
  model->setTemperature(0.7);
  model->setCustomGeminiModelInput("  gemini-3.5-flash \n");
  model->applyCustomGeminiModel();
  EXPECT_EQ(controller_->activeModel(), "gemini-3.5-flash");
  EXPECT_EQ(model->geminiModelSelection(), AIModelSettingsRules::customGeminiModelTag);
  EXPECT_EQ(column(model->geminiModels(), "entryText").back(), "Custom: gemini-3.5-flash");
  EXPECT_EQ(model->customGeminiModelInput(), "gemini-3.5-flash");
  EXPECT_TRUE(model->showsCustomGeminiModel()) << "the row stays while the active id is custom";
  EXPECT_EQ(model->geminiPriceLine(), "Custom model: pricing is not estimated.");
  EXPECT_EQ(model->temperatureText(), "0.2");
  settle();
  Json stored = modelSettings();
  EXPECT_EQ(stored["active"], "gemini-3.5-flash");
  EXPECT_TRUE(stored["customModels"].contains("gemini-3.5-flash"));
  EXPECT_DOUBLE_EQ(stored["modelSettings"]["gemini-flash-latest"]["temperature"].get<double>(), 0.7);
  EXPECT_DOUBLE_EQ(stored["modelSettings"]["gemini-3.5-flash"]["temperature"].get<double>(), 0.2);

  // A recommended model takes its own limits from the catalogue and hides the row.
  model->chooseGeminiModel("gemini-pro-latest");
  EXPECT_FALSE(model->showsCustomGeminiModel());
  EXPECT_EQ(model->geminiPriceLine(), "Pricing: $2.00/$12.00 per 1M approx. (audio in / text out)");
  settle();
  EXPECT_EQ(modelSettings()["active"], "gemini-pro-latest");
}

TEST_F(AIModelSettingsModelTest, TheOutputLimitIsStoredOnlyWhenAModelCanTakeIt) {
  auto model = loadedPage();
  struct Step {
    const char* typed;
    std::int64_t shown;
    const char* message;
  };
  const Step steps[] = {
      {"+5", 5, ""},
      {"12a", 5, ""},
      {"0", 5, "Max tokens must be between 1 and 65536."},
      {"-1", 5, "Max tokens must be between 1 and 65536."},
      {"", 5, "Max tokens must be between 1 and 65536."},  // an unparsable edit leaves the reason shown
      {"8192", 8192, ""},
      {"70000", 8192, "Max tokens must be between 1 and 65536."},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed);
    model->editMaxTokens(step.typed);
    EXPECT_EQ(model->maxTokensText(), QString::number(step.shown));
    EXPECT_EQ(model->maxTokensMessage(), step.message);
  }
  settle();
  EXPECT_EQ(modelSettings()["modelSettings"]["gemini-flash-latest"]["maxOutputTokens"], 8192);
}

TEST_F(AIModelSettingsModelTest, TheTemplatePickerWritesOnlyAChange) {
  testing::writeFile(support() / "prompts.json", R"({"active": "detailed", "detailed": "d", "brief": "b"})");
  auto model = loadedPage();
  EXPECT_EQ(column(model->templates(), "value"), (std::vector<std::string>{"brief", "detailed"}));
  EXPECT_EQ(model->activeTemplate(), "detailed");
  const auto before = fs::last_write_time(support() / "prompts.json");
  model->chooseTemplate("detailed");
  settle();
  EXPECT_EQ(fs::last_write_time(support() / "prompts.json"), before);
  model->chooseTemplate("brief");
  EXPECT_EQ(model->activeTemplate(), "brief");
  settle();
  EXPECT_EQ(Json::parse(testing::readFile(support() / "prompts.json"))["active"], "brief");
}

TEST_F(AIModelSettingsModelTest, TheOpenAIKeyLivesOnlyInTheKeyring) {
  if (!testing::TestOpenAIKeyring::available())
    GTEST_SKIP() << "needs the private test session (scripts/with-test-session)";
  testing::TestOpenAIKeyring keyring("ai-page", preferences_);
  auto stored = [&keyring] { return keyring.stored(); };

  // A key an older version kept in the preferences moves to the keyring when it is read.
  preferences_.set(PreferenceKeys::legacyOpenAIAPIKey, "sk-legacy");
  OpenAIKeyModel key(keyring.keyring(), tasks_);
  AIModelSettingsModel::Dependencies dependencies;
  dependencies.openAIKey = &key;
  auto model = page(dependencies);
  ASSERT_TRUE(runUntil([&] { return !key.isBusy(); }));
  EXPECT_TRUE(model->hasOpenAIKey());
  EXPECT_FALSE(preferences_.contains(PreferenceKeys::legacyOpenAIAPIKey));
  EXPECT_EQ(stored(), "sk-legacy");

  model->removeOpenAIKey();
  ASSERT_TRUE(runUntil([&] { return !key.isBusy(); }));
  EXPECT_FALSE(model->hasOpenAIKey());
  EXPECT_EQ(stored(), std::nullopt);

  EXPECT_FALSE(model->canSaveOpenAIKey());
  model->setOpenaiKeyInput(" sk-typed ");
  EXPECT_TRUE(model->canSaveOpenAIKey());
  model->saveOpenAIKey();
  EXPECT_FALSE(model->canSaveOpenAIKey()) << "not again while the keyring is written";
  ASSERT_TRUE(runUntil([&] { return !key.isBusy(); }));
  EXPECT_TRUE(model->hasOpenAIKey());
  EXPECT_EQ(model->openaiKeyInput(), "");
  EXPECT_EQ(model->savedKeyMask(), QString(24, '*'));
  EXPECT_EQ(stored(), "sk-typed");
  EXPECT_FALSE(preferences_.contains(PreferenceKeys::legacyOpenAIAPIKey));
  EXPECT_EQ(testing::readFile(preferences_.filePath()).find("sk-typed"), std::string::npos);

  // A keyring that refuses the key: it stays typed, and the page says why.
  OpenAIKeyModel refusing({[] { return false; }, [](const std::optional<std::string>&) { return false; }}, tasks_);
  dependencies.openAIKey = &refusing;
  auto refused = page(dependencies);
  ASSERT_TRUE(runUntil([&] { return !refusing.isBusy(); }));
  refused->setOpenaiKeyInput("sk-refused");
  refused->saveOpenAIKey();
  ASSERT_TRUE(runUntil([&] { return !refusing.isBusy(); }));
  EXPECT_FALSE(refused->hasOpenAIKey());
  EXPECT_EQ(refused->openaiKeyInput(), "sk-refused");
  EXPECT_EQ(refused->openAIKeyMessage(), "Could not store the key in the keyring.");
  keyring.store(std::nullopt);

  model->openOpenAIKeyPage();
  model->openGeminiKeyPage();
  EXPECT_EQ(opened_, (std::vector<QString>{"https://platform.openai.com/api-keys",
                                           "https://aistudio.google.com/app/apikey"}));
}

TEST_F(AIModelSettingsModelTest, TheOpenAIModelAndItsPriceLine) {
  auto model = loadedPage();
  EXPECT_EQ(model->openaiModel(), "gpt-5.4-nano");
  EXPECT_EQ(column(model->openAIModels(), "value"), (std::vector<std::string>{"gpt-5.4-mini", "gpt-5.4-nano"}));
  EXPECT_EQ(model->openAIPriceLine(), "Pricing: $0.05/$0.40 per 1M (text in / text out)");
  model->setOpenaiModel("gpt-5.4-mini");
  EXPECT_EQ(model->openAIPriceLine(), "Pricing: $0.25/$2.00 per 1M (text in / text out)");
  settle();
  EXPECT_EQ(modelSettings()["activeOpenAI"], "gpt-5.4-mini");
}

}  // namespace
}  // namespace murmelvane::app
