// The status report and the banner's status line over fixture health files, session folders and a
// fake /proc tree: the verdicts, the JSON object and the human lines.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cli/Detection.h"
#include "cli/commands/Banner.h"
#include "cli/commands/StatusCommand.h"
#include "murmelvane/Version.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/OwnerLock.h"
#include "platform/TempDir.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;

class StatusCommandTest : public ::testing::Test {
 protected:
  StatusCommandTest() {
    data_ = home_.path() / "Recordings";
    fs::create_directories(data_);
    fs::create_directories(proc_.path());
    writeSettings(R"({"dataDirectory": ")" + data_.string() + R"("})");
  }

  void writeSettings(const std::string& json) {
    home_.writeFile(".config/murmelvane-app/settings.json", json);
  }

  void writeHealth(const std::string& folder, const std::string& status, std::chrono::seconds age) {
    const auto updated = std::chrono::system_clock::now() - age;
    testing::writeFile(
        data_ / folder / ".recording-health.json",
        R"({"status": ")" + status + R"(", "updatedAt": ")" + platform::Dates::iso8601(updated) + R"("})");
  }

  // A process in the fake /proc tree.
  void addProcess(int pid, const std::string& exe, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& fds = {}) {
    const fs::path folder = proc_.path() / std::to_string(pid);
    fs::create_directories(folder / "fd");
    fs::create_symlink(exe, folder / "exe");
    std::string cmdline;
    for (const auto& argument : arguments) cmdline += argument + std::string(1, '\0');
    testing::writeFile(folder / "cmdline", cmdline);
    testing::writeFile(folder / "stat", std::to_string(pid) + " (x) S 1 1 1\n");
    int fd = 3;
    for (const auto& target : fds) fs::create_symlink(target, folder / "fd" / std::to_string(fd++));
  }

  Detection detection() const { return Detection(proc_.path(), 1); }
  StatusCommand::Snapshot gather() const { return StatusCommand::gather(detection()); }
  // The human report split into its blocks: the header "Murmelvane CLI" and a blank line, the lines
  // on recordings and meetings, a blank line, the configuration lines, a closing blank line.
  struct Report {
    std::vector<std::string> status;
    std::vector<std::string> configuration;
  };
  Report report() const {
    std::vector<std::string> lines;
    const std::string text = StatusCommand::human(gather());
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the report ends with a newline";
    Report report;
    if (lines.size() < 4 || lines[0] != "Murmelvane CLI" || lines[1] != "" || lines.back() != "") {
      ADD_FAILURE() << "unexpected report layout:\n" << text;
      return report;
    }
    const auto blank = std::find(lines.begin() + 2, lines.end(), "");
    report.status.assign(lines.begin() + 2, blank);
    if (blank != lines.end()) report.configuration.assign(blank + 1, lines.end() - 1);
    return report;
  }

  testing::TemporaryHome home_;
  testing::ScopedEnvironment noColor_{"NO_COLOR", "1"};
  platform::TempDir proc_;
  fs::path data_;
};

TEST_F(StatusCommandTest, ActionTableAndSuggestedCommands) {
  const std::vector<std::string> none, zoom{"Zoom"};
  EXPECT_EQ(StatusCommand::recommendedAction(true, true, zoom), "monitor_recording");
  EXPECT_EQ(StatusCommand::recommendedAction(false, true, none), "start_recording");
  EXPECT_EQ(StatusCommand::recommendedAction(false, false, zoom), "verify_with_user");
  EXPECT_EQ(StatusCommand::recommendedAction(false, false, none), "idle");
  EXPECT_EQ(StatusCommand::suggestedCommand("monitor_recording"), "murmelvane status --json");
  EXPECT_EQ(StatusCommand::suggestedCommand("start_recording"), "murmelvane record --json");
  EXPECT_EQ(StatusCommand::suggestedCommand("verify_with_user"), "murmelvane status --json");
  EXPECT_FALSE(StatusCommand::suggestedCommand("idle"));
  EXPECT_FALSE(StatusCommand::suggestedCommand("Idle"));
}

