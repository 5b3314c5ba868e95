// label: unit
// The pipeline's small rules: titles made without the AI, the recap heading rewrite, the capture
// outcome fields, estimate sums, the Audio Recap notice, and the AI's choice among ambiguous calendar
// events, which links only one of the events it was offered.
#include <gtest/gtest.h>

#include "app/pipeline/CalendarMatchResolution.h"
#include "app/pipeline/ProcessingNotices.h"
#include "app/pipeline/SessionNaming.h"
#include "app/pipeline/StorageCleanup.h"
#include "app/sessions/SessionTitle.h"
#include "core/calendar/CalendarEvent.h"
#include "platform/AtomicFile.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

LinkedCalendarEvent eventTitled(const std::string& title) {
  LinkedCalendarEvent event;
  event.title = title;
  return event;
}

TEST(SessionNamingTest, TheFirstMeaningfulLineSkipsSectionWordsAndShortLines) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"# Weekly sync\n## Topics\n- budget", "Weekly sync"},
      {"# Recap\n## Topics\n- budget review", "- budget review"},
      {"### ACTION ITEMS\nabc\nabcd", "abcd"},
      {"Recap of the launch", "Recap of the launch"},
      {"#\n \n", std::nullopt},
      {std::string(120, 'x'), std::string(80, 'x')},
      // A written transcript is named by what was said first, not by its own heading.
      {"# Transcript - 14-30-05\n\n**Generated:** 2026-03-09 14:30:05\n**Model:** Whisper Tiny (local)\n\n---\n"
       "[00:00] Speaker 1: Hi\n\n[00:02] Speaker 1: Let us plan the launch review\n\n",
       "Let us plan the launch review"},
      {"# Transcript - 14-30-05\n\n[00:01] Budget for the spring fair\n", "Budget for the spring fair"},
      {"# Transcript - 14-30-05\n\n**Generated:** 2026-03-09 14:30:05\n\n---\n", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(SessionNaming::firstMeaningfulLine(text), expected) << text;
}

TEST(SessionNamingTest, FallbackAndPartialTitlesIgnoreUntitledEvents) {
  EXPECT_EQ(SessionNaming::fallbackSessionTitle("# Planning\n", eventTitled("  Design review ")),
            "Design review");
  EXPECT_EQ(SessionNaming::fallbackSessionTitle("# Planning\n", eventTitled("untitled event")), "Planning");
  EXPECT_EQ(SessionNaming::fallbackSessionTitle(std::nullopt, std::nullopt), "Recording");
  EXPECT_EQ(SessionNaming::fallbackSessionTitle("ok", std::nullopt), "Recording");
  EXPECT_EQ(SessionNaming::partialRecordingTitle(std::nullopt), "Partial Recording");
  EXPECT_EQ(SessionNaming::partialRecordingTitle(eventTitled("UNTITLED EVENT")), "Partial Recording");
  EXPECT_EQ(SessionNaming::partialRecordingTitle(eventTitled("Q3: plan/review")),
            "Partial Recording - Q3- plan-review");
}

TEST(SessionNamingTest, OnlyAHeadingThatReadsTheOldTitleIsRewritten) {
  platform::TempDir folder;
  const fs::path recap = folder.path() / "recap.md";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"# 14-30-05\nbody\n", "# Design review\nbody\n"},
      {"#14-30-05\nbody\n", "#14-30-05\nbody\n"},
      {"\n# 14-30-05\nbody\n", "\n# 14-30-05\nbody\n"},
      {"# 14-30-05 extra\nbody\n", "# 14-30-05 extra\nbody\n"},
  };
  for (const auto& [before, after] : cases) {
    platform::AtomicFile::write(recap, before);
    SessionNaming::rewriteTitleHeading(recap, "14-30-05", " Design review ");
    EXPECT_EQ(platform::AtomicFile::read(recap), after) << before;
  }
}

