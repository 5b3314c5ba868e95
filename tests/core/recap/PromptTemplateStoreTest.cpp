// The application's recap template: the user's copy, the stock file, the built-in text, and the
// repair of an outdated stock template reported once.
#include "core/recap/PromptTemplateStore.h"

#include <gtest/gtest.h>

#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using platform::Json;

class PromptTemplateStoreTest : public ::testing::Test {
 protected:
  PromptTemplateStore store(bool withStock = true) {
    return PromptTemplateStore(user_, withStock ? std::optional<fs::path>(stock_) : std::nullopt,
                               [this](const std::string& line) { lines_.push_back(line); });
  }
  testing::TemporaryHome home_;
  fs::path user_ = home_.path() / "support/prompts.json";
  fs::path stock_ = home_.writeFile(
      "stock/prompts.json",
      R"({"active": "short", "short": "S", "detailed": "Current {{ input }} Under each ### header"})");
  std::vector<std::string> lines_;
};

TEST_F(PromptTemplateStoreTest, UserCopyThenStockThenBuiltIn) {
  EXPECT_EQ(store().loadPromptTemplate(), (PromptTemplateLoad{"S", "short", std::nullopt}));
  testing::writeFile(user_, R"({"active": "missing", "detailed": "D"})");
  EXPECT_EQ(store().loadPromptTemplate(), (PromptTemplateLoad{"D", "detailed", std::nullopt}));
  testing::writeFile(user_, R"({"active": "missing"})");
  EXPECT_EQ(store().loadPromptTemplate().prompt, "S");
  testing::writeFile(user_, "[1]");
  EXPECT_EQ(store().loadPromptTemplate().prompt, "S");
  EXPECT_TRUE(lines_.empty()) << "an array is passed over silently";
  testing::writeFile(user_, "{broken");
  EXPECT_EQ(store().loadPromptTemplate().prompt, "S");
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_TRUE(lines_[0].starts_with("⚠️ Failed to migrate prompts.json: ")) << lines_[0];
  EXPECT_TRUE(lines_[1].starts_with("Error loading prompts.json from " + user_.string() + ": ")) << lines_[1];
  EXPECT_EQ(store(false).loadPromptTemplate(),
            (PromptTemplateLoad{PromptTemplateStore::fallbackTemplate, "detailed", std::nullopt}));
}

TEST_F(PromptTemplateStoreTest, TheLegacyTemplateIsRepairedOnce) {
  testing::writeFile(user_, R"({"detailed": "You are a note taker at BRENQUIST.", "mine": "M"})");
  const PromptTemplateLoad first = store().loadPromptTemplate();
  EXPECT_EQ(first.prompt, "Current {{ input }} Under each ### header");
  EXPECT_EQ(first.migrationNotice, PromptTemplateStore::migrationNotice);
  const Json repaired = Json::parse(testing::readFile(user_));
  EXPECT_EQ(repaired["active"], "detailed");
  EXPECT_EQ(repaired["mine"], "M");
  EXPECT_EQ(store().loadPromptTemplate().migrationNotice, std::nullopt);
  EXPECT_EQ(lines_.front(), "📋 Updated legacy detailed prompt in " + user_.string());
}

}  // namespace
}  // namespace murmelvane
