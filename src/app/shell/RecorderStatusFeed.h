// What the main window's recorder column is told about the recording and the processing jobs: the
// status line and its colour, the provider's model name, the processing detail line, the timing
// lines with their estimates, and what the record button does. Pure rules over plain values; the
// column's model reads the coordinator and the settings and hands them here.
//
// Threading: none of its own (plain functions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/coordinator/ProcessingActivity.h"
#include "app/coordinator/RecordingState.h"
#include "core/agents/AntigravityExec.h"
#include "core/recap/AIProvider.h"
#include "platform/Dates.h"

namespace murmelvane::app {

struct RecorderStatusFeed {
  RecorderStatusFeed() = delete;

  // What the model name is chosen from: the stored preferences as stored ("" when unset) and the
  // AI settings' current values.
  struct ModelNameInputs {
    std::string codexModel;
    std::string claudeModel;
    std::string antigravityModel;
    std::string codexDefaultModelSummary;
    std::vector<AntigravityExec::Model> antigravityModels;
    std::string openaiModel;
    std::string activeModelId;  // Gemini's
  };

  // The coordinator's processing state as the column reads it.
  struct Processing {
    int backgroundProcessingCount = 0;
    std::vector<ProcessingActivity> activities;
    std::optional<ProcessingActivity> latest;
    std::optional<std::string> statusText;
    std::optional<platform::TimePoint> startedAt;
    std::optional<double> estimatedTotalSeconds;
    std::int64_t estimateSampleCount = 0;
    bool operator==(const Processing&) const = default;
  };

  struct QueueEstimate {
    double remainingSeconds = 0;  // the largest remaining time of the activities that have one
    int known = 0;
    int total = 0;
  };

  enum class StatusColor { red, yellow, orange, secondary };
  enum class RecordAction { stop, start };

  static std::string sidebarModelName(AIProvider provider, const ModelNameInputs& inputs);
  static std::string statusText(RecordingState state, int backgroundProcessingCount);
  static StatusColor statusColor(RecordingState state, int backgroundProcessingCount);
  static std::string processingDetailText(const Processing& processing);
  // "2/3" of the latest activity among the activities ordered by start; none without one.
  static std::optional<std::string> positionLabel(const Processing& processing);
  static std::vector<std::string> processingTimingLines(const Processing& processing, platform::TimePoint now);
  static std::optional<QueueEstimate> queueEstimate(const std::vector<ProcessingActivity>& activities,
                                                    platform::TimePoint now);
  // The activities by start time, then by id.
  static std::vector<ProcessingActivity> sortedActivities(std::vector<ProcessingActivity> activities);
  // Whether processing is under way, which is when the column's processing clock moves.
  static bool isProcessingUnderway(const Processing& processing);
  // A paused recording is stopped, never resumed, by the record button.
  static RecordAction recordAction(RecordingState state);

  // "42s", "1m 0s", "66m 40s": whole minutes and seconds, no hours. Seconds that are not a finite
  // number, or are negative, count as 0.
  static std::string duration(double seconds);
};

}  // namespace murmelvane::app