TEST(SessionNamingTest, ARenamedFolderFitsTheFileSystemsNameLimitWithMultibyteTitles) {
  platform::TempDir root;
  const fs::path folder = root.path() / "2026" / "12" / "11" / "14-40-00";
  fs::create_directories(folder);
  std::string title;
  for (int i = 0; i < 80; ++i) title += "会";  // 3 bytes each
  title += "𝄞𝄞𝄞";                              // 4 bytes each
  const auto renamed =
      SessionTitle::applyTitle(title, folder, platform::TimePoint{std::chrono::seconds(1'797'000'000)});
  EXPECT_NE(renamed, folder);
  EXPECT_TRUE(fs::is_directory(renamed));
  EXPECT_LE(renamed.filename().string().size(), 255u);
}

TEST(ProcessingNoticesTest, CaptureOutcomeFollowsTheThresholds) {
  const std::vector<std::tuple<double, double, std::string>> cases = {
      {9.9, 0, "complete"},  {100, 9.9, "failed"},   {100, 10, "partial"},  {100, 79.9, "partial"},
      {100, 80, "complete"}, {1000, 29.9, "failed"}, {1000, 30, "partial"},
  };
  for (const auto& [recorded, audio, outcome] : cases) {
    const auto fields = ProcessingNotices::captureOutcomeFields(
        ProcessingNotices::CaptureSummary{recorded, audio, std::nullopt}, "stopped");
    EXPECT_EQ(fields.at("outcome"), outcome) << recorded << " " << audio;
    EXPECT_FALSE(fields.count("partialWarning"));
  }
  const auto withNotice = ProcessingNotices::captureOutcomeFields(
      ProcessingNotices::CaptureSummary{100, 50, "half lost"}, "stopped");
  EXPECT_EQ(withNotice.at("recordedSeconds"), "100.000");
  EXPECT_EQ(withNotice.at("partialWarning"), "half lost");
  EXPECT_EQ(ProcessingNotices::captureOutcomeFields(std::nullopt, "error: boom"),
            (std::map<std::string, std::string>{{"reason", "error: boom"}}));
}

TEST(ProcessingNoticesTest, StageEstimatesSumOnlyWhenEveryStageHasOne) {
  EXPECT_EQ(
      ProcessingNotices::sumStageEstimates({ProcessingStageEstimate{100, 4}, ProcessingStageEstimate{50, 9}}),
      (ProcessingStageEstimate{170, 4}));
  EXPECT_FALSE(ProcessingNotices::sumStageEstimates({ProcessingStageEstimate{100, 4}, std::nullopt}));
  EXPECT_FALSE(ProcessingNotices::sumStageEstimates({}));
}

TEST(ProcessingNoticesTest, TheAudioRecapNoticeNamesTheSelectedProvider) {
  EXPECT_EQ(ProcessingNotices::audioRecapUnavailableMessage(AIProvider::gemini)
                .rfind("Audio Recap needs a Gemini API key", 0),
            0u);
  EXPECT_EQ(
      ProcessingNotices::audioRecapUnavailableMessage(AIProvider::claude),
      "Audio Recap sends audio to Gemini, but Claude Code is the selected provider. This recording was saved "
      "as "
      "audio only. Switch Settings > Recording to Transcript + Recap to use Claude Code, or select Gemini in "
      "Settings > AI.");
}

TEST(ProcessingNoticesTest, RecordedModelsAndPreviousRunsFollowTheStoredSettings) {
  platform::TempDir settings;
  platform::Preferences preferences("test.notices", settings.path());
  EXPECT_EQ(ProcessingNotices::calendarDisambiguationModel(AIProvider::codex, preferences), "codex-default");
  EXPECT_EQ(ProcessingNotices::calendarDisambiguationModel(AIProvider::claude, preferences), "sonnet");
  preferences.set("codex_model", "");
  EXPECT_EQ(ProcessingNotices::calendarDisambiguationModel(AIProvider::codex, preferences), "");

  SessionPeopleService::PreviousRecapRun run;
  run.seconds = 40;
  run.provider = "claude";
  run.model = "opus";
  preferences.set("claude_model", "opus");
  EXPECT_FALSE(ProcessingNotices::previousRecapRunMatchesSettings(run, AIProvider::claude, preferences));
  EXPECT_FALSE(ProcessingNotices::previousRecapRunMatchesSettings(run, AIProvider::codex, preferences));
  run.provider = "codex";
  run.reasoningEffort = "medium";
  EXPECT_FALSE(ProcessingNotices::previousRecapRunMatchesSettings(run, AIProvider::codex, preferences))
      << "a run without a service tier never matches";
}

TEST(ProcessingNoticesTest, TheCodexRepairPromptSaysUnknownForMissingFacts) {
  platform::TempDir settings;
  platform::Preferences preferences("test.notices", settings.path());
  CodexVerificationResult result;
  result.executablePath = "/usr/local/bin/codex";
  result.message = "login expired";
  const auto prompt = ProcessingNotices::codexRepairPrompt(result, preferences);
  EXPECT_NE(prompt.find("\n- Executable: /usr/local/bin/codex\n- Version: unknown\n"), std::string::npos);
  EXPECT_NE(prompt.find("\n- Login: unknown\n- Error: login expired\n"), std::string::npos);
  EXPECT_NE(prompt.find("`codex exec`"), std::string::npos);
  EXPECT_EQ(prompt.find("defaults write"), std::string::npos) << prompt;
}

class StorageCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto* name : {"recap.md", "recording.m4a", "recording.wav", "transcript.md",
                             ".recap-input.vtt", "live-transcript.md", "metadata.json", "warning.txt"}) {
      platform::AtomicFile::write(folder_.path() / name, "x");
    }
  }
  std::optional<std::string> apply(bool audio, bool transcripts, bool complete = true) {
    StorageRetentionPolicy policy;
    policy.moveAudioToTrashAfterRecap = audio;
    policy.moveTranscriptToTrashAfterRecap = transcripts;
    return StorageCleanup::applyStoragePolicy(folder_.path(), folder_.path() / "recap.md", policy, complete,
                                              [this](const fs::path& item) {
                                                if (item.filename() == locked_)
                                                  throw Error("Trash", 1, "Permission denied");
                                                trashed_.push_back(item.filename().string());
                                                fs::remove(item);
                                              });
  }
  platform::TempDir folder_;
  std::vector<std::string> trashed_;
  std::string locked_;
};