TEST_F(StatusCommandTest, MeetingObjectForEachSignal) {
  struct Case {
    MeetingDetection meeting;
    bool recording;
    Json expected;
  };
  const std::vector<Case> cases{
      {{true, {"Zoom"}},
       true,
       {{"detected", true},
        {"possible", false},
        {"confidence", "high"},
        {"reason", "camera_active"},
        {"recommendedAction", "monitor_recording"},
        {"cameraActive", true},
        {"apps", {"Zoom"}},
        {"sources", {"camera", "running_meeting_app"}}}},
      {{false, {"Teams"}},
       false,
       {{"detected", false},
        {"possible", true},
        {"confidence", "low"},
        {"reason", "meeting_app_running_without_camera"},
        {"recommendedAction", "verify_with_user"},
        {"cameraActive", false},
        {"apps", {"Teams"}},
        {"sources", {"running_meeting_app"}}}},
      {{false, {}},
       false,
       {{"detected", false},
        {"possible", false},
        {"confidence", "none"},
        {"reason", "no_signal"},
        {"recommendedAction", "idle"},
        {"cameraActive", false},
        {"apps", Json::array()},
        {"sources", Json::array()}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.meeting.dictionary(c.recording), c.expected);
}

TEST_F(StatusCommandTest, RecorderProcessWithoutHealthFileIsARecording) {
  addProcess(4242, "/usr/libexec/murmelvane/murmelvane-cli", {"murmelvane-cli", "record", "--json"});
  writeHealth("2026/03/18/10-00-00", "recording", 45s);  // stale, not active

  const auto snapshot = gather();
  const Json json =
      StatusCommand::json(snapshot, platform::Dates::parseISO8601("2026-03-18T10:30:00Z").value());
  EXPECT_EQ(json["timestamp"], "2026-03-18T10:30:00Z");
  EXPECT_EQ(json["cliVersion"], build::version);
  EXPECT_EQ(json["recommendedAction"], "monitor_recording");
  EXPECT_EQ(json["suggestedCommand"], "murmelvane status --json");
  EXPECT_EQ(json["recording"]["active"], true);
  EXPECT_EQ(json["recording"]["sessions"], Json::array());
  EXPECT_EQ(
      json["recording"]["processes"],
      Json::parse(
          R"([{"pid": 4242, "command": "murmelvane-cli record --json", "stopCommand": "kill -TERM 4242"}])"));
  EXPECT_EQ(json["recording"]["processesInOtherDataFolders"], Json::array());
  ASSERT_EQ(json["recording"]["staleSessions"].size(), 1u);
  EXPECT_EQ(json["recording"]["staleSessions"][0]["path"], "2026/03/18/10-00-00");
  EXPECT_EQ(json["dataDirectory"], data_.string());
}

TEST_F(StatusCommandTest, OnlyThisUsersRecordingsIntoThisDataFolderCount) {
  const std::string tool = "/usr/libexec/murmelvane/murmelvane-cli";
  const fs::path elsewhere = home_.path() / "Other data/2026/03/18/10-00-00";
  addProcess(4242, tool, {"murmelvane-cli", "record"}, {"/dev/null", (elsewhere / "recording.wav").string()});

  // Recording into another data folder is said, and not counted.
  auto snapshot = gather();
  EXPECT_FALSE(snapshot.recording);
  Json json = StatusCommand::json(snapshot, std::chrono::system_clock::now());
  EXPECT_EQ(json["recording"]["processes"], Json::array());
  EXPECT_EQ(json["recording"]["processesInOtherDataFolders"],
            (Json::array({{{"pid", 4242},
                           {"command", "murmelvane-cli record"},
                           {"stopCommand", "kill -TERM 4242"},
                           {"fullPath", elsewhere.string()},
                           {"path", elsewhere.string()}}})));
  EXPECT_EQ(report().status,
            (std::vector<std::string>{"  ○ No meeting detected",
                                      "  Also recording into another data folder: " + elsewhere.string() +
                                          " (pid 4242)",
                                      "  Recommended: idle"}));
  EXPECT_EQ(bannerStatusLine(detection()), "  ○ No meeting detected");

  // One recording into this data folder counts, with its session.
  const fs::path here = data_ / "2026/03/18/11-00-00";
  addProcess(4343, tool, {"murmelvane-cli", "live"}, {(here / "recording.wav").string()});
  snapshot = gather();
  EXPECT_TRUE(snapshot.recording);
  json = StatusCommand::json(snapshot, std::chrono::system_clock::now());
  ASSERT_EQ(json["recording"]["processes"].size(), 1u);
  EXPECT_EQ(json["recording"]["processes"][0]["pid"], 4343);
  EXPECT_EQ(json["recording"]["processes"][0]["path"], "2026/03/18/11-00-00");
  EXPECT_EQ(json["recording"]["processesInOtherDataFolders"].size(), 1u);
  EXPECT_EQ(bannerStatusLine(detection()), "  ● Recording ACTIVE (pid 4343)");

  // Another user's recorders are none of this user's.
  const Detection otherUser(proc_.path(), 1, ::getuid() + 1);
  snapshot = StatusCommand::gather(otherUser);
  EXPECT_FALSE(snapshot.recording);
  EXPECT_TRUE(snapshot.processes.empty());
  EXPECT_TRUE(snapshot.elsewhere.empty());
}

TEST_F(StatusCommandTest, FreshHealthFileOfTheApplicationIsARecordingWithItsSession) {
  writeHealth("2026/03/18/10-00-00", "recording", 10s);
  writeHealth("2026/03/18/09-00-00", "stopped", 1s);
  writeHealth("2026/03/18/08-00-00", "failed", 1s);
  const auto snapshot = gather();
  EXPECT_TRUE(snapshot.recording);
  ASSERT_EQ(snapshot.activeSessions.size(), 1u);
  EXPECT_EQ(snapshot.activeSessions[0].path, "2026/03/18/10-00-00");
  EXPECT_TRUE(snapshot.staleSessions.empty());
}

TEST_F(StatusCommandTest, HealthAgeDecidesBetweenActiveAndStale) {
  std::vector<RecordingHealthSession> sessions(4);
  sessions[0].status = "recording", sessions[0].ageSeconds = 30;
  sessions[1].status = "recording", sessions[1].ageSeconds = 30.5;
  sessions[2].status = "paused", sessions[2].ageSeconds = 1;
  sessions[3].status = "recording-started", sessions[3].ageSeconds = 1800;
  std::vector<RecordingHealthSession> active, stale;
  StatusCommand::classify(sessions, active, stale);
  ASSERT_EQ(active.size(), 1u);
  EXPECT_DOUBLE_EQ(active[0].ageSeconds, 30);
  ASSERT_EQ(stale.size(), 2u);
  EXPECT_DOUBLE_EQ(stale[0].ageSeconds, 30.5);
  EXPECT_DOUBLE_EQ(stale[1].ageSeconds, 1800);
}

// A recorder holds a lock beside its health file while it records: one killed leaves it free, and
// its fresh file is interrupted at once, whatever the process id in it says (in another process-id
// namespace it names nothing here, or another process). A file of an earlier version has no lock:
// the process it names decides, once the file has gone quiet (another namespace's writer keeps
// rewriting it).
TEST_F(StatusCommandTest, AFreshHealthFileOfAWriterThatIsGoneIsInterruptedAtOnce) {
  // A writer that ran and was reaped, and one whose id was reused by a later process.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  auto self = platform::RecordingWriterIdentity::current();
  auto reused = self;
  reused.startTicks += 1;
  auto dead = self;
  dead.pid = gone;
  enum class Lock { none, held, free };
  std::vector<platform::OwnerLock> held;
  const auto writeWith = [&](const std::string& folder, const platform::RecordingWriterIdentity& writer,
                             Lock lock, std::chrono::seconds quiet = 0s) {
    const fs::path file = data_ / folder / ".recording-health.json";
    fs::create_directories(file.parent_path());
    if (lock == Lock::held) held.push_back(*platform::RecordingWriterIdentity::holdWhileWriting(file));
    if (lock == Lock::free) testing::writeFile(file.string() + ".owner", "4242\n");
    Json health{{"status", "recording"},
                {"updatedAt", platform::Dates::iso8601(std::chrono::system_clock::now() - 2s)}};
    writer.addTo(health, "command-line", 1);
    testing::writeFile(file, health.dump());
    fs::last_write_time(file, fs::file_time_type::clock::now() - quiet);
  };
  writeWith("2026/03/18/09-00-00", self, Lock::none);
  writeWith("2026/03/18/10-00-00", dead, Lock::held);  // another namespace's: its id is nothing here
  writeWith("2026/03/18/11-00-00", dead, Lock::free);
  writeWith("2026/03/18/12-00-00", self, Lock::free);  // its id is that of a running process
  writeWith("2026/03/18/13-00-00", reused, Lock::none, 2min);
  writeWith("2026/03/18/14-00-00", dead, Lock::none);  // an earlier version's, still fresh

  const auto snapshot = gather();
  std::vector<std::string> active;
  for (const auto& session : snapshot.activeSessions) active.push_back(session.path);
  std::sort(active.begin(), active.end());
  EXPECT_EQ(active,
            (std::vector<std::string>{"2026/03/18/09-00-00", "2026/03/18/10-00-00", "2026/03/18/14-00-00"}));
  const Json json = StatusCommand::json(snapshot, std::chrono::system_clock::now());
  const Json& stale = json["recording"]["staleSessions"];
  ASSERT_EQ(stale.size(), 3u) << json.dump(2);
  for (const auto& session : stale) EXPECT_EQ(session["interrupted"], true) << session.dump();
  for (const auto& session : json["recording"]["sessions"]) EXPECT_FALSE(session.contains("interrupted"));
}

TEST_F(StatusCommandTest, ThreeStaleSessionsNameTheNewestTwo) {
  writeHealth("a", "recording", 100s);
  writeHealth("b", "warning", 60s);
  writeHealth("c", "recording-started", 200s);
  const auto snapshot = gather();
  EXPECT_FALSE(snapshot.recording);
  const Json json = StatusCommand::json(snapshot, std::chrono::system_clock::now());
  EXPECT_EQ(json["recording"]["staleSessions"].size(), 3u);
  EXPECT_EQ(json["recommendedAction"], "idle");
  EXPECT_FALSE(json.contains("suggestedCommand"));
}

// What the report and the banner say in each situation: processes in the fake /proc tree and health
// files (folder, status, age).
TEST_F(StatusCommandTest, StatusLinesAndBannerForEachSituation) {
  struct Process {
    int pid;
    std::string exe;
    std::vector<std::string> fds;
  };
  struct Health {
    std::string folder, status;
    std::chrono::seconds age;
  };
  struct Case {
    std::string name;
    std::vector<Process> processes;
    std::vector<Health> health;
    std::vector<std::string> status;
  };
  const Process recorder{4242, "/usr/libexec/murmelvane/murmelvane-cli", {}};
  const Process browser{300, "/opt/google/chrome/chrome", {}};
  const Process zoom{200, "/opt/zoom/zoom", {}};
  const Process camera{100, "/usr/bin/cheese", {"/dev/video0"}};
  const std::vector<Case> cases = {
      {"recorder process, stale health file",
       {recorder},
       {{"2026/03/18/10-00-00", "recording", 45s}},
       {"  ● Recording ACTIVE (pid 4242)", "  Recommended: monitor_recording",
        "  Command: murmelvane status --json", "  Stale recording health: 2026/03/18/10-00-00"}},
      {"fresh health file among finished ones",
       {},
       {{"2026/03/18/10-00-00", "recording", 10s},
        {"2026/03/18/09-00-00", "stopped", 1s},
        {"2026/03/18/08-00-00", "failed", 1s}},
       {"  ● Recording ACTIVE", "    Session: 2026/03/18/10-00-00", "  Recommended: monitor_recording",
        "  Command: murmelvane status --json"}},
      {"three stale health files name the newest two",
       {},
       {{"a", "recording", 100s}, {"b", "warning", 60s}, {"c", "recording-started", 200s}},
       {"  ○ No meeting detected", "  Recommended: idle", "  Stale recording health: b, a"}},
      {"a browser alone says nothing", {browser}, {}, {"  ○ No meeting detected", "  Recommended: idle"}},
      {"meeting application without camera",
       {browser, zoom},
       {},
       {"  ◐ Meeting app running, camera off", "    Verify before recording: Zoom",
        "  Recommended: verify_with_user", "  Command: murmelvane status --json"}},
      {"camera in use: the browser counts as a meeting",
       {browser, zoom, camera},
       {},
       {"  ● Meeting likely ACTIVE (Zoom, Google Meet)", "    Camera in use",
        "  Recommended: start_recording", "  Command: murmelvane record --json"}},
      {"camera without applications has no parentheses",
       {camera},
       {},
       {"  ● Meeting likely ACTIVE", "    Camera in use", "  Recommended: start_recording",
        "  Command: murmelvane record --json"}},
      {"camera during a recording shows only the recording",
       {camera},
       {{"s", "recording", 5s}},
       {"  ● Recording ACTIVE", "    Session: s", "  Recommended: monitor_recording",
        "  Command: murmelvane status --json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(proc_.path());
    fs::create_directories(proc_.path());
    fs::remove_all(data_);
    fs::create_directories(data_);
    for (const auto& process : c.processes) {
      const std::string name = fs::path(process.exe).filename().string();
      addProcess(process.pid, process.exe,
                 process.pid == recorder.pid ? std::vector<std::string>{name, "record", "--json"}
                                             : std::vector<std::string>{name},
                 process.fds);
    }
    for (const auto& health : c.health) writeHealth(health.folder, health.status, health.age);
    const auto status = report().status;
    EXPECT_EQ(status, c.status);
    ASSERT_FALSE(status.empty());
    // The banner's status line is the report's first.
    EXPECT_EQ(bannerStatusLine(detection()), status.front());
  }
}

TEST_F(StatusCommandTest, CameraDuringARecordingShowsOnlyTheRecording) {
  addProcess(100, "/usr/bin/cheese", {"cheese"}, {"/dev/video0"});
  writeHealth("s", "recording", 5s);
  const auto snapshot = gather();
  const Json meeting = StatusCommand::json(snapshot, std::chrono::system_clock::now())["meeting"];
  EXPECT_EQ(meeting["detected"], true);
  EXPECT_EQ(meeting["possible"], false);
  EXPECT_EQ(meeting["recommendedAction"], "monitor_recording");
}

TEST_F(StatusCommandTest, ConfigurationLinesAndLatestSessionFlags) {
  writeSettings(
      R"({"dataDirectory": ")" + data_.string() +
      R"(", "categories": [{"slug": "client-work", "name": "Client Work"}], "activeCategory": "client-work"})");
  const fs::path session = data_ / "client-work/2026/03/18/10-14-43";
  testing::writeFile(session / "transcript.md", "Hello");
  testing::writeFile(session / "recording.m4a", "");

  EXPECT_EQ(report().configuration,
            (std::vector<std::string>{"  Data     " + data_.string(), "  Folder   Client Work (client-work)",
                                      "  Latest   client-work/2026/03/18/10-14-43 [T]"}));

  Json json = StatusCommand::json(gather(), std::chrono::system_clock::now());
  EXPECT_EQ(json["activeCategory"], "client-work");
  EXPECT_EQ(json["activeFolder"], "client-work");
  EXPECT_EQ(json["activeFolderName"], "Client Work");
  EXPECT_EQ(json["latestSession"], "client-work/2026/03/18/10-14-43");
  EXPECT_EQ(json["latestSessionFullPath"], session.string());

  auto latest = [this] {
    const auto configuration = report().configuration;
    return configuration.size() == 3 ? configuration[2] : "(no latest line)";
  };
  testing::writeFile(session / "recap.md", "# Recap");
  EXPECT_EQ(latest(), "  Latest   client-work/2026/03/18/10-14-43 [TR]");
  fs::remove(session / "transcript.md");
  fs::remove(session / "recap.md");
  EXPECT_EQ(latest(), "  Latest   client-work/2026/03/18/10-14-43");

  writeSettings(R"({"dataDirectory": ")" + data_.string() + R"("})");
  const auto configuration = report().configuration;
  ASSERT_GE(configuration.size(), 2u);
  EXPECT_EQ(configuration[1], "  Folder   Main Folder");
}

TEST_F(StatusCommandTest, BannerLayout) {
  const fs::path session = data_ / "2026/03/18/10-14-43";
  testing::writeFile(session / "transcript.md", "Hello");
  testing::writeFile(session / "recording.m4a", "");
  const std::string text = bannerText(detection());
  EXPECT_EQ(text.find('\x1b'), std::string::npos);

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[0], "");
  for (int row = 1; row <= 6; ++row) {
    EXPECT_TRUE(lines[row].starts_with(" ")) << row;
    EXPECT_TRUE(lines[row].find("█") != std::string::npos || lines[row].find("╚═╝") != std::string::npos)
        << row;
  }
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], std::string("  Record, transcribe, and recap meeting notes — v") + build::version);
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "  ○ No meeting detected");
  EXPECT_EQ(lines[12], "  Latest: 2026/03/18/10-14-43 [T]");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], "  $ murmelvane status       Check meeting & config");
  EXPECT_EQ(lines[19], "  $ murmelvane transcribe   Transcribe with Whisper (local)");
  EXPECT_EQ(lines[26], "  $ murmelvane calendar     Inspect accounts and link meetings");
  EXPECT_EQ(lines[27], "  $ murmelvane update       How to update to the latest version");
  for (int i = 14; i <= 27; ++i) EXPECT_EQ(lines[i].find("  $ murmelvane"), 0u) << i;
  EXPECT_EQ(lines[28], "");
  EXPECT_EQ(lines[29], "  All commands but update support --json. Use 'latest' as session path.");
  EXPECT_EQ(text.substr(text.find(lines[29]) + lines[29].size()),
            "\n  Run murmelvane <command> --help for details.\n\n");
}

TEST_F(StatusCommandTest, BannerWithoutSessionsGoesStraightToTheCommands) {
  const std::string text = bannerText(detection());
  EXPECT_EQ(text.find("Latest:"), std::string::npos);
  EXPECT_NE(text.find("  ○ No meeting detected\n\n  $ murmelvane status"), std::string::npos);
}

}  // namespace
}  // namespace murmelvane::cli
