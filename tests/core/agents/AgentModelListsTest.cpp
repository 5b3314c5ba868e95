// The agents' model records as the settings page keeps them.
#include <gtest/gtest.h>

#include "core/agents/ClaudeModelOption.h"
#include "core/agents/CodexCatalogModel.h"

namespace murmelvane {
namespace {

using platform::Json;

TEST(AgentModelLists, JsonForms) {
  const CodexCatalogModel codex{"gpt-5", "GPT-5", 2, {"low", "high"}};
  EXPECT_EQ(CodexCatalogModel::fromJson(codex.toJson()), codex);
  EXPECT_THROW(CodexCatalogModel::fromJson(Json{{"slug", "x"}, {"displayName", "x"}, {"priority", 1}}),
               CodexCatalogModel::DecodingError);

  EXPECT_EQ((ClaudeModelOption{"sonnet", std::nullopt}).toJson(), (Json{{"alias", "sonnet"}}));
  EXPECT_EQ(ClaudeModelOption::fromJson(Json{{"alias", "opus"}, {"latestVersion", nullptr}}),
            (ClaudeModelOption{"opus", std::nullopt}));
  EXPECT_EQ(ClaudeModelOption::fromJson(Json{{"alias", "opus"}, {"latestVersion", "4.1"}}).latestVersion,
            "4.1");
  EXPECT_THROW(ClaudeModelOption::fromJson(Json{{"latestVersion", "4.1"}}), ClaudeModelOption::DecodingError);
}

TEST(AgentModelLists, CodexListing) {
  EXPECT_EQ(CodexCatalogModel::parseListing("not json"), std::vector<CodexCatalogModel>{});
  EXPECT_EQ(CodexCatalogModel::parseListing(R"({"models": [1]})"), std::vector<CodexCatalogModel>{});
  const auto models = CodexCatalogModel::parseListing(
      R"({"models": [{"slug": "late", "visibility": "list"}, {"slug": "x", "visibility": "list", "priority": 3,
          "display_name": ""}, {"slug": "", "visibility": "list"}]})");
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0].slug, "x");
  EXPECT_EQ(models[0].displayName, "") << "an empty name is kept";
  EXPECT_EQ(models[1].priority, INT64_MAX);
}

}  // namespace
}  // namespace murmelvane
