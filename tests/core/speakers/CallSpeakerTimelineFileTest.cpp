// label: unit
// .channels/speakers.json: the document a scripted tracking session writes, how the full reader and
// the command-line view read it, and the diagnostics block's status and explanations.
#include <gtest/gtest.h>

#include "core/transcription/CallSpeakerFile.h"
#include "core/transcription/ChannelFileFields.h"
#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/TempDir.h"

namespace murmelvane {
namespace {
using platform::Json;
using D = CallSpeakerDiagnostics;

CallSpeakerDiagnostics counters() {
  CallSpeakerDiagnostics d;
  d.enabledInSettings = true;
  d.accessibilityTrusted = true;
  d.startedAtISO = "2026-12-14T10:00:00Z";
  d.stoppedAtISO = "2026-12-14T10:30:00Z";
  d.elapsedRecordingSeconds = 1800;
  d.macOSVersion = "6.1.0";
  return d;
}

// What a tracker writes after a scripted call: a window found, three readings, a speaker.
CallSpeakerFile scriptedTimeline() {
  CallSpeakerFile file;
  file.platform = CallPlatform::googleMeet;
  file.localParticipantName = "Dana Fischer";
  file.participants = std::vector<std::string>{"Ana Núñez", "Bob Stone"};
  file.meetingURL = "https://meet.google.com/abc-defg-hij";
  file.meetingTitle = "Weekly sync";
  file.samples = {
      {0.5, std::nullopt, std::vector<std::string>{"Ana Núñez"}, std::nullopt, CallPlatform::googleMeet,
       std::nullopt},
      {12.3, "Ana Núñez", std::vector<std::string>{"Ana Núñez", "Bob Stone"}, true, CallPlatform::googleMeet,
       "Dana Fischer"},
      {13.3, "Bob Stone", std::vector<std::string>{"Ana Núñez", "Bob Stone"}, std::nullopt,
       CallPlatform::googleMeet, std::nullopt},
  };
  auto d = counters();
  d.totalPolls = 40;
  d.matchedWindowPolls = 30;
  d.framesWithParticipants = 30;
  d.framesWithActiveSpeaker = 2;
  d.detectedWindowTitles = {"Meet - Weekly sync - Google Chrome"};
  d.events = std::vector<CallSpeakerTrackerEvent>{
      {0, "started", "enabled=true accessibility=true meetClasses=kssMZb"},
      {0.5, "call_window_found", std::nullopt},
      {1800, "stopped", std::nullopt}};
  d.settle(CallPlatform::googleMeet);
  file.diagnostics = d;
  return file;
}

TEST(CallSpeakerTimelineFileTest, WrittenDocumentReadsBackWhole) {
  platform::TempDir session;
  const auto written = scriptedTimeline();
  written.write(session.path());
  const auto text = platform::AtomicFile::read(session.path() / CallSpeakerFile::relativePath);
  // Slashes escaped, keys sorted, short decimals, no nulls.
  EXPECT_NE(text.find("https:\\/\\/meet.google.com\\/abc-defg-hij"), std::string::npos) << text;
  EXPECT_LT(text.find("\"containsAudio\""), text.find("\"diagnostics\""));
  EXPECT_NE(text.find("\"t\": 12.3\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("null"), std::string::npos);
  const auto read = CallSpeakerFile::readFull(session.path());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, 1);
  EXPECT_EQ(read->source, "accessibility_tree");
  EXPECT_EQ(read->containsAudio, false);
  EXPECT_EQ(read->platform, CallPlatform::googleMeet);
  EXPECT_EQ(read->samples, written.samples);
  EXPECT_EQ(read->diagnostics, written.diagnostics);
  EXPECT_EQ(read->meetingURL, written.meetingURL);
  EXPECT_EQ(read->meetingTitle, "Weekly sync");
  EXPECT_EQ(read->detectedWindowTitles, written.diagnostics->detectedWindowTitles);
  // A sample carries only true for unlisted participants, and keys only when present.
  const auto json = platform::JsonFile::parse(text);
  EXPECT_EQ(json["samples"][0].size(), 3u);
  EXPECT_EQ(json["samples"][1]["hasUnlistedRemoteParticipants"], true);
}

TEST(CallSpeakerTimelineFileTest, EmptyRecordingHasNoOptionalKeys) {
  CallSpeakerFile file;
  auto d = counters();
  d.settle(std::nullopt);
  file.diagnostics = d;
  const auto json = file.toJson();
  EXPECT_EQ(json["version"], 1);
  EXPECT_EQ(json["source"], "accessibility_tree");
  EXPECT_EQ(json["containsAudio"], false);
  EXPECT_TRUE(json["participants"].empty());
  EXPECT_TRUE(json["samples"].empty());
  for (const char* key : {"platform", "localParticipantName", "meetingURL", "meetingTitle"}) {
    EXPECT_FALSE(json.contains(key)) << key;
  }
  for (const char* key : {"browserProbe", "events", "droppedEvents", "meetTogglingTileClasses",
                          "meetAutoDiscoveredTalkingClasses", "browserVersions"}) {
    EXPECT_FALSE(json["diagnostics"].contains(key)) << key;
  }
  EXPECT_EQ(json["diagnostics"]["explanation"],
            "No supported call app or browser window was open while recording.");
}

TEST(CallSpeakerTimelineFileTest, FullReaderRefusesWhatTheCommandLineViewTolerates) {
  const auto good = scriptedTimeline().toJson();
  struct Case {
    const char* what;
    Json document;
    bool full;
    bool commandLine;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change, bool full, bool commandLine) {
    Json document = good;
    change(document);
    cases.push_back({what, document, full, commandLine});
  };
  add(
      "as written", [](Json&) {}, true, true);
  add(
      "unknown keys", [](Json& j) { j["extra"] = 1, j["samples"][0]["more"] = "x"; }, true, true);
  add(
      "no diagnostics", [](Json& j) { j.erase("diagnostics"); }, true, true);
  add(
      "no samples", [](Json& j) { j.erase("samples"); }, false, false);
  add(
      "unknown sample platform", [](Json& j) { j["samples"][1]["platform"] = "skype"; }, false, true);
  add(
      "unknown platform", [](Json& j) { j["platform"] = "skype"; }, false, true);
  add(
      "sample without platform", [](Json& j) { j["samples"][0].erase("platform"); }, false, true);
  add(
      "no participants", [](Json& j) { j.erase("participants"); }, false, true);
  add(
      "no version", [](Json& j) { j.erase("version"); }, false, true);
  add(
      "diagnostics missing a required key", [](Json& j) { j["diagnostics"].erase("sampleRawNodeHints"); },
      false, true);
  add(
      "probe missing a required key",
      [](Json& j) {
        j["diagnostics"]["browserProbe"] = toJson(CallSpeakerBrowserProbeDiagnostics{});
        j["diagnostics"]["browserProbe"].erase("webAreaHosts");
      },
      false, true);
  add(
      "counter of the wrong type", [](Json& j) { j["diagnostics"]["totalPolls"] = "40"; }, false, true);
  add(
      "event without kind", [](Json& j) { j["diagnostics"]["events"][0].erase("kind"); }, false, true);
  add(
      "sample without t", [](Json& j) { j["samples"][0].erase("t"); }, false, false);
  for (const auto& c : cases) {
    EXPECT_EQ(CallSpeakerFile::decodeFull(c.document).has_value(), c.full) << c.what;
    EXPECT_EQ(CallSpeakerFile::decode(c.document).has_value(), c.commandLine) << c.what;
  }
}

TEST(CallSpeakerTimelineFileTest, StatusRule) {
  EXPECT_EQ(D::statusFor(false, false, 5, 5, 5), "disabled_in_settings");
  EXPECT_EQ(D::statusFor(true, false, 5, 5, 5), "accessibility_denied");
  EXPECT_EQ(D::statusFor(true, true, 1, 5, 5), "ok_active_speakers");
  EXPECT_EQ(D::statusFor(true, true, 0, 5, 5), "ok_participants_only");
  EXPECT_EQ(D::statusFor(true, true, 0, 0, 5), "call_window_no_participants");
  EXPECT_EQ(D::statusFor(true, true, 0, 0, 0), "no_call_window_found");
}

TEST(CallSpeakerTimelineFileTest, Explanations) {
  const std::optional<std::vector<std::string>> none;
  EXPECT_EQ(
      D::explanationText("ok_active_speakers", 3, 1, {"zoom"}, 0, none, std::nullopt, CallPlatform::zoom),
      "Found the call window and who was speaking in 1 checks.");
  const std::string meetNote =
      " (Meet's speaking marker never appeared: its CSS class probably changed; see meetTogglingTileClasses)";
  EXPECT_EQ(
      D::explanationText("ok_participants_only", 3, 0, {}, 0, none, std::nullopt, CallPlatform::googleMeet),
      "Found the call window and its participants, but never saw who was speaking" + meetNote + ".");
  // The Meet note is not written for the other applications.
  EXPECT_EQ(D::explanationText("ok_participants_only", 3, 0, {}, 0, none, std::nullopt, CallPlatform::zoom),
            "Found the call window and its participants, but never saw who was speaking.");
  EXPECT_EQ(D::explanationText("ok_participants_only", 3, 0, {}, 0, std::vector<std::string>{"x1y"},
                               std::nullopt, CallPlatform::googleMeet),
            "Found the call window and its participants, but never saw who was speaking.");
  EXPECT_EQ(
      D::explanationText("call_window_no_participants", 7, 0, {}, 0, none, std::nullopt, std::nullopt),
      "Found the call window in 7 checks but read no participants from it: the call page layout may have "
      "changed (see sampleRawNodeHints).");

  CallSpeakerBrowserProbeDiagnostics probe;
  probe.windowsChecked = 4;
  probe.unmatchedTitleShapes = {"a: <1 chars>", "b: <2 chars>", "c: <3 chars>",
                                "d: <4 chars>", "e: <5 chars>", "f: <6 chars>"};
  EXPECT_EQ(
      D::explanationText("no_call_window_found", 0, 0, {}, 0, none, probe, std::nullopt),
      "No browser window looked like a call (4 window checks, titles: a: <1 chars>, b: <2 chars>, c: <3 "
      "chars>, d: <4 chars>, e: <5 chars>); the page inside was never searched.");
  probe.webAreaSearches = 3;
  probe.webAreaSearchesOutOfTime = 1;
  probe.skippedWindowsWithoutWebArea = 2;
  probe.unmatchedTitleShapes = {"a: <1 chars>"};
  EXPECT_EQ(
      D::explanationText("no_call_window_found", 0, 0, {}, 0, none, probe, std::nullopt),
      "No browser window looked like a call (4 window checks, titles: a: <1 chars>); searching inside the "
      "page 3 times found pages: none; 1 searches ran out of time; 2 matched windows had no readable page.");
  probe.webAreaHosts = {{"other", 2}, {"meet.google.com", 1}};
  EXPECT_NE(D::explanationText("no_call_window_found", 0, 0, {}, 0, none, probe, std::nullopt)
                .find("found pages: meet.google.com\u00d71, other\u00d72;"),
            std::string::npos);
  EXPECT_EQ(D::explanationText("disabled_in_settings", 0, 0, {}, 0, none, std::nullopt, std::nullopt),
            "Call speaker identification is off in Settings.");
}

TEST(CallSpeakerTimelineFileTest, BrowserFocusNoteFromThirtyBackgroundPolls) {
  CallSpeakerBrowserProbeDiagnostics probe;
  probe.windowsChecked = 1;
  probe.pollsWithBrowserInBackground = 29;
  EXPECT_EQ(D::browserFocusNote(100, 40, probe), "");
  probe.pollsWithBrowserInBackground = 30;
  probe.speakerFramesWithBrowserInBackground = 10;
  EXPECT_EQ(
      D::browserFocusNote(100, 40, probe),
      " Someone was marked speaking in 30 of 70 checks with the browser in front and 10 of 30 with it in the "
      "background.");
  probe.speakerFramesFromAnotherWindow = 3;
  probe.speakerFramesFromFloatingWindow = 2;
  EXPECT_NE(D::browserFocusNote(100, 40, probe).find(", including 2 from the call's floating window."),
            std::string::npos);
  EXPECT_EQ(D::browserFocusNote(100, 40, std::nullopt), "");
}

TEST(CallSpeakerTimelineFileTest, SettleLeavesOutEmptyOptionalsAndAnUntouchedProbe) {
  auto d = counters();
  d.browserProbe = CallSpeakerBrowserProbeDiagnostics{};
  d.events = std::vector<CallSpeakerTrackerEvent>{};
  d.droppedEvents = 0;
  d.meetTogglingTileClasses = std::map<std::string, std::int64_t>{};
  d.meetAutoDiscoveredTalkingClasses = std::vector<std::string>{"zz", "aa"};
  d.settle(std::nullopt);
  EXPECT_FALSE(d.browserProbe);
  EXPECT_FALSE(d.events);
  EXPECT_FALSE(d.droppedEvents);
  EXPECT_FALSE(d.meetTogglingTileClasses);
  EXPECT_EQ(d.meetAutoDiscoveredTalkingClasses, (std::vector<std::string>{"aa", "zz"}));
  EXPECT_EQ(d.status, "no_call_window_found");
  EXPECT_DOUBLE_EQ(D::roundedTo(2.345, 2), 2.35);
  EXPECT_DOUBLE_EQ(D::roundedTo(-0.25, 1), -0.3);
}

}  // namespace
}  // namespace murmelvane
