// The recorder column's feed: the status line and colour, the model name by provider, the
// processing detail with its place in the queue, the timing lines with their estimates (the ETA's
// "soon" and "passed" bounds, the queue's known and all-known lines, no ETA for one sample or an
// estimate that is not a finite number), and the record button that stops a paused recording.
#include "app/shell/RecorderStatusFeed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace murmelvane::app {
namespace {

using Feed = RecorderStatusFeed;
using Lines = std::vector<std::string>;

const platform::TimePoint feedNow{std::chrono::seconds(1'800'000'000)};

platform::TimePoint feedAgo(double seconds) {
  return feedNow - std::chrono::duration_cast<platform::TimePoint::duration>(std::chrono::duration<double>(seconds));
}

ProcessingActivity feedActivity(const std::string& id, double startedAgo, std::optional<double> estimate = std::nullopt,
                                std::int64_t samples = 0, const std::string& status = "Transcribing...") {
  ProcessingActivity activity;
  activity.id = id;
  activity.title = "Meeting " + id;
  activity.statusText = status;
  activity.startedAt = activity.stageStartedAt = feedAgo(startedAgo);
  activity.estimatedTotalSeconds = estimate;
  activity.estimateSampleCount = samples;
  return activity;
}

// One job, as the coordinator lists it.
Feed::Processing oneJob(const ProcessingActivity& activity) {
  Feed::Processing processing;
  processing.backgroundProcessingCount = 1;
  processing.activities = {activity};
  processing.latest = activity;
  return processing;
}

TEST(RecorderStatusFeedTest, StatusLineAndColour) {
  struct Row {
    RecordingState state;
    int count;
    std::string text;
    Feed::StatusColor color;
  };
  for (const Row& row : {Row{RecordingState::recording, 0, "Recording...", Feed::StatusColor::red},
                         Row{RecordingState::recording, 2, "Recording...", Feed::StatusColor::red},
                         Row{RecordingState::paused, 1, "Paused", Feed::StatusColor::yellow},
                         Row{RecordingState::idle, 1, "Processing...", Feed::StatusColor::orange},
                         Row{RecordingState::idle, 0, "Ready", Feed::StatusColor::secondary},
                         Row{RecordingState::idle, -1, "Ready", Feed::StatusColor::secondary}}) {
    EXPECT_EQ(Feed::statusText(row.state, row.count), row.text) << row.text << " " << row.count;
    EXPECT_EQ(Feed::statusColor(row.state, row.count), row.color) << row.text << " " << row.count;
  }
}

TEST(RecorderStatusFeedTest, ModelNameByProvider) {
  Feed::ModelNameInputs inputs;
  inputs.codexDefaultModelSummary = "Codex default (gpt-5-codex)";
  inputs.antigravityModels = {{"ag-fast", "Antigravity Fast"}, {"ag-deep", "Antigravity Deep"}};
  inputs.openaiModel = "gpt-5.4-nano";
  inputs.activeModelId = "gemini-2.5-flash";
  EXPECT_EQ(Feed::sidebarModelName(AIProvider::codex, inputs), "Codex default (gpt-5-codex)");
  EXPECT_EQ(Feed::sidebarModelName(AIProvider::claude, inputs), "sonnet");
  EXPECT_EQ(Feed::sidebarModelName(AIProvider::antigravity, inputs), "Antigravity default");
  EXPECT_EQ(Feed::sidebarModelName(AIProvider::openai, inputs), "gpt-5.4-nano");
  EXPECT_EQ(Feed::sidebarModelName(AIProvider::gemini, inputs), "gemini-2.5-flash");

  inputs.codexModel = "gpt-5.1-codex";
  inputs.claudeModel = "opus";
  inputs.antigravityModel = "ag-deep";
  EXPECT_EQ(Feed::sidebarModelName(AIProvider::codex, inputs), "gpt-5.1-codex");
  EXPECT_EQ(Feed::sidebarModelName(AIProvider::claude, inputs), "opus");
  EXPECT_EQ(Feed::sidebarModelName(AIProvider::antigravity, inputs), "Antigravity Deep");
  // An id the controller does not list is shown as it is; blanks are a value, not "empty".
  inputs.antigravityModel = "ag-unlisted";
  EXPECT_EQ(Feed::sidebarModelName(AIProvider::antigravity, inputs), "ag-unlisted");
  inputs.claudeModel = " ";
  EXPECT_EQ(Feed::sidebarModelName(AIProvider::claude, inputs), " ");
}

TEST(RecorderStatusFeedTest, IdleWithNothingProcessed) {
  Feed::Processing nothing;
  EXPECT_EQ(Feed::processingDetailText(nothing), "Processing 0 recordings...");
  EXPECT_TRUE(Feed::processingTimingLines(nothing, feedNow).empty());
  EXPECT_FALSE(Feed::isProcessingUnderway(nothing));
  // An empty summary text is no status either.
  nothing.statusText = "";
  EXPECT_EQ(Feed::processingDetailText(nothing), "Processing 0 recordings...");
}

TEST(RecorderStatusFeedTest, DetailLineAndQueuePlace) {
  // One job without a listed activity: the summary's text, else the count.
  Feed::Processing summary;
  summary.backgroundProcessingCount = 1;
  EXPECT_EQ(Feed::processingDetailText(summary), "Processing 1 recording...");
  summary.statusText = "Uploading...";
  EXPECT_EQ(Feed::processingDetailText(summary), "Uploading...");
  summary.backgroundProcessingCount = 3;
  EXPECT_EQ(Feed::processingDetailText(summary), "Uploading...") << "no activity: no place in the queue";

  // Three jobs, the latest stage being that of the second started.
  Feed::Processing three;
  three.backgroundProcessingCount = 3;
  three.activities = {feedActivity("/c", 10), feedActivity("/a", 300), feedActivity("/b", 120, std::nullopt, 0, "Writing recap...")};
  three.latest = three.activities[2];
  EXPECT_EQ(Feed::positionLabel(three), "2/3");
  EXPECT_EQ(Feed::processingDetailText(three), "Current 2/3: Writing recap...");

  // Four counted while only three are listed: the label counts to four.
  three.backgroundProcessingCount = 4;
  three.latest = three.activities[0];
  EXPECT_EQ(Feed::processingDetailText(three), "Current 3/4: Transcribing...");

  // Equal start times are ordered by id.
  Feed::Processing tied;
  tied.backgroundProcessingCount = 2;
  tied.activities = {feedActivity("/z", 50), feedActivity("/m", 50)};
  tied.latest = tied.activities[0];
  EXPECT_EQ(Feed::positionLabel(tied), "2/2");

  // A latest activity that is no longer listed has no place.
  tied.latest = feedActivity("/gone", 5);
  EXPECT_EQ(Feed::positionLabel(tied), std::nullopt);
  EXPECT_EQ(Feed::processingDetailText(tied), "Transcribing...");
}

TEST(RecorderStatusFeedTest, ElapsedAndTotalEstimate) {
  struct Row {
    double startedAgo;
    Lines lines;
  };
  // Estimate 600 s from 3 samples.
  for (const Row& row : {Row{100, {"Total elapsed 1m 40s", "Total ETA ~8m 20s"}},
                         Row{590, {"Total elapsed 9m 50s", "Total ETA ~10s"}},
                         Row{595, {"Total elapsed 9m 55s", "Total ETA soon"}},
                         Row{605, {"Total elapsed 10m 5s", "Total ETA soon"}},
                         Row{615, {"Total elapsed 10m 15s", "Total ETA soon"}},
                         Row{616, {"Total elapsed 10m 16s", "Total ETA passed — still working"}},
                         Row{-30, {"Total elapsed 0s", "Total ETA ~10m 0s"}}}) {
    EXPECT_EQ(Feed::processingTimingLines(oneJob(feedActivity("/s", row.startedAgo, 600, 3)), feedNow), row.lines)
        << row.startedAgo;
  }
}

TEST(RecorderStatusFeedTest, NoEstimateLineWithoutAUsableEstimate) {
  struct Row {
    std::optional<double> estimate;
    std::int64_t samples;
  };
  for (const Row& row : {Row{600, 1}, Row{600, 0}, Row{std::nullopt, 5},
                         Row{std::numeric_limits<double>::quiet_NaN(), 3},
                         Row{std::numeric_limits<double>::infinity(), 3}, Row{-20, 3}}) {
    EXPECT_EQ(Feed::processingTimingLines(oneJob(feedActivity("/s", 100, row.estimate, row.samples)), feedNow),
              Lines{"Total elapsed 1m 40s"})
        << (row.estimate ? std::to_string(*row.estimate) : "none") << " from " << row.samples;
  }
}

TEST(RecorderStatusFeedTest, SummaryEstimateWhenTheActivityHasNone) {
  // The activity's sample count counts even when its estimate comes from the summary.
  Feed::Processing processing = oneJob(feedActivity("/s", 100, std::nullopt, 4));
  processing.estimatedTotalSeconds = 400;
  processing.estimateSampleCount = 1;
  EXPECT_EQ(Feed::processingTimingLines(processing, feedNow), (Lines{"Total elapsed 1m 40s", "Total ETA ~5m 0s"}));
  processing.latest->estimateSampleCount = 1;
  processing.estimateSampleCount = 9;
  EXPECT_EQ(Feed::processingTimingLines(processing, feedNow), Lines{"Total elapsed 1m 40s"});

  // Without activities: the summary's start, estimate and samples.
  Feed::Processing summary;
  summary.backgroundProcessingCount = 1;
  summary.startedAt = feedAgo(42.9);
  summary.estimatedTotalSeconds = 100;
  summary.estimateSampleCount = 2;
  EXPECT_EQ(Feed::processingTimingLines(summary, feedNow), (Lines{"Total elapsed 42s", "Total ETA ~57s"}));
}

TEST(RecorderStatusFeedTest, QueueLine) {
  // Two jobs; only the second started has a usable estimate, 300 s ahead.
  Feed::Processing two;
  two.backgroundProcessingCount = 2;
  two.activities = {feedActivity("/a", 200, 900, 1), feedActivity("/b", 100, 400, 3)};
  two.latest = two.activities[1];
  EXPECT_EQ(Feed::processingTimingLines(two, feedNow),
            (Lines{"Total elapsed 1m 40s", "Total ETA ~5m 0s", "Known active ETA ~5m 0s (1/2)"}));

  // Both usable: the larger remaining time.
  two.activities[0].estimateSampleCount = 2;
  two.latest = two.activities[1];
  EXPECT_EQ(Feed::processingTimingLines(two, feedNow).back(), "All active ETA ~11m 40s");

  // Nearly done: "soon".
  two.activities = {feedActivity("/a", 200, 205, 2), feedActivity("/b", 100, 105, 3)};
  EXPECT_EQ(Feed::processingTimingLines(two, feedNow).back(), "All active ETA soon");

  // A job that starts in the future counts with its whole estimate.
  auto queue = Feed::queueEstimate({feedActivity("/a", -50, 120, 2), feedActivity("/b", 10, 30, 2)}, feedNow);
  ASSERT_TRUE(queue);
  EXPECT_DOUBLE_EQ(queue->remainingSeconds, 120);
  EXPECT_EQ(queue->known, 2);

  // No usable estimate, or a single job: no queue line.
  EXPECT_FALSE(Feed::queueEstimate({feedActivity("/a", 5, std::nullopt, 3), feedActivity("/b", 5, 60, 1)}, feedNow));
  EXPECT_FALSE(Feed::queueEstimate({feedActivity("/a", 5, 60, 3)}, feedNow));
  EXPECT_FALSE(Feed::queueEstimate(
      {feedActivity("/a", 5, std::numeric_limits<double>::quiet_NaN(), 3), feedActivity("/b", 5, -1, 3)}, feedNow));

  // One counted job never shows the queue line, whatever is listed.
  two.backgroundProcessingCount = 1;
  EXPECT_EQ(Feed::processingTimingLines(two, feedNow).size(), 2u);
}

TEST(RecorderStatusFeedTest, Durations) {
  struct Row {
    double seconds;
    std::string text;
  };
  for (const Row& row : {Row{42.9, "42s"}, Row{0, "0s"}, Row{59.99, "59s"}, Row{60, "1m 0s"}, Row{303, "5m 3s"},
                         Row{4000, "66m 40s"}, Row{-5, "0s"},
                         Row{std::numeric_limits<double>::quiet_NaN(), "0s"},
                         Row{-std::numeric_limits<double>::infinity(), "0s"}}) {
    EXPECT_EQ(Feed::duration(row.seconds), row.text) << row.seconds;
  }
  // Huge values stay defined (no hours are ever formed).
  EXPECT_EQ(Feed::duration(1e300).back(), 's');
}

TEST(RecorderStatusFeedTest, RecordButtonStopsWhatRuns) {
  EXPECT_EQ(Feed::recordAction(RecordingState::idle), Feed::RecordAction::start);
  EXPECT_EQ(Feed::recordAction(RecordingState::recording), Feed::RecordAction::stop);
  EXPECT_EQ(Feed::recordAction(RecordingState::paused), Feed::RecordAction::stop) << "paused is stopped, not resumed";
}

TEST(RecorderStatusFeedTest, ProcessingIsUnderwayWithAnyTrace) {
  Feed::Processing processing;
  processing.backgroundProcessingCount = 1;
  EXPECT_TRUE(Feed::isProcessingUnderway(processing));
  processing = {};
  processing.startedAt = feedNow;
  EXPECT_TRUE(Feed::isProcessingUnderway(processing));
  processing = {};
  processing.activities = {feedActivity("/a", 1)};
  EXPECT_TRUE(Feed::isProcessingUnderway(processing));
}

}  // namespace
}  // namespace murmelvane::app
