// The status of each capture source as the interface shows it (off, waiting, live, late, lost,
// paused), moved by the source freshness the alarm model polls every second. A plain value: no
// clock, queue or timer of its own; its owner gives it the current date.
#pragma once

#include <optional>
#include <string_view>

#include "app/audio/RecordingAlarmEvent.h"
#include "platform/Dates.h"

namespace murmelvane::app {

enum class RecordingSourceStatus { off, waiting, live, late, lost, paused };

std::string_view recordingSourceStatusName(RecordingSourceStatus status);
std::optional<RecordingSourceStatus> recordingSourceStatusFromName(std::string_view name);
constexpr bool isProblem(RecordingSourceStatus status) {
  return status == RecordingSourceStatus::late || status == RecordingSourceStatus::lost;
}

struct RecordingSourceIndicators {
  struct Source {
    RecordingSourceStatus status = RecordingSourceStatus::off;
    std::optional<platform::TimePoint> lastBufferAt;
    std::optional<platform::TimePoint> lastBufferWhenProblemStarted;
    std::optional<platform::TimePoint> problemSince;

    // The rule for one source; true when its status changed.
    bool update(std::optional<double> bufferAge, bool isEnabled,
                std::optional<platform::TimePoint> expectedSince, bool isPaused, platform::TimePoint now);
    bool operator==(const Source&) const = default;
  };

  Source microphone;
  Source system;
  std::optional<platform::TimePoint> expectedSince;  // start or last resume; none when idle
  bool isPaused = false;

  void start(platform::TimePoint at);
  void pause();
  void resume(platform::TimePoint at);
  // True when the status of either source changed (dates alone do not count).
  bool update(const RecordingSourceFreshness& freshness, platform::TimePoint now);

  bool operator==(const RecordingSourceIndicators&) const = default;
};

}  // namespace murmelvane::app
