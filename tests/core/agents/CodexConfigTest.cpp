// What the programs read of the user's Codex configuration, and the values named for the agent's
// own choice.
#include "core/agents/CodexConfig.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

TEST(CodexConfig, TopLevelKeys) {
  const std::string config =
      "# comment\nmodel = \"o4\"\nempty = ''\nempty = \"later\"\na = b=c\nquoted = '\"x\"'\n=orphan\n"
      "[profiles.fast]\nservice_tier = \"flex\"\n";
  EXPECT_EQ(CodexConfig::string("model", config), "o4");
  EXPECT_EQ(CodexConfig::string("a", config), "b=c");
  EXPECT_EQ(CodexConfig::string("quoted", config), "x");
  EXPECT_EQ(CodexConfig::string("empty", config), std::nullopt);  // the search stops there
  EXPECT_EQ(CodexConfig::string("service_tier", config), std::nullopt);
  EXPECT_EQ(CodexConfig::string("model", "model=o3"), "o3");
  // The settings window shows an empty value as what the file says.
  EXPECT_EQ(CodexConfig::string("empty", config, CodexConfig::EmptyValue::present), "");
  EXPECT_EQ(CodexConfig::string("model", config, CodexConfig::EmptyValue::present), "o4");
  EXPECT_EQ(CodexConfig::string("missing", config, CodexConfig::EmptyValue::present), std::nullopt);
}

TEST(CodexConfig, TrailingCommentsAreNoPartOfTheValue) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"model = \"gpt-5\" # the fast one", "gpt-5"},
      {"model = 'gpt-5'   # note", "gpt-5"},
      {"model = gpt-5 # note", "gpt-5"},
      {"model = gpt-5#note", "gpt-5"},
      {"model = \"a # b\"", "a # b"},
      {"model = # only a comment", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(CodexConfig::string("model", line), expected) << line;
}

TEST(CodexConfig, DefaultsAndResolution) {
  testing::TemporaryHome home;
  EXPECT_EQ(CodexConfig::defaults(home.path()), CodexConfig::Defaults{});
  EXPECT_EQ(CodexConfig::resolve(std::nullopt, std::string(" "), std::nullopt, {}),
            (CodexConfig::Settings{"codex-default", "codex-default", "codex-default"}));

  home.writeFile(".codex/config.toml",
                 "model = \"o4\" # mine\nmodel_reasoning_effort = high\n[x]\nservice_tier = fast\n");
  const auto defaults = CodexConfig::defaults(home.path());
  EXPECT_EQ(defaults, (CodexConfig::Defaults{std::string("o4"), std::string("high"), std::nullopt}));
  EXPECT_EQ(CodexConfig::resolve(std::string(" gpt-5 \n"), std::nullopt, std::nullopt, defaults),
            (CodexConfig::Settings{"gpt-5", "high", "codex-default"}));
}

}  // namespace
}  // namespace murmelvane
