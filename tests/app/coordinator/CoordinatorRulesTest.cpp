// label: unit
// The coordinator's plain rules: the processing activities and their summary, the remaining-time
// estimate, the road a finished capture takes into processing, and the prerequisite warning texts.
#include <gtest/gtest.h>

#include <fstream>

#include "app/coordinator/ProcessingActivityBook.h"
#include "app/coordinator/RecordingHandOff.h"
#include "app/coordinator/RecordingPrerequisiteWarning.h"
#include "platform/TempDir.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
const platform::TimePoint t0 = platform::TimePoint{} + std::chrono::hours(24 * 365 * 56);

ProcessingStageEstimate estimate(double seconds, int samples) {
  return {seconds, samples};
}

TEST(ProcessingActivityBookTest, ActivitiesFollowTheStagesOfEachSession) {
  ProcessingActivityBook book;
  book.begin("Preparing Local Transcript", estimate(120, 3), "/data/a", std::nullopt, {}, t0);
  ASSERT_EQ(book.activities.size(), 1u);
  EXPECT_EQ(book.activities[0].title, "a");  // the folder's name without a title
  EXPECT_EQ(book.estimatedTotalSeconds, 120);

  // The same text keeps the stage's start; a report without an estimate keeps the shown one.
  book.update("Preparing Local Transcript", std::nullopt, "/data/a", {}, t0 + 5s);
  EXPECT_EQ(book.activities[0].stageStartedAt, t0);
  EXPECT_EQ(book.activities[0].estimatedTotalSeconds, 120);
  EXPECT_EQ(book.estimatedTotalSeconds, 120);
  book.update("Transcribing with Whisper", std::nullopt, "/data/a", {}, t0 + 7s);
  EXPECT_EQ(book.activities[0].stageStartedAt, t0 + 7s);
  EXPECT_EQ(book.activities[0].startedAt, t0);

  // A discarded session moves the summary but gets no activity.
  book.update("Linking calendar metadata", std::nullopt, "/data/b", {"/data/b"}, t0 + 8s);
  EXPECT_EQ(book.statusText, "Linking calendar metadata");
  EXPECT_EQ(book.activities.size(), 1u);

  // Two stages that began at once: the earlier in the list is the latest.
  book.update("Linking calendar metadata", std::nullopt, "/data/c", {}, t0 + 7s);
  ASSERT_EQ(book.activities.size(), 2u);
  EXPECT_EQ(book.latest()->id, "/data/a");

  // After a removal, while a job still runs, the summary shows the one left.
  EXPECT_TRUE(book.remove("/data/a", 1));
  EXPECT_EQ(book.statusText, "Linking calendar metadata");
  EXPECT_EQ(book.startedAt, t0 + 7s);
  EXPECT_FALSE(book.estimatedTotalSeconds);
  EXPECT_FALSE(book.remove("/data/c", 0));
  EXPECT_TRUE(book.activities.empty());
  EXPECT_FALSE(book.latest());
}

TEST(ProcessingActivityBookTest, ActivitiesThatDifferOnlyInAnAbsentEstimateAreUnequal) {
  ProcessingActivity a{"/x", "x", "s", t0, t0, std::nullopt, 0};
  ProcessingActivity b = a;
  b.estimatedTotalSeconds = 0;
  EXPECT_NE(a, b);
}

TEST(ProcessingActivityBookTest, TheRemainingTimeCountsFromTheSessionsStart) {
  ProcessingActivityBook book;
  book.begin("Preparing", std::nullopt, "/data/a", std::nullopt, {}, t0);
  book.update("Transcribing", std::nullopt, "/data/a", {}, t0 + 30s);
  const auto total =
      book.combinedEstimate(estimate(40, 2), {estimate(10, 3), estimate(20, 2)}, "/data/a", t0 + 31s);
  ASSERT_TRUE(total);
  EXPECT_DOUBLE_EQ(total->estimatedTotalSeconds, 100);
  EXPECT_EQ(total->sampleCount, 2);
  // A stage without an estimate, or one resting on a single past session, gives none.
  EXPECT_FALSE(book.combinedEstimate(estimate(40, 2), {std::nullopt}, "/data/a", t0));
  EXPECT_FALSE(book.combinedEstimate(estimate(40, 2), {estimate(10, 1)}, "/data/a", t0));
  EXPECT_FALSE(book.combinedEstimate(std::nullopt, {}, "/data/a", t0));
}

