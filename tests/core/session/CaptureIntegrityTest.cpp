// Capture integrity: incidents rebuilt from the capture-event log, completeness, the notice and
// where it goes, the recorder's outcome, and the short duration texts.
// label: unit
#include <gtest/gtest.h>

#include "core/session/CaptureIntegrity.h"
#include "platform/Json.h"
#include "platform/TempDir.h"

namespace murmelvane {
namespace {

using platform::Dates;

platform::TimePoint integrityAt(const char* clock) {
  return *Dates::parseISO8601(std::string("2024-05-06T") + clock + "Z");
}

CaptureEventEntry raised(const char* clock, std::string code, std::string severity,
                         std::optional<std::string> detail = "") {
  return {integrityAt(clock), "raised", std::move(code), std::move(severity), "capture", std::move(detail), {}};
}
CaptureEventEntry cleared(const char* clock, std::string code) {
  return {integrityAt(clock), "cleared", std::move(code), std::nullopt, "capture", "", {}};
}
CaptureEventEntry stopped(const char* clock, std::map<std::string, std::string> fields = {}) {
  return {integrityAt(clock),    "recording-stopped", std::nullopt,     std::nullopt,
          std::nullopt, std::nullopt,        std::move(fields)};
}

const std::string head =
    "> **Incomplete recording.** Part of this meeting was not captured, so this transcript covers only what "
    "reached the audio file.";

TEST(CaptureIntegrityTest, AStallAndItsClearMakeOneRangeLine) {
  const CaptureIntegrity integrity(
      {cleared("10:05:00", "microphoneStalled"), raised("10:02:00", "microphoneStalled", "critical")},
      std::nullopt);
  ASSERT_EQ(integrity.incidents.size(), 1u);
  EXPECT_EQ(integrity.incidents[0].end, integrityAt("10:05:00"));
  EXPECT_FALSE(integrity.isComplete());
  EXPECT_EQ(*integrity.incompleteRecordingNotice("transcript", "UTC"),
            head + "\n>\n> - 10:02\u201310:05 (3 min): Your microphone stopped.");
}

// A full disk's alarm stands from the first low-space warning to the stop, while the disk took
// everything for most of it: the line tells the audio the disk really refused.
TEST(CaptureIntegrityTest, ADiskProblemTellsTheAudioReallyNotCaptured) {
  struct Case {
    std::map<std::string, std::string> stopFields;
    const char* brackets;
  };
  const Case cases[] = {
      {{{"outcome", "partial"}, {"notWrittenSeconds", "0.930"}}, " (1 s not captured)"},
      {{{"outcome", "partial"}, {"notWrittenSeconds", "0.200"}}, " (under 1 s not captured)"},
      {{{"outcome", "partial"}, {"notWrittenSeconds", "31.000"}}, " (31 s not captured)"},
      {{{"outcome", "partial"}, {"notWrittenSeconds", "0.000"}}, " (no audio lost)"},
      // A log of an older recorder, which did not count: the alarm's span as before.
      {{{"outcome", "partial"}}, " (1 min)"},
  };
  for (const Case& c : cases) {
    const CaptureIntegrity integrity({raised("10:00:00", "diskProblem", "critical", "Disk almost full."),
                                      stopped("10:01:10", c.stopFields)},
                                     std::nullopt);
    const auto notice = integrity.incompleteRecordingNotice("transcript", "UTC");
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("> - 10:00\u201310:01" + std::string(c.brackets) + ": "), std::string::npos)
        << *notice;
  }
  // Other incidents keep their span.
  const CaptureIntegrity stall({raised("10:00:00", "microphoneStalled", "critical"),
                                stopped("10:01:10", {{"notWrittenSeconds", "0.000"}})},
                               std::nullopt);
  EXPECT_NE(stall.incompleteRecordingNotice("transcript", "UTC")->find("10:00\u201310:01 (1 min): "),
            std::string::npos);
}

TEST(CaptureIntegrityTest, OpenIncidentsEndAtTheStopOrStayOpen) {
  const CaptureIntegrity open({raised("10:02:00", "systemAudioStalled", "critical", "No system audio")},
                              std::nullopt);
  EXPECT_EQ(
      *open.incompleteRecordingNotice("recap", "UTC"),
      "> **Incomplete recording.** Part of this meeting was not captured, so this recap covers only what "
      "reached the audio file.\n>\n> - 10:02 until the end: The other participants are not being recorded. "
      "No "
      "system audio");
  const CaptureIntegrity closed({raised("10:02:00", "systemAudioStalled", "critical"), stopped("10:30:00")},
                                std::nullopt);
  EXPECT_EQ(closed.incidents[0].end, integrityAt("10:30:00"));
}

TEST(CaptureIntegrityTest, RepeatedRaisesMergeAndPointCodesEndAtTheirStart) {
  const CaptureIntegrity merged({raised("10:00:00", "microphoneZeros", "warning", "first"),
                                 raised("10:01:00", "microphoneZeros", "critical", ""),
                                 raised("10:02:00", "microphoneZeros", "warning", "  ")},
                                std::nullopt);
  ASSERT_EQ(merged.incidents.size(), 1u);
  EXPECT_EQ(merged.incidents[0].severity, RecordingAlarmSeverity::critical);
  EXPECT_EQ(merged.incidents[0].detail, "  ");  // a non-empty detail replaces; the notice trims it

  const CaptureIntegrity points({raised("10:00:00", "audioDropped", "critical"),
                                 raised("10:04:00", "audioDropped", "critical"),
                                 cleared("10:05:00", "nothingOpen"),
                                 {integrityAt("10:06:00"), "raised", std::nullopt, "critical", std::nullopt, "", {}}},
                                std::nullopt);
  ASSERT_EQ(points.incidents.size(), 2u);
  EXPECT_EQ(*points.incompleteRecordingNotice("transcript", "UTC"),
            head + "\n>\n> - 10:00: Some audio may be missing.\n> - 10:04: Some audio may be missing.");
}

TEST(CaptureIntegrityTest, WhichIncidentsBlockCompleteness) {
  EXPECT_TRUE(CaptureIntegrity({}, std::nullopt).isComplete());
  EXPECT_FALSE(CaptureIntegrity({}, std::nullopt).incompleteRecordingNotice("transcript", "UTC"));
  EXPECT_TRUE(
      CaptureIntegrity({raised("10:00:00", "appUnresponsive", "critical")}, std::nullopt).isComplete());
  EXPECT_TRUE(
      CaptureIntegrity({raised("10:00:00", "microphoneFallback", "warning")}, std::nullopt).isComplete());
  const CaptureIntegrity unknown({raised("10:00:00", "quantumFlux", "critical", "quantumFlux")},
                                 std::nullopt);
  EXPECT_FALSE(unknown.isComplete());
  EXPECT_EQ(*unknown.incompleteRecordingNotice("transcript", "UTC"),
            head + "\n>\n> - 10:00 until the end: quantumFlux.");
}

TEST(CaptureIntegrityTest, OutcomesFromTheLogAndTheHealthFile) {
  const CaptureIntegrity partialOnly({}, "partial");
  EXPECT_EQ(*partialOnly.incompleteRecordingNotice("transcript", "UTC"), head);
  EXPECT_EQ(CaptureIntegrity({stopped("10:30:00", {{"outcome", "partial"}})}, "complete").outcome, "partial");
  EXPECT_EQ(CaptureIntegrity({stopped("10:30:00", {{"outcome", "complete"}})}, "partial").outcome, "partial");

  const CaptureEventEntry interrupted{
      integrityAt("10:40:00"),
      "interrupted",
      "previousRecordingInterrupted",
      "critical",
      "app",
      "cut",
      {{"outcome", "complete"}, {"cutAt", "2024-05-06T10:35:00Z"}, {"audioSeconds", "754"}}};
  const CaptureIntegrity cut(
      {stopped("10:30:00",
               {{"outcome", "failed"}, {"audioSeconds", "12.000"}, {"recordedSeconds", "600.000"}}),
       interrupted,
       {integrityAt("10:41:00"),
        "continued-in",
        std::nullopt,
        std::nullopt,
        std::nullopt,
        "x",
        {{"session", "Weekly sync 2"}}}},
      std::nullopt);
  EXPECT_EQ(cut.outcome, "failed");
  ASSERT_TRUE(cut.interruption);
  EXPECT_EQ(cut.interruption->cutAt, integrityAt("10:35:00"));
  EXPECT_EQ(*cut.incompleteRecordingNotice("transcript", "UTC"),
            head +
                "\n>\n> - 10:35: the recording was cut (Murmelvane quit unexpectedly); 13 min of audio was "
                "saved. It "
                "continues in \u201cWeekly sync 2\u201d.\n> - Only 13 min of audio was captured in 10 min of "
                "recording.");

  const CaptureEventEntry withoutCut{
      integrityAt("10:40:00"), "interrupted",           std::nullopt, std::nullopt, std::nullopt,
      std::nullopt,   {{"cutAt", "yesterday"}}};
  EXPECT_EQ(CaptureIntegrity({withoutCut}, std::nullopt).interruption->cutAt, integrityAt("10:40:00"));
}

TEST(CaptureIntegrityTest, NotesAndContinuation) {
  CaptureIntegrity integrity({{integrityAt("10:00:00"),
                               "continues",
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               "Started automatically after the previous recording was cut.",
                               {{"session", "Standup"}}}},
                             "partial");
  integrity.notes.push_back("Two\nlines");
  EXPECT_EQ(*integrity.incompleteRecordingNotice("transcript", "UTC"),
            head + "\n>\n> - This recording continues \u201cStandup\u201d, which was cut.\n> - Two lines");
}

TEST(CaptureIntegrityTest, PlacingTheNotice) {
  const std::string notice = "> **Incomplete recording.** X";
  EXPECT_EQ(CaptureIntegrity::insertNotice(notice, "# Title\nBody"), "# Title\n\n" + notice + "\nBody");
  EXPECT_EQ(CaptureIntegrity::insertNotice(notice, "Body"), notice + "\n\nBody");
  EXPECT_EQ(CaptureIntegrity::insertNotice(notice, ""), notice + "\n\n");
  const std::string once = CaptureIntegrity::insertNotice(notice, "# Title\nBody");
  EXPECT_EQ(CaptureIntegrity::insertNotice(notice, once), once);
}

TEST(CaptureIntegrityTest, RecorderOutcomeFromTheHealthFile) {
  platform::TempDir folder;
  EXPECT_FALSE(CaptureIntegrity::captureOutcomeResult(folder.path()));
  platform::JsonFile::writePretty(folder.path() / ".recording-health.json",
                                  platform::Json{{"captureOutcome", {{"result", "partial"}}}});
  EXPECT_EQ(CaptureIntegrity::captureOutcomeResult(folder.path()), "partial");
  platform::JsonFile::writePretty(folder.path() / ".recording-health.json",
                                  platform::Json{{"captureOutcome", "partial"}});
  EXPECT_FALSE(CaptureIntegrity::captureOutcomeResult(folder.path()));
}

TEST(CaptureIntegrityTest, DurationTexts) {
  const std::pair<double, const char*> cases[] = {
      {0.4, "0 s"},  {59.4, "59 s"},       {59.5, "60 s"}, {89, "1 min"},     {90, "2 min"}, {3569, "59 min"},
      {3570, "1 h"}, {5400, "1 h 30 min"}, {-5, "0 s"},    {INFINITY, "0 s"}, {NAN, "0 s"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(CaptureIntegrity::formatDuration(seconds), text) << seconds;
}

}  // namespace
}  // namespace murmelvane
