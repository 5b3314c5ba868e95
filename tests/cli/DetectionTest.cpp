// The tool's probes over a fake /proc tree (recorder processes; cameras and meeting applications
// through the platform's reader) and over a data directory of fixture health files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/Detection.h"
#include "platform/Dates.h"
#include "platform/TempDir.h"
#include "support/FakeProc.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::FakeProc;

TEST(DetectionTest, AProcTreeThatCannotBeReadFindsNothing) {
  const Detection detection("/nonexistent/proc", 1);
  EXPECT_FALSE(detection.checkCamera());
  EXPECT_TRUE(detection.checkMeetingApps(true).empty());
  EXPECT_TRUE(detection.activeRecordingProcesses().empty());
}

TEST(DetectionTest, ChecksReadTheProcessTree) {
  FakeProc proc;
  proc.add(1, "/sbin/init", {"/sbin/init"}, 0);
  proc.add(70, "/opt/zoom/zoom", {"/opt/zoom/zoom"}, 1, {"/dev/video2"});
  const Detection detection(proc.root(), 999);
  EXPECT_TRUE(detection.checkCamera());
  EXPECT_EQ(detection.checkMeetingApps(true), (std::vector<std::string>{"Zoom"}));
}

TEST(DetectionTest, RecorderProcessesAreTheToolsRecordAndLiveCommands) {
  FakeProc proc;
  const std::string tool = "/usr/libexec/murmelvane/murmelvane-cli";
  proc.add(10, tool, {tool, "record", "--json"});
  proc.add(11, "/usr/local/bin/murmelvane", {"murmelvane", "live"});
  proc.add(12, tool, {tool, "status", "--json"});
  proc.add(13, tool, {tool, "record", "--after", "status"});  // " status" anywhere rules it out
  proc.add(14, tool, {tool, "transcribe", "latest"});
  proc.add(15, "/usr/bin/python3", {"python3", "murmelvane-cli", "record"});
  proc.add(16, tool, {tool, "recap", "latest"});  // " rec" is not " record"
  proc.add(17, tool, {tool, "record"});           // this process itself
  proc.add(18, tool + " (deleted)", {});          // rebuilt since it started; no command line
  proc.add(19, "", {tool, "live", "--duration", "60m"});
  proc.add(20, "", {}, 1, {}, "murmelvane-cli");  // only the kernel's short name

  const auto processes = Detection(proc.root(), 17).activeRecordingProcesses();
  ASSERT_EQ(processes.size(), 3u);
  EXPECT_EQ(processes[0].pid, 10);
  EXPECT_EQ(processes[0].command, tool + " record --json");
  EXPECT_EQ(processes[1].pid, 11);
  EXPECT_EQ(processes[1].command, "murmelvane live");
  EXPECT_EQ(processes[2].pid, 19);
  EXPECT_EQ(processes[2].command, tool + " live --duration 60m");
}

TEST(DetectionTest, RelativeSessionPathNeedsTheRootAndASlash) {
  EXPECT_EQ(Detection::relativeSessionPath("/data/2026/03/18/10-14-43", "/data"), "2026/03/18/10-14-43");
  EXPECT_EQ(Detection::relativeSessionPath("/data/./work/../2026/03", "/data/"), "2026/03");
  EXPECT_EQ(Detection::relativeSessionPath("/data", "/data"), "/data");
  EXPECT_EQ(Detection::relativeSessionPath("/database/x", "/data"), "/database/x");
  EXPECT_EQ(Detection::relativeSessionPath("/elsewhere/./x", "/data"), "/elsewhere/./x");
}

class HealthFilesTest : public ::testing::Test {
 protected:
  void writeHealth(const std::string& folder, const std::string& json,
                   const std::string& name = ".recording-health.json") {
    testing::writeFile(data_.path() / folder / name, json);
  }
  static std::string health(const std::string& status, platform::TimePoint updated,
                            const std::string& extra = "") {
    return R"({"status": ")" + status + R"(", "updatedAt": ")" + platform::Dates::iso8601(updated) + "\"" +
           extra + "}";
  }
  std::vector<RecordingHealthSession> sessions() const {
    return Detection("/nonexistent", 1).recordingHealthSessions(now_, data_.path());
  }

  platform::TempDir data_;
  const platform::TimePoint now_ = platform::Dates::parseISO8601("2026-03-18T10:30:00Z").value();
};

