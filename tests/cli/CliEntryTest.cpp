// The built tool run as a child: help, version, the help word, parse errors and plain output.
// label: integration
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "cli/Entry.h"
#include "murmelvane/Version.h"
#include "platform/Process.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

namespace murmelvane::cli {
namespace {

using namespace std::chrono_literals;

using testing::runTool;

TEST(CliEntryTest, HelpAndVersionAsTheToolPrintsThem) {
  testing::TemporaryHome home;
  const auto help = runTool({"--help"});
  EXPECT_EQ(help.exitStatus, 0) << help.standardError;
  EXPECT_EQ(help.standardOutput, makeRootCommand()->help());
  EXPECT_EQ(help.standardOutput.find('\x1b'), std::string::npos);

  const auto version = runTool({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.standardOutput, std::string(build::version) + "\n");

  const auto helpWord = runTool({"help", "config"});
  EXPECT_EQ(helpWord.exitStatus, 0);
  EXPECT_TRUE(helpWord.standardOutput.starts_with(
      "OVERVIEW: View or change configuration\n\nUSAGE: murmelvane config"))
      << helpWord.standardOutput;
  const auto alias = runTool({"summarize", "--help"});
  EXPECT_EQ(alias.exitStatus, 0);
  EXPECT_TRUE(alias.standardOutput.starts_with("OVERVIEW: Generate or save a recap for a session."));
}

TEST(CliEntryTest, ParseErrorsGoToStandardErrorWithStatusOne) {
  testing::TemporaryHome home;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"no-such-command"}, std::vector<std::string>{"--no-such-flag"}}) {
    const auto result = runTool(arguments);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_TRUE(result.standardError.starts_with("Error: ")) << result.standardError;
    EXPECT_NE(result.standardError.find("\nUsage: murmelvane <subcommand>\n"), std::string::npos)
        << result.standardError;
  }
}

}  // namespace
}  // namespace murmelvane::cli
