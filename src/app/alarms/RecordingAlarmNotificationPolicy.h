// When a raised or escalated alarm may notify the user again: at once for a new or more severe
// alarm, otherwise only after a quiet period since the last notification actually delivered.
#pragma once

#include <optional>

#include "app/audio/RecordingAlarmEvent.h"

namespace murmelvane::app {

struct RecordingAlarmNotificationPolicy {
  static constexpr double quietPeriod = 600;  // seconds

  struct Sent {
    platform::TimePoint date;
    RecordingAlarmSeverity severity = RecordingAlarmSeverity::warning;
    bool operator==(const Sent&) const = default;
  };

  static bool shouldNotify(RecordingAlarmSeverity severity, const std::optional<Sent>& previous,
                           platform::TimePoint now);
};

}  // namespace murmelvane::app