TEST_F(StorageCleanupTest, ThePolicyMovesItsKindsAndKeepsEverythingElse) {
  EXPECT_FALSE(apply(false, false));
  EXPECT_TRUE(trashed_.empty());
  EXPECT_FALSE(apply(false, true));
  EXPECT_EQ(trashed_, (std::vector<std::string>{".recap-input.vtt", "live-transcript.md", "transcript.md"}));
  trashed_.clear();
  EXPECT_FALSE(apply(true, false));
  EXPECT_EQ(trashed_, (std::vector<std::string>{"recording.m4a", "recording.wav"}));
  for (const auto* kept : {"recap.md", "metadata.json", "warning.txt"})
    EXPECT_TRUE(fs::exists(folder_.path() / kept));
}

TEST_F(StorageCleanupTest, NothingMovesWithoutARecapOrWithAnIncompleteCaptureAndFailuresAreNamed) {
  EXPECT_EQ(apply(true, true, false), StorageCleanup::incompleteCaptureNote);
  EXPECT_TRUE(trashed_.empty());
  locked_ = "recording.m4a";
  EXPECT_EQ(apply(true, false), "Storage cleanup failed for recording.m4a: Permission denied");
  EXPECT_EQ(trashed_, std::vector<std::string>{"recording.wav"});
  fs::remove(folder_.path() / "recap.md");
  trashed_.clear();
  EXPECT_FALSE(apply(true, true));
  EXPECT_TRUE(trashed_.empty());
}

class CalendarMatchResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto* id : {"a", "b"}) {
      CalendarEvent event;
      event.id = id;
      event.accountEmail = "me@example.com";
      event.calendarId = "primary";
      event.title = std::string("Meeting ") + id;
      match_.candidateEvents.push_back(event);
      auto candidate = CalendarMatchDiagnostics::Candidate::from(event);
      candidate.score = 0.9;
      match_.diagnostics.candidates.push_back(candidate);
    }
  }
  CalendarMatchResolution::Outcome resolve(std::optional<std::string> id, double confidence) const {
    return CalendarMatchResolution::resolve(
        match_, AIProvider::codex, "codex-default",
        [&](const std::vector<CalendarEvent>&) {
          return std::make_tuple(id, confidence, std::string("because"));
        },
        link_);
  }
  CalendarMatchResult match_;
  CalendarMatchResolution::Link link_ = [](const CalendarEvent& event, const std::string& method) {
    LinkedCalendarEvent linked;
    linked.eventId = event.id;
    linked.title = event.title;
    linked.linkMethod = method;
    return linked;
  };
};

TEST_F(CalendarMatchResolutionTest, AConfidentChoiceAmongTheCandidatesIsLinked) {
  ASSERT_TRUE(match_.isAmbiguous());
  const auto outcome = resolve("b", 0.65);
  ASSERT_TRUE(outcome.linkedEvent);
  EXPECT_EQ(outcome.linkedEvent->eventId, "b");
  EXPECT_EQ(outcome.linkedEvent->linkMethod, "ai_disambiguated");
  EXPECT_EQ(outcome.diagnostics.reason, "matched_ai_disambiguated");
  ASSERT_TRUE(outcome.diagnostics.selectedEvent);
  EXPECT_EQ(outcome.diagnostics.selectedEvent->eventId, "b");
  EXPECT_EQ(outcome.diagnostics.disambiguation->status, "selected");
  EXPECT_EQ(outcome.diagnostics.disambiguation->model, "codex-default");
  EXPECT_FALSE(outcome.warning);
}

TEST_F(CalendarMatchResolutionTest, UnsureUnknownOrFailedAnswersLinkNothing) {
  struct Case {
    std::optional<std::string> id;
    double confidence;
    std::string status;
  };
  // An id that was never offered is outside input: it is never linked, however sure the answer.
  for (const auto& c : std::vector<Case>{{"b", 0.64, "unresolved_low_confidence"},
                                         {"zzz", 0.99, "unresolved_low_confidence"},
                                         {std::nullopt, 0.99, "unresolved_no_match"}}) {
    const auto outcome = resolve(c.id, c.confidence);
    EXPECT_FALSE(outcome.linkedEvent);
    EXPECT_EQ(outcome.diagnostics.reason, "ambiguous_unresolved");
    EXPECT_EQ(outcome.diagnostics.disambiguation->status, c.status);
    EXPECT_FALSE(outcome.diagnostics.selectedEvent);
    EXPECT_EQ(
        outcome.warning,
        "Calendar match was ambiguous and AI confidence was too low, so recap used no calendar context.");
  }
  const auto failed = CalendarMatchResolution::resolve(
      match_, AIProvider::openai, "gpt",
      [](const std::vector<CalendarEvent>&) -> std::tuple<std::optional<std::string>, double, std::string> {
        throw Error("MurmelvaneCalendarMatch", 2, "No OpenAI key");
      },
      link_);
  EXPECT_EQ(failed.diagnostics.reason, "ambiguous_resolution_failed");
  EXPECT_EQ(failed.diagnostics.disambiguation->error, "No OpenAI key");
  EXPECT_EQ(failed.warning,
            "Calendar match was ambiguous and AI resolution failed: No OpenAI key. Recap used no calendar "
            "context.");
}

}  // namespace
}  // namespace murmelvane::app