TEST_F(HealthFilesTest, KeepsFilesRefreshedWithinHalfAnHourNewestFirst) {
  writeHealth("2026/03/18/10-00-00", health("recording", now_ - 1800s));
  writeHealth("2026/03/18/10-01-00", health("recording", now_ - 1801s));
  writeHealth("2026/03/18/10-02-00", health("recording", now_ + 1s));
  writeHealth("work/2026/03/18/10-03-00", health("warning", now_ - 10s, R"(, "error": "Microphone silent")"));
  writeHealth("2026/03/18/10-04-00", health("stopped", now_ - 45s), "recording-health.json");
  writeHealth("2026/03/18/10-05-00", health("recording", now_ - 30s));

  const auto found = sessions();
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].path, "work/2026/03/18/10-03-00");
  EXPECT_EQ(found[0].status, "warning");
  EXPECT_EQ(found[0].error, "Microphone silent");
  EXPECT_DOUBLE_EQ(found[0].ageSeconds, 10);
  EXPECT_EQ(found[1].path, "2026/03/18/10-05-00");
  EXPECT_DOUBLE_EQ(found[1].ageSeconds, 30);
  EXPECT_EQ(found[2].path, "2026/03/18/10-04-00");  // the probe keeps every status; callers choose
  EXPECT_EQ(fs::path(found[2].healthFile).filename(), "recording-health.json");
  EXPECT_EQ(found[3].path, "2026/03/18/10-00-00");
  EXPECT_DOUBLE_EQ(found[3].ageSeconds, 1800);
  EXPECT_EQ(found[3].fullPath, (data_.path() / "2026/03/18/10-00-00").string());
  EXPECT_EQ(found[3].healthFile, (data_.path() / "2026/03/18/10-00-00/.recording-health.json").string());
}

TEST_F(HealthFilesTest, SkipsMalformedFilesOneByOne) {
  writeHealth("a", R"({"status": 3, "updatedAt": "2026-03-18T10:29:50Z"})");
  writeHealth("b", R"({"status": "recording"})");
  writeHealth("c", R"({"status": "recording", "updatedAt": "yesterday"})");
  writeHealth("d", R"({"status": "recording", "updatedAt": "2026-03-18T10:29:50.250Z"})");
  writeHealth("e", R"(["recording"])");
  writeHealth("f", R"({"status": "recording", "updatedAt": )");
  writeHealth("g", R"({"status": "recording", "updatedAt": "2026-03-18T11:29:50+01:00"})");
  writeHealth("h", health("recording", now_ - 5s), "health.json");

  const auto found = sessions();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, "g");
  EXPECT_DOUBLE_EQ(found[0].ageSeconds, 10);
}

TEST_F(HealthFilesTest, ErrorComesFromErrorElseFromAStringFailure) {
  writeHealth("a", health("warning", now_ - 1s, R"(, "error": 5, "recordingHealthFailure": "Disk full")"));
  writeHealth("b", health("warning", now_ - 2s, R"(, "recordingHealthFailure": {"reason": "x"})"));
  writeHealth("c",
              health("warning", now_ - 3s, R"(, "error": "Engine stopped", "recordingHealthFailure": "x")"));
  const auto found = sessions();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].error, "Disk full");
  EXPECT_FALSE(found[1].error);
  EXPECT_EQ(found[2].error, "Engine stopped");

  const auto dictionary = found[0].dictionary();
  EXPECT_EQ(dictionary["updatedAt"], "2026-03-18T10:29:59Z");
  EXPECT_EQ(dictionary["ageSeconds"], 1);
  EXPECT_EQ(dictionary["error"], "Disk full");
  EXPECT_EQ(dictionary["path"], "a");
  EXPECT_FALSE(found[1].dictionary().contains("error"));
}

TEST_F(HealthFilesTest, AMissingDataDirectoryHasNoSessions) {
  EXPECT_TRUE(Detection("/nonexistent", 1).recordingHealthSessions(now_, data_.path() / "missing").empty());
}

}  // namespace
}  // namespace murmelvane::cli
