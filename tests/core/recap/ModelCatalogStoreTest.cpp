// The model catalogue: the stock and built-in catalogues, the user's settings with custom models and
// overrides, the migrations of older forms, the setters, and a damaged settings file left alone.
#include "core/recap/ModelCatalogStore.h"

#include <gtest/gtest.h>

#include "platform/Json.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using platform::Json;

class ModelCatalogStoreTest : public ::testing::Test {
 protected:
  ModelCatalogStore store(std::optional<fs::path> stock = std::nullopt) const {
    return ModelCatalogStore(std::move(stock), support_, const_cast<platform::Preferences*>(&preferences_));
  }
  void writeSettings(const std::string& text) const {
    testing::writeFile(support_ / "model-settings.json", text);
  }
  Json settings() const { return Json::parse(testing::readFile(support_ / "model-settings.json")); }
  fs::path stockFile(const std::string& text) const { return home_.writeFile("stock/models.json", text); }

  testing::TemporaryHome home_;
  fs::path support_ = home_.path() / "support";
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
};

TEST_F(ModelCatalogStoreTest, WithoutFilesTheBuiltInCatalogue) {
  const ModelCatalog catalog = store().loadModelCatalog();
  EXPECT_EQ(catalog, ModelCatalogStore::builtInModelCatalog());
  EXPECT_EQ(catalog.activeModelId, "gemini-flash-latest");
  EXPECT_EQ(catalog.activeOpenAIModelId, "gpt-5.4-nano");
  EXPECT_EQ(ModelCatalogStore::pricingSummary(catalog.models.front()), "$1.00/$3.00 per 1M");
  EXPECT_EQ(ModelCatalogStore::modelInfo("other", {}).id, "gemini-flash-latest");
  EXPECT_FALSE(fs::exists(support_ / "model-settings.json")) << "nothing to write";
}

TEST_F(ModelCatalogStoreTest, TheBundledStockFileReadsAsACatalogue) {
  const auto stock = ModelCatalogStore::parseModelsFile(ModelCatalogStore::defaultStockFile());
  ASSERT_TRUE(stock);
  EXPECT_EQ(stock->activeModelId, "gemini-flash-latest");
  EXPECT_EQ(ModelCatalogStore::modelInfo(stock->activeOpenAIModelId, stock->models).provider, "openai");
}

TEST_F(ModelCatalogStoreTest, StockFilesReadStrictly) {
  const fs::path stock = stockFile(R"({"models": {"m2": {"provider": "openai", "maxOutputTokens": "1000"},
      "m1": {"displayName": "One", "temperature": "0.7", "outputPricePerMillion": 4}}, "active": 3})");
  const auto catalog = ModelCatalogStore::parseModelsFile(stock);
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->activeModelId, "gemini-flash-latest");
  ASSERT_EQ(catalog->models.size(), 2u);
  EXPECT_EQ(catalog->models[0], (AIModelInfo{"m1", "One", "gemini", 1.0, 4.0, 0.2, 65536}));
  EXPECT_EQ(catalog->models[1].maxOutputTokens, 65536) << "a text is not an integer here";
  for (const std::string& text : {std::string(R"({"models": {}})"), std::string(R"({"models": {"x": 1}})"),
                                  std::string("[1]"), std::string("{not json")}) {
    EXPECT_EQ(ModelCatalogStore::parseModelsFile(stockFile(text)), std::nullopt) << text;
  }
}

TEST_F(ModelCatalogStoreTest, CustomModelsOverridesAndSelections) {
  const fs::path stock = stockFile(R"({"models": {"gemini-a": {}, "gpt-x": {"provider": "openai"}},
      "active": "gemini-a", "activeOpenAI": "gpt-x"})");
  writeSettings(R"({"active": "unknown-id", "activeOpenAI": "mine",
      "customModels": {"gemini-a": {"displayName": "Mine A"}, "mine": {"provider": "openai"}},
      "modelSettings": {"gpt-x": {"temperature": "0.7", "maxOutputTokens": 1.9}, "nowhere": {"temperature": 1}}})");
  const ModelCatalog catalog = store(stock).loadModelCatalog();
  EXPECT_EQ(catalog.activeModelId, "gemini-a") << "an unknown id falls back to the stock selection";
  EXPECT_EQ(catalog.activeOpenAIModelId, "mine");
  ASSERT_EQ(catalog.models.size(), 3u);
  EXPECT_EQ(catalog.models[0], (AIModelInfo{"gemini-a", "Mine A", "gemini", 0, 0, 0.2, 65536}));
  EXPECT_EQ(catalog.models[1].id, "gpt-x");
  EXPECT_EQ(catalog.models[1].temperature, 0.7);
  EXPECT_EQ(catalog.models[1].maxOutputTokens, 1);
  EXPECT_EQ(catalog.models[2].id, "mine");
  EXPECT_EQ(settings()["active"], "unknown-id") << "the file keeps its value";
}