RecordingCaptureSummary summary(double recorded, double audio) {
  RecordingCaptureSummary value;
  value.recordedSeconds = recorded;
  value.audioSeconds = audio;
  return value;
}

TEST(RecordingHandOffTest, TheRoadFollowsTheCapturedAudioAndTheDuration) {
  using Road = RecordingHandOff::Road;
  struct Case {
    std::optional<RecordingCaptureSummary> summary;
    double duration;
    std::optional<bool> empty;
    Road road;
  };
  const Case cases[] = {
      {summary(100, 9.9), 100, std::nullopt, Road::lostAudio},  // limit 10 % of 100 s
      {summary(100, 10), 100, std::nullopt, Road::full},
      {summary(3600, 29), 3600, std::nullopt, Road::lostAudio},  // limit 30 s, not 360 s
      {summary(3600, 30), 3600, std::nullopt, Road::full},
      {summary(9.9, 0), 9.9, std::nullopt, Road::tooShort},  // under 10 s recorded is never lost audio
      {summary(9.9, 3), 9.9, std::nullopt, Road::full},
      // Too short by the audio written, not by the clock (set back an hour mid-recording).
      {summary(14, 14), -3585, std::nullopt, Road::full},
      {summary(14, 2.9), 14, std::nullopt, Road::tooShort},
      {summary(12, 0), 2, std::nullopt, Road::lostAudio},  // lost audio is tested before the length
      {std::nullopt, 3, std::nullopt, Road::full},
      {std::nullopt, 2.99, std::nullopt, Road::tooShort},
      {std::nullopt, 2.5, false, Road::tooShort},
      {summary(9, 0), 9, true, Road::tooShort},  // the error path weighs the file
      {summary(9, 9), 9, false, Road::full},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordingHandOff::choose(c.summary, c.duration, c.empty), c.road)
        << "recorded " << (c.summary ? c.summary->recordedSeconds : -1) << " duration " << c.duration;
  }
}

TEST(RecordingHandOffTest, AFileOfAtMost4096BytesOrNoneAtAllIsEmpty) {
  platform::TempDir folder;
  const auto file = folder.path() / "recording.wav";
  EXPECT_TRUE(RecordingHandOff::isEmptyFile(file));
  std::ofstream(file) << std::string(4096, 'x');
  EXPECT_TRUE(RecordingHandOff::isEmptyFile(file));
  std::ofstream(file, std::ios::app) << 'x';
  EXPECT_FALSE(RecordingHandOff::isEmptyFile(file));
}

TEST(RecordingPrerequisiteWarningTest, ThePrefixRunsStraightIntoTheChecksMessage) {
  DrivePreflightResult drive;
  drive.message = "Reconnect your Google account.";
  EXPECT_EQ(RecordingPrerequisiteWarning{drive}.message(),
            "Google Drive upload will fail: Reconnect your Google account.");
  CodexVerificationResult codex;
  codex.message = "codex is not logged in";
  EXPECT_EQ(RecordingPrerequisiteWarning{codex}.message(), "Recap model unavailable: codex is not logged in");
}

// The notification says what to do: sign in an installed Codex, install a missing one, or choose
// another provider; the Drive check's own message already says what to do.
TEST(RecordingPrerequisiteWarningTest, TheNotificationSaysWhatMakesTheRecapWorkAgain) {
  CodexVerificationResult missing;
  missing.message = "Codex CLI is not installed: no codex program was found on this computer.";
  EXPECT_EQ(
      RecordingPrerequisiteWarning{missing}.notificationText(),
      "Recap model unavailable: Codex CLI is not installed: no codex program was found on this computer. "
      "Install Codex and run codex login in a terminal, or choose another provider in Settings > AI. The "
      "transcript is still made.");
  CodexVerificationResult signedOut;
  signedOut.version = "codex-cli 0.99.0";
  signedOut.message = "Codex CLI is installed, but login is not ready.";
  EXPECT_EQ(RecordingPrerequisiteWarning{signedOut}.notificationText(),
            "Recap model unavailable: Codex CLI is installed, but login is not ready. To sign in, run codex "
            "login in "
            "a terminal, or choose another provider in Settings > AI. The transcript is still made.");
  DrivePreflightResult drive;
  drive.message = "Reconnect your Google account.";
  EXPECT_EQ(RecordingPrerequisiteWarning{drive}.notificationText(),
            RecordingPrerequisiteWarning{drive}.message());
}

}  // namespace
}  // namespace murmelvane::app
