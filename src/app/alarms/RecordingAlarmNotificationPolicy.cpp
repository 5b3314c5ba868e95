// The notification rule.
#include "app/alarms/RecordingAlarmNotificationPolicy.h"

namespace murmelvane::app {

bool RecordingAlarmNotificationPolicy::shouldNotify(RecordingAlarmSeverity severity,
                                                    const std::optional<Sent>& previous,
                                                    platform::TimePoint now) {
  if (!previous) return true;
  if (previous->severity < severity) return true;
  return std::chrono::duration<double>(now - previous->date).count() >= quietPeriod;
}

}  // namespace murmelvane::app