TEST_F(ModelCatalogStoreTest, RetiredIdsAreReplacedInTheFile) {
  writeSettings(
      R"({"active": "gemini-2.5-flash", "customModels": {"gemini-2.5-flash": {"displayName": "old"}},
      "keep": true})");
  const ModelCatalog catalog = store().loadModelCatalog();
  EXPECT_EQ(catalog.activeModelId, "gemini-flash-latest");
  const Json written = settings();
  EXPECT_EQ(written["active"], "gemini-flash-latest");
  EXPECT_FALSE(written.contains("customModels"));
  EXPECT_EQ(written["keep"], true);
  EXPECT_EQ(ModelCatalogStore::currentModelId("gemini-3.1-flash-lite-preview"), "gemini-flash-lite-latest");
}

TEST_F(ModelCatalogStoreTest, OlderFormsMoveIntoTheSettingsFile) {
  const fs::path stock =
      stockFile(R"({"models": {"gemini-a": {"temperature": 0.2, "maxOutputTokens": 100}}})");
  testing::writeFile(support_ / "models.json",
                     R"({"models": {"gemini-a": {"temperature": 0.20001, "maxOutputTokens": 200},
                         "gemini-2.5-flash": {}, "own": {"provider": "openai", "displayName": "Own"}},
                         "active": "gemini-2.5-flash", "activeOpenAI": "own"})");
  preferences_.set("openai_model", "from-preference");
  const ModelCatalog catalog = store(stock).loadModelCatalog();
  const Json written = settings();
  EXPECT_EQ(written["modelSettings"], (Json{{"gemini-a", {{"maxOutputTokens", 200}}}}));
  EXPECT_EQ(written["customModels"]["own"]["displayName"], "Own");
  EXPECT_FALSE(written["customModels"].contains("gemini-2.5-flash"));
  EXPECT_EQ(written["activeOpenAI"], "own") << "the legacy file's choice came first";
  EXPECT_EQ(catalog.activeOpenAIModelId, "own");
  EXPECT_FALSE(preferences_.contains("openai_model"));
  EXPECT_TRUE(fs::exists(support_ / "models.json")) << "the legacy file stays";
}

TEST_F(ModelCatalogStoreTest, SettersKeepOtherKeysAndNeverReplaceADamagedFile) {
  writeSettings(R"({"unknown": 1})");
  store().setActiveModel("gemini-pro-latest");
  store().addCustomModel("  ", "gemini", "active", "x");
  store().addCustomModel(" mine ", "gemini", "active", "Mine");
  store().setModelSettings("mine", 0.5, std::nullopt);
  store().setModelSettings("mine", std::nullopt, 4096);
  const Json written = settings();
  EXPECT_EQ(written["unknown"], 1);
  EXPECT_EQ(written["active"], "mine");
  EXPECT_EQ(written["customModels"]["mine"]["maxOutputTokens"], 65536);
  EXPECT_EQ(written["modelSettings"]["mine"], (Json{{"temperature", 0.5}, {"maxOutputTokens", 4096}}));

  writeSettings("{\"active\": \"mi");
  store().setActiveModel("gemini-pro-latest");
  EXPECT_EQ(testing::readFile(support_ / "model-settings.json"), "{\"active\": \"mi") << "left untouched";
  EXPECT_EQ(store().loadModelCatalog().activeModelId, "gemini-flash-latest") << "read as absent";
}

TEST_F(ModelCatalogStoreTest, LenientNumbers) {
  const std::vector<std::pair<Json, double>> numbers{{Json(2), 2.0},      {Json("0.7"), 0.7},
                                                     {Json(" 0.7"), 9.0}, {Json("1e2"), 100.0},
                                                     {Json("x"), 9.0},    {Json(true), 9.0}};
  for (const auto& [value, expected] : numbers)
    EXPECT_EQ(ModelCatalogStore::numberValue(&value, 9.0), expected) << value.dump();
  const std::vector<std::pair<Json, std::int64_t>> integers{
      {Json(1.9), 1},   {Json(-1.9), -1}, {Json("+12"), 12},
      {Json("1.0"), 7}, {Json(""), 7},    {Json("99999999999999999999"), 7}};
  for (const auto& [value, expected] : integers)
    EXPECT_EQ(ModelCatalogStore::integerValue(&value, 7), expected) << value.dump();
}

}  // namespace
}  // namespace murmelvane
