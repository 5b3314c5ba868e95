// The processing jobs the coordinator shows: one activity per session folder and the summary of the
// most recent stage, kept as the pipeline reports stages and jobs end. Plain value, main thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/coordinator/ProcessingActivity.h"
#include "core/transcription/ProcessingStageEstimate.h"

namespace murmelvane::app {

struct ProcessingActivityBook {
  std::vector<ProcessingActivity> activities;  // in the order the jobs began
  std::optional<std::string> statusText;
  std::optional<platform::TimePoint> startedAt;
  std::optional<double> estimatedTotalSeconds;
  std::int64_t estimateSampleCount = 0;

  // The activity whose stage began last; of equal times the earliest in the list.
  std::optional<ProcessingActivity> latest() const;

  // A job's first report. A discarded session updates the summary but gets no activity.
  void begin(const std::string& statusText, const std::optional<ProcessingStageEstimate>& estimate,
             const std::optional<std::string>& sessionPath, const std::optional<std::string>& title,
             const std::set<std::string>& discardedKeys, platform::TimePoint now);
  // Every later stage. The same text keeps the stage's start; no estimate keeps the shown one.
  void update(const std::string& statusText, const std::optional<ProcessingStageEstimate>& estimate,
              const std::optional<std::string>& sessionPath, const std::set<std::string>& discardedKeys,
              platform::TimePoint now);
  // Removes the job's activity; while other jobs run the summary shows the latest remaining one.
  // Returns false when nothing runs any more (the caller then clears when idle).
  bool remove(const std::string& id, int runningJobs);
  void clear();

  // The whole job's expected time, counted from its start: the time its stages so far took plus
  // the current and remaining stages; none when any stage has no estimate or rests on fewer than
  // two past sessions.
  std::optional<ProcessingStageEstimate> combinedEstimate(
      const std::optional<ProcessingStageEstimate>& current,
      const std::vector<std::optional<ProcessingStageEstimate>>& remainingStages,
      const std::string& sessionPath, platform::TimePoint now) const;

 private:
  ProcessingActivity* find(const std::string& id);
  void append(const std::string& id, const std::string& title, const std::string& statusText,
              const std::optional<ProcessingStageEstimate>& estimate, platform::TimePoint now);
};

}  // namespace murmelvane::app
