// The tool's version and help flags, run as a real child process.
// label: integration
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "murmelvane/Version.h"
#include "platform/Process.h"
#include "support/ToolRun.h"

namespace murmelvane::cli {
namespace {

using namespace std::chrono_literals;

using testing::runTool;

TEST(CliVersionTest, VersionPrintsTheNumberAlone) {
  const auto result = runTool({"--version"});
  EXPECT_TRUE(result.succeeded()) << result.standardError;
  EXPECT_EQ(result.standardOutput, std::string(build::version) + "\n");
}

TEST(CliVersionTest, HelpSucceeds) {
  const auto result = runTool({"--help"});
  EXPECT_TRUE(result.succeeded()) << result.standardError;
  EXPECT_FALSE(result.standardOutput.empty());
}

}  // namespace
}  // namespace murmelvane::cli
