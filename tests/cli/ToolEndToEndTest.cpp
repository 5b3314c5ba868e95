// The built tool as a child process: the banner with no subcommand, and `status` over a data
// directory holding a live recording's health file and a finished session.
// label: integration
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "murmelvane/Version.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;

class ToolEndToEndTest : public ::testing::Test {
 protected:
  ToolEndToEndTest() {
    home_.writeFile(".config/murmelvane-app/settings.json",
                    R"({"dataDirectory": ")" + data_.string() + R"("})");
    fs::create_directories(data_);
  }

  static platform::ProcessResult runTool(std::vector<std::string> arguments) {
    return testing::runTool(std::move(arguments));
  }

  void writeSessions() {
    const fs::path done = data_ / "2026/03/17/09-00-00";
    testing::writeFile(done / "recording.m4a", "");
    testing::writeFile(done / "transcript.md", "Hello");
    testing::writeFile(done / "recap.md", "# Recap");
    const auto updated = std::chrono::system_clock::now() - 3s;
    testing::writeFile(data_ / "2026/03/18/10-00-00/.recording-health.json",
                       R"({"status": "recording", "updatedAt": ")" + platform::Dates::iso8601(updated) +
                           R"(", "recordingHealthFailure": "Microphone silent"})");
  }

  testing::TemporaryHome home_;
  fs::path data_ = home_.path() / "Recordings";
};

TEST_F(ToolEndToEndTest, BannerWithoutSubcommand) {
  writeSessions();
  for (const bool noColor : {false, true}) {
    std::optional<testing::ScopedEnvironment> variable;
    if (noColor) variable.emplace("NO_COLOR", "");
    const auto result = runTool({});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput.find('\x1b'), std::string::npos);
    EXPECT_TRUE(result.standardOutput.starts_with("\n █")) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find(std::string("\n  Record, transcribe, and recap meeting notes — v") +
                                         build::version +
                                         "\n\n"
                                         "  ● Recording ACTIVE"),
              std::string::npos)
        << result.standardOutput;
    EXPECT_TRUE(result.standardOutput.ends_with("  Run murmelvane <command> --help for details.\n\n"));
  }
}

TEST_F(ToolEndToEndTest, StatusJsonOverLiveHealthFile) {
  writeSessions();
  const auto before = std::chrono::system_clock::now() - 1s;
  const auto result = runTool({"status", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(result.standardOutput.ends_with("}\n"));
  const Json json = Json::parse(result.standardOutput);

  const auto timestamp = platform::Dates::parseISO8601(json["timestamp"].get<std::string>());
  ASSERT_TRUE(timestamp);
  EXPECT_GE(*timestamp, before - 1s);
  EXPECT_EQ(json["timestamp"].get<std::string>().size(), 20u);  // whole seconds, "Z"
  EXPECT_EQ(json["cliVersion"], build::version);
  EXPECT_EQ(json["dataDirectory"], data_.string());
  EXPECT_EQ(json["activeFolderName"], "Main Folder");
  EXPECT_EQ(json["recommendedAction"], "monitor_recording");
  EXPECT_EQ(json["suggestedCommand"], "murmelvane status --json");
  EXPECT_EQ(json["recording"]["active"], true);
  ASSERT_EQ(json["recording"]["sessions"].size(), 1u);
  const Json& session = json["recording"]["sessions"][0];
  EXPECT_EQ(session["path"], "2026/03/18/10-00-00");
  EXPECT_EQ(session["fullPath"], (data_ / "2026/03/18/10-00-00").string());
  EXPECT_EQ(session["status"], "recording");
  EXPECT_EQ(session["error"], "Microphone silent");
  EXPECT_GE(session["ageSeconds"].get<int>(), 3);
  EXPECT_EQ(json["recording"]["staleSessions"], Json::array());
  for (const auto& process : json["recording"]["processes"]) {
    EXPECT_EQ(process["stopCommand"], "kill -TERM " + std::to_string(process["pid"].get<int>()));
  }
  for (const char* key : {"detected", "possible", "confidence", "reason", "recommendedAction", "cameraActive",
                          "apps", "sources"}) {
    EXPECT_TRUE(json["meeting"].contains(key)) << key;
  }
  EXPECT_EQ(json["meeting"]["recommendedAction"], "monitor_recording");
  EXPECT_TRUE(json.contains("latestSession"));
}

TEST_F(ToolEndToEndTest, StatusReportForAPerson) {
  const fs::path done = data_ / "2026/03/17/09-00-00";
  testing::writeFile(done / "recording.m4a", "");
  testing::writeFile(done / "transcript.md", "Hello");
  testing::writeFile(done / "recap.md", "# Recap");
  const auto result = runTool({"status"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardOutput.find('\x1b'), std::string::npos);
  EXPECT_TRUE(result.standardOutput.starts_with("Murmelvane CLI\n\n  ")) << result.standardOutput;
  EXPECT_TRUE(result.standardOutput.ends_with(
      "  Data     " + data_.string() + "\n  Folder   Main Folder\n  Latest   2026/03/17/09-00-00 [TR]\n\n"))
      << result.standardOutput;
}

}  // namespace
}  // namespace murmelvane::cli
