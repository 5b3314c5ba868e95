// The diagnostics archive, checked with unzip: its members, the redaction of logs and session
// files, the system facts, and which sessions count as recent.
// label: integration
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/diagnostics/DiagnosticsRedaction.h"
#include "app/diagnostics/SystemFacts.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "support/SecretSpellings.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using platform::JsonFile;
using testing::readFile;
using testing::writeFile;

std::string unzip(const std::vector<std::string>& arguments) {
  platform::ProcessOptions options;
  options.executable = "unzip";
  options.arguments = arguments;
  const platform::ProcessResult result = platform::Process::run(options);
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  return result.standardOutput;
}

// The member names of the archive, as unzip lists them.
std::vector<std::string> members(const fs::path& archive) {
  std::vector<std::string> names;
  for (const std::string& line : platform::Text::splitLines(unzip({"-Z1", archive.string()})))
    if (!line.empty()) names.push_back(line);
  std::sort(names.begin(), names.end());
  return names;
}

std::string member(const fs::path& archive, const std::string& name) {
  return unzip({"-p", archive.string(), name});
}

void touch(const fs::path& folder, std::chrono::seconds age) {
  fs::last_write_time(folder, fs::file_time_type::clock::now() - age);
}

class DiagnosticsExportTest : public ::testing::Test {
 protected:
  DiagnosticsExportTest() : logger_(logs_.path(), AppDiagnosticsLogger::defaultMaxFileBytes) {}

  fs::path root() const { return data_.path() / "Murmelvane-App"; }
  fs::path destination() const { return out_.path() / "murmelvane-diagnostics-2025-03-04-0915.zip"; }
  fs::path session(const std::string& relative, std::chrono::seconds age = 0s) const {
    const fs::path folder = root() / relative;
    writeFile(folder / "metadata.json", "{\"meetingContext\": {\"title\": \"Budget with ACME\"}}");
    touch(folder, age);
    return folder;
  }
  static std::vector<std::string> relative(const std::vector<fs::path>& folders, const fs::path& base) {
    std::vector<std::string> result;
    for (const fs::path& folder : folders) result.push_back(folder.lexically_relative(base).string());
    return result;
  }

  platform::TempDir logs_;
  platform::TempDir data_;
  platform::TempDir out_;
  AppDiagnosticsLogger logger_;
};

TEST_F(DiagnosticsExportTest, ArchiveHoldsRedactedLogsSystemInfoAndRecentSessions) {
  logger_.log(
      "recording", "recording_stopped", "info",
      {{"reason",
        "error: Could not open /home/ana/Documents/Murmelvane-App/2025/03/04/09-15 - Budget with ACME"},
       {"durationSeconds", "1800"}});
  logger_.log(
      "diarization", "attribution_summary", "info",
      {{"explanation", "No browser window looked like a call (3 window checks, titles: <meet-code>)."},
       {"speakersStatus", "no_call_window_found"}});
  writeFile(logs_.path() / AppDiagnosticsLogger::previousFileName,
            "{\"cat\":\"launch\",\"event\":\"app_launch\",\"fields\":{},\"level\":\"info\",\"ts\":\"x\"}"
            "\nnot json\n");
  writeFile(logs_.path() / AppDiagnosticsLogger::updatesLogFileName,
            "Found valid update 1.16.0 (build 200)\n");
  session("2025/03/04/09-15 - Budget with ACME");

  logger_.exportDiagnostics(destination(), root(), {{"processingMode", "hybrid"}}, 5);

  EXPECT_EQ(members(destination()),
            (std::vector<std::string>{"diagnostics.jsonl", "diagnostics.prev.jsonl", "recent-sessions.json",
                                      "system-info.json", "updates.log"}));
  struct stat archiveStat {};
  ASSERT_EQ(::stat(destination().c_str(), &archiveStat), 0);
  EXPECT_EQ(archiveStat.st_mode & 0777, 0600u);

  // Every event was on disk before the export, and the free text is reduced.
  const std::vector<std::string> lines =
      platform::Text::split(member(destination(), "diagnostics.jsonl"), "\n");
  ASSERT_EQ(lines.size(), 3u);  // two lines and the final line feed
  EXPECT_EQ(JsonFile::parse(lines[0])["fields"], (Json{{"durationSeconds", "1800"}, {"reason", "error"}}));
  EXPECT_EQ(JsonFile::parse(lines[1])["fields"], (Json{{"speakersStatus", "no_call_window_found"}}));
  EXPECT_EQ(member(destination(), "diagnostics.prev.jsonl"),
            "{\"cat\":\"launch\",\"event\":\"app_launch\",\"fields\":{},\"level\":\"info\",\"ts\":\"x\"}\n");
  EXPECT_EQ(member(destination(), "updates.log"), "Found valid update 1.16.0 (build 200)\n");

  const Json info = JsonFile::parse(member(destination(), "system-info.json"));
  EXPECT_EQ(info["processingMode"], "hybrid");
  EXPECT_EQ(info["arch"], SystemFacts::architecture());
  EXPECT_EQ(info["kernelVersion"], SystemFacts::kernelVersion());
  EXPECT_EQ(info["processorCount"], std::to_string(SystemFacts::processorCount()));
  EXPECT_TRUE(info["physicalMemoryGB"].get<std::string>().find('.') != std::string::npos);
  EXPECT_FALSE(info.contains("macOSVersion"));
  for (const auto& [key, value] : info.items()) EXPECT_TRUE(value.is_string()) << key;

  const Json sessions = JsonFile::parse(member(destination(), "recent-sessions.json"));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["sessionIndex"], 1);

  // Nothing of the meeting leaves: no title, no path, no name.
  for (const std::string& name : members(destination())) {
    const std::string contents = member(destination(), name);
    EXPECT_EQ(contents.find("Budget"), std::string::npos) << name;
    EXPECT_EQ(contents.find("/home/"), std::string::npos) << name;
  }
}

// A key in any field, in a line written before the key was known, in the updates log or in the
// summary pairs, never reaches the archive.
TEST_F(DiagnosticsExportTest, EveryFieldIsRedactedAsTheLogIs) {
  const std::string secret = "sk-diagnostics-secret-1";
  platform::Log::registerSecret(secret);
  writeFile(logs_.path() / AppDiagnosticsLogger::currentFileName,
            "{\"cat\":\"sync\",\"event\":\"upload_failed\",\"fields\":{\"url\":\"https://x/?key=" + secret +
                "\",\"" + secret + "\":\"name\"},\"level\":\"error\",\"note\":[\"" + secret +
                "\"],\"ts\":\"x\"}\n");
  writeFile(logs_.path() / AppDiagnosticsLogger::updatesLogFileName, "Feed answered for " + secret + "\n");
  logger_.log("sync", "token_refresh_failed", "error", {{"detail", "Google echoed " + secret}});

  // The caller's summary pairs too, the key in a value or as a name.
  logger_.exportDiagnostics(destination(), root(),
                            {{"lastError", "Google echoed " + secret}, {secret, "a name"}}, 5);
  for (const std::string& name : members(destination()))
    EXPECT_EQ(member(destination(), name).find(secret), std::string::npos) << name;
  EXPECT_EQ(JsonFile::parse(member(destination(), "system-info.json"))["lastError"],
            "Google echoed [redacted]");
  const std::vector<std::string> lines =
      platform::Text::split(member(destination(), "diagnostics.jsonl"), "\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(JsonFile::parse(lines[0])["fields"]["url"], "https://x/?key=[redacted]");
  EXPECT_EQ(JsonFile::parse(lines[1])["fields"]["detail"], "Google echoed [redacted]");
  // What the log itself keeps is redacted when it is written.
  EXPECT_EQ(
      testing::readFile(logs_.path() / AppDiagnosticsLogger::currentFileName).find("Google echoed " + secret),
      std::string::npos);
  platform::Log::forgetSecretsForTesting();
}

// A list or an object under a secret's name, as a field of the log's events or as JSON in a
// summary's text, loses every string it holds and stays JSON, its members' names and numbers kept.
TEST_F(DiagnosticsExportTest, AListOrAnObjectUnderASecretsNameLosesEveryString) {
  writeFile(logs_.path() / AppDiagnosticsLogger::currentFileName,
            R"({"cat":"ai","event":"config_read","fields":{"api_keys":["planted-list-key-01","planted-list-key-02"],)"
            R"("client_secret":{"value":"GOCSPX-planted-object-01"},"password":{"plain":"planted-plain-01",)"
            R"("length":16,"set":true},"secrets":[["planted-nested-01"]]},"level":"info","ts":"x"})"
            "\n");
  logger_.exportDiagnostics(destination(), root(),
                            {{"lastError", R"(config {"secrets": ["planted-text-01", "planted-text-02"]} refused)"},
                             {"environment", "API_KEYS=[planted-env-01, planted-env-02] set"}},
                            5);
  for (const std::string& name : members(destination())) {
    const std::string contents = member(destination(), name);
    EXPECT_EQ(contents.find("planted-"), std::string::npos) << name << ": " << contents;
    EXPECT_EQ(contents.find("GOCSPX"), std::string::npos) << name << ": " << contents;
  }
  const Json logged =
      JsonFile::parse(platform::Text::split(member(destination(), "diagnostics.jsonl"), "\n")[0]);
  EXPECT_EQ(logged["fields"],
            JsonFile::parse(R"({"api_keys": ["[redacted]", "[redacted]"], "client_secret": {"value": "[redacted]"},)"
                            R"( "password": {"plain": "[redacted]", "length": 16, "set": true},)"
                            R"( "secrets": [["[redacted]"]]})"));
  const Json info = JsonFile::parse(member(destination(), "system-info.json"));
  EXPECT_EQ(info["lastError"], R"(config {"secrets": ["[redacted]", "[redacted]"]} refused)");
  EXPECT_EQ(info["environment"], "API_KEYS=[[redacted], [redacted]] set");
}

// A held key that a line break split (a line feed, a carriage return and a line feed, a break and
// an indent), and its base64 wrapped over two lines, are hidden in the log and in every member of
// the archive, in an event's fields and in the summary pairs: the value is redacted before its
// lines are folded into one.
TEST_F(DiagnosticsExportTest, AHeldKeySplitAcrossLinesIsHiddenInTheLogAndTheArchive) {
  const std::string key = "AIzaSyDiagnosticsHeldKey0123456789ab";
  platform::Log::registerSecret(key);
  const std::string encoded = testing::base64("user:" + key);
  const std::vector<std::pair<std::string, std::string>> splits = {
      {"lineFeed", "Gemini said: " + key.substr(0, 15) + "\n" + key.substr(15) + " is not valid"},
      {"carriageReturn", "Gemini said: " + key.substr(0, 20) + "\r\n" + key.substr(20) + " is not valid"},
      {"indented", "Gemini said: " + key.substr(0, 9) + "\n    " + key.substr(9) + " is not valid"},
      {"base64", "sent Basic " + encoded.substr(0, 24) + "\n" + encoded.substr(24) + " upstream"},
  };
  AppDiagnosticsLogger::Fields fields;
  for (const auto& [name, text] : splits) fields[name] = text;
  logger_.log("ai", "recap_failed", "error", fields);
  logger_.waitForPendingWrites();
  logger_.exportDiagnostics(destination(), root(), fields, 5);

  // What would show of the key (or of its encoding) had its halves been joined by a blank.
  const std::vector<std::string> pieces = {key.substr(0, 9), key.substr(key.size() - 9),
                                           encoded.substr(8, 12), encoded.substr(encoded.size() - 12)};
  std::vector<std::pair<std::string, std::string>> shown = {
      {"the log", readFile(logs_.path() / AppDiagnosticsLogger::currentFileName)}};
  for (const std::string& name : members(destination()))
    shown.emplace_back(name, member(destination(), name));
  for (const auto& [where, contents] : shown) {
    for (const std::string& piece : pieces)
      EXPECT_EQ(contents.find(piece), std::string::npos) << where << ": " << contents;
  }
  const Json info = JsonFile::parse(member(destination(), "system-info.json"));
  EXPECT_EQ(info["lineFeed"], "Gemini said: [redacted] is not valid");
  EXPECT_EQ(info["carriageReturn"], "Gemini said: [redacted] is not valid");
  EXPECT_EQ(info["indented"], "Gemini said: [redacted] is not valid");
  EXPECT_EQ(info["base64"], "sent Basic [redacted] upstream");
  const Json logged =
      JsonFile::parse(platform::Text::split(member(destination(), "diagnostics.jsonl"), "\n")[0]);
  for (const auto& [name, text] : splits) EXPECT_EQ(logged["fields"][name], info[name]) << name;
  platform::Log::forgetSecretsForTesting();
}

TEST_F(DiagnosticsExportTest, SummaryPairsOverrideSystemFactsButNotTheExportTime) {
  logger_.exportDiagnostics(
      destination(), std::nullopt,
      {{"arch", "custom"}, {"exportedAt", "yesterday"}, {"status", "line one\nline two"}}, 5);
  EXPECT_EQ(members(destination()), std::vector<std::string>{"system-info.json"});
  const Json info = JsonFile::parse(member(destination(), "system-info.json"));
  EXPECT_EQ(info["arch"], "custom");
  EXPECT_EQ(info["status"], "line one line two");
  EXPECT_NE(info["exportedAt"], "yesterday");
  EXPECT_TRUE(platform::Dates::parseISO8601(info["exportedAt"].get<std::string>()).has_value());
  EXPECT_TRUE(info["exportedAt"].get<std::string>().ends_with("Z"));
}

TEST_F(DiagnosticsExportTest, MissingSessionsRootLeavesTheSessionsOutAndAnOldArchiveIsReplaced) {
  fs::create_directories(destination() / "left-over");  // even a folder in the way
  logger_.exportDiagnostics(destination(), root() / "missing", {}, 5);
  EXPECT_TRUE(fs::is_regular_file(destination()));
  EXPECT_EQ(members(destination()), std::vector<std::string>{"system-info.json"});

  fs::create_directories(root());
  logger_.exportDiagnostics(destination(), root(), {}, 0);
  EXPECT_EQ(members(destination()), (std::vector<std::string>{"recent-sessions.json", "system-info.json"}));
  EXPECT_EQ(JsonFile::parse(member(destination(), "recent-sessions.json")), Json::array());
}

TEST_F(DiagnosticsExportTest, RecentSessionFoldersAcrossRecordingFolders) {
  session("2025/03/01/09-00-00", 300s);
  session("work/2025/02/28/17-30-00", 200s);
  const fs::path discarded = session("2025/03/02/10-00-00", 10s);
  writeFile(discarded / ".discarded.json", "{}");
  session("25/03/01/08-00-00", 1s);
  session("2025x/03/01/08-00-00", 1s);
  session("2025/march/01/08-00-00", 1s);
  session("2025/03/1/08-00-00", 1s);
  session("whisper-models/2025/03/01/08-00-00", 1s);
  session("diarization-models/2025/03/01/08-00-00", 1s);
  session("config/2025/03/01/08-00-00", 1s);
  session(".hidden/2025/03/01/08-00-00", 1s);
  fs::create_directories(root() / "2025/03/03/not-a-session");
  const fs::path loose = session("imported", 100s);  // a session straight in the root
  writeFile(loose / ".discarded.json", "{}");

  EXPECT_EQ(relative(AppDiagnosticsLogger::recentSessionFolders(root(), 10), root()),
            (std::vector<std::string>{"imported", "work/2025/02/28/17-30-00", "2025/03/01/09-00-00"}));
  EXPECT_EQ(relative(AppDiagnosticsLogger::recentSessionFolders(root(), 0), root()),
            std::vector<std::string>{"imported"});
  EXPECT_TRUE(AppDiagnosticsLogger::recentSessionFolders(root() / "missing", 5).empty());
}

TEST_F(DiagnosticsExportTest, TheNewestDayIsTakenWholeBeforeTheLimitApplies) {
  for (int i = 0; i < 8; ++i)
    session("2025/03/04/1" + std::to_string(i) + "-00-00", std::chrono::seconds(100 + i));
  session("2025/03/03/09-00-00", 1s);  // an older day is not scanned once the limit is reached
  const auto folders = AppDiagnosticsLogger::recentSessionFolders(root(), 5);
  EXPECT_EQ(relative(folders, root()),
            (std::vector<std::string>{"2025/03/04/10-00-00", "2025/03/04/11-00-00", "2025/03/04/12-00-00",
                                      "2025/03/04/13-00-00", "2025/03/04/14-00-00"}));
}

TEST_F(DiagnosticsExportTest, SessionSummaryCarriesFlagsAndCountersOnly) {
  const fs::path folder = root() / "2025/03/04/09-15 - Budget with ACME";
  writeFile(folder / "recap.md", "# Budget with ACME");
  writeFile(folder / ".channels/activity.json", "{}");
  writeFile(folder / ".recording-health.json", R"({
    "status": "stopped", "isRecording": false, "totalFramesWritten": 123456, "lastMixedAudioPeak": 0.5,
    "activeAlarmKinds": {"microphoneStalled": {"since": 1}, "diskProblem": {}},
    "microphoneFallback": null, "deviceName": "Ana's AirPods", "unknownCounter": 7})");
  writeFile(folder / ".channels/speaker-attribution.json", R"({
    "version": 2, "platform": "Google Meet", "totalSegments": 40, "localSpeakerName": "Ana Lima",
    "calendarRemoteParticipants": ["Bob <bob@acme.io>", "Carol"], "discoveredCallParticipants": ["Bob"],
    "namedSpeakerSegmentCounts": {"Bob": 3, "Carol": 4}, "diarizationCalibration": {"localNoiseFloor": 0.01}})");
  writeFile(folder / ".channels/speakers.json", R"({
    "version": 1, "platform": "meet", "sampleIntervalSeconds": 0.5, "meetingTitle": "Budget with ACME",
    "participants": ["Ana Lima", "Bob"], "samples": [{}, {}, {}],
    "diagnostics": {"status": "ok_active_speakers", "totalPolls": 10, "macOSVersion": "6.1.0",
      "detectedWindowTitles": ["Budget with ACME - Meet"], "sampleRawNodeHints": ["AXStaticText Bob"],
      "explanation": "Found the call window and who was speaking in 4 checks.",
      "sampleDOMClassesNearParticipants": ["zWGUib", "KV1GEc"],
      "events": [{"t": 1, "kind": "started", "detail": "enabled=true"},
                 {"t": 2, "kind": "call_window_found", "detail": "chrome meet title=<meet-code>"},
                 {"t": 3, "kind": "call_window_found"}],
      "browserProbe": {"windowsChecked": 3, "unmatchedTitleShapes": ["chrome: <words:3>"], "webAreaHosts": {"other": 1}}}})");
  writeFile(folder / ".channels/voice-diarization.json", R"({
    "version": 1, "modelRepo": "murmelvane/diarization", "speakerCount": 3, "processingSeconds": 2.5,
    "segments": [{"speaker": "A"}, {"speaker": "B"}], "containsAudio": false})");

  const Json summary = AppDiagnosticsLogger::sessionSummary(folder, 3);
  EXPECT_EQ(summary["sessionIndex"], 3);
  EXPECT_EQ(summary["hasTranscript"], false);
  EXPECT_EQ(summary["hasSummary"], false);  // the exact older name only
  EXPECT_EQ(summary["hasActivityFile"], true);
  EXPECT_EQ(summary["hasSpeakersFile"], true);
  EXPECT_EQ(summary["hasVoiceDiarizationFile"], true);
  EXPECT_TRUE(summary.contains("modifiedAt"));

  EXPECT_EQ(summary["recordingHealth"],
            (Json{{"status", "stopped"},
                  {"isRecording", false},
                  {"totalFramesWritten", 123456},
                  {"lastMixedAudioPeak", 0.5},
                  {"activeAlarmKinds", Json::array({"diskProblem", "microphoneStalled"})},
                  {"hadMicrophoneFallback", true}}));
  EXPECT_EQ(summary["speakerAttribution"], (Json{{"version", 2},
                                                 {"platform", "Google Meet"},
                                                 {"totalSegments", 40},
                                                 {"calendarRemoteParticipantCount", 2},
                                                 {"discoveredCallParticipantCount", 1},
                                                 {"uniqueNamedSpeakersCount", 2},
                                                 {"diarizationCalibration", {{"localNoiseFloor", 0.01}}}}));
  EXPECT_EQ(summary["callSpeakerDiagnostics"],
            (Json{{"version", 1},
                  {"platform", "meet"},
                  {"sampleIntervalSeconds", 0.5},
                  {"participantCount", 2},
                  {"sampleCount", 3},
                  {"diagnostics",
                   {{"status", "ok_active_speakers"},
                    {"totalPolls", 10},
                    {"macOSVersion", "6.1.0"},
                    {"sampleDOMClassesNearParticipantsCount", 2},
                    {"eventCounts", {{"started", 1}, {"call_window_found", 2}}},
                    {"browserProbe",
                     {{"windowsChecked", 3},
                      {"unmatchedTitleShapesCount", 1},
                      {"webAreaHosts", {{"other", 1}}}}}}}}));
  EXPECT_EQ(summary["voiceDiarization"], (Json{{"version", 1},
                                               {"modelRepo", "murmelvane/diarization"},
                                               {"speakerCount", 3},
                                               {"processingSeconds", 2.5},
                                               {"segmentCount", 2}}));

  const std::string text = JsonFile::compact(summary);
  for (const char* secret : {"Budget", "Ana", "Bob", "Carol", "AirPods", "enabled=true", "meet-code"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;

  // Files that are not JSON objects leave their member out.
  writeFile(folder / ".recording-health.json", "[]");
  writeFile(folder / ".channels/speakers.json", "{");
  writeFile(folder / "summary.md", "old");
  writeFile(folder / "transcript.md", "text");
  const Json again = AppDiagnosticsLogger::sessionSummary(folder, 1);
  EXPECT_FALSE(again.contains("recordingHealth"));
  EXPECT_FALSE(again.contains("callSpeakerDiagnostics"));
  EXPECT_EQ(again["hasSummary"], true);
  EXPECT_EQ(again["hasTranscript"], true);
}

TEST(DiagnosticsExportHelpersTest, SortingFolders) {
  platform::TempDir folder;
  std::vector<fs::path> folders;
  for (const char* name : {"09", "12", "10", "1"}) {
    fs::create_directories(folder.path() / name);
    folders.push_back(folder.path() / name);
  }
  sortFoldersByNameDescending(folders);
  // Plain text order: "1" sorts after "09".
  EXPECT_EQ(folders, (std::vector<fs::path>{folder.path() / "12", folder.path() / "10", folder.path() / "1",
                                            folder.path() / "09"}));

  touch(folder.path() / "12", 30s);
  touch(folder.path() / "10", 10s);
  touch(folder.path() / "09", 20s);
  folders.push_back(folder.path() / "gone");
  sortFoldersByModificationDateDescending(folders);
  EXPECT_EQ(folders, (std::vector<fs::path>{folder.path() / "1", folder.path() / "10", folder.path() / "09",
                                            folder.path() / "12", folder.path() / "gone"}));
}

TEST(DiagnosticsExportHelpersTest, SystemFactsFromTheirFiles) {
  EXPECT_EQ(SystemFacts::kernelVersion("6.1.0-18-amd64"), "6.1.0");
  EXPECT_EQ(SystemFacts::kernelVersion("5.15"), "5.15.0");
  EXPECT_EQ(SystemFacts::kernelVersion("6.8.12+rpt-rpi-v8"), "6.8.12");
  EXPECT_EQ(SystemFacts::kernelVersion("unknown"), "0.0.0");

  EXPECT_EQ(SystemFacts::distribution(
                "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(SystemFacts::distribution("NAME='Arch Linux'\nID=arch\n"), "Arch Linux");
  EXPECT_EQ(SystemFacts::distribution("PRETTY_NAME=\"Say \\\"hi\\\"\"\n"), "Say \"hi\"");
  EXPECT_EQ(SystemFacts::distribution(""), "Linux");

  EXPECT_EQ(SystemFacts::physicalMemoryBytes("MemTotal:       16318176 kB\nMemFree: 1 kB\n"),
            16318176ull * 1024);
  EXPECT_EQ(SystemFacts::physicalMemoryBytes("MemFree: 1 kB\n"), std::nullopt);
  EXPECT_TRUE(SystemFacts::physicalMemoryBytes().has_value());
  EXPECT_GE(SystemFacts::processorCount(), 1u);
}

TEST(DiagnosticsExportHelpersTest, LogLineRedaction) {
  EXPECT_EQ(DiagnosticsRedaction::redactedLogLine("{\"fields\":{\"reason\":\"stopped\"},\"event\":\"x\"}"),
            "{\"event\":\"x\",\"fields\":{\"reason\":\"stopped\"}}\n");
  EXPECT_EQ(DiagnosticsRedaction::redactedLogLine("[1]"), std::nullopt);
  // A field named as a secret loses its text in any spelling, and a text that spells one inside it
  // loses the value.
  EXPECT_EQ(
      DiagnosticsRedaction::redactedLogLine(
          R"({"fields":{"accessToken":"ya29.x","client_secret":"GOCSPX-y","detail":"{'clientSecret': 'z1'}",)"
          R"("tokens":3},"event":"x"})"),
      R"({"event":"x","fields":{"accessToken":"[redacted]","client_secret":"[redacted]",)"
      R"("detail":"{'clientSecret': '[redacted]'}","tokens":3}})"
      "\n");
  EXPECT_EQ(DiagnosticsRedaction::reducedReason("error: Could not open /x: denied"), "error");
  EXPECT_EQ(DiagnosticsRedaction::reducedReason("front-assertion-2"), "front-assertion-2");
  EXPECT_EQ(AppDiagnosticsLogger::ExportError(1, "").description(),
            "Could not create diagnostics archive (exit 1): ");
}

}  // namespace
}  // namespace murmelvane::app
