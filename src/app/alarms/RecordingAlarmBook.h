// The set of active recording alarms, one per code, and the rules by which reported events,
// acknowledgements and the ends of recordings change it. A plain value: its owner (the alarm
// engine) keeps it on one queue.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/audio/RecordingAlarmEvent.h"

namespace murmelvane::app {

struct ActiveRecordingAlarm {
  RecordingAlarmCode code = RecordingAlarmCode::audioDropped;
  RecordingAlarmSeverity severity = RecordingAlarmSeverity::warning;
  std::string detail;
  platform::TimePoint raisedAt;
  platform::TimePoint updatedAt;
  RecordingAlarmOrigin origin = RecordingAlarmOrigin::capture;
  bool acknowledged = false;
  bool operator==(const ActiveRecordingAlarm&) const = default;
};

class RecordingAlarmBook {
 public:
  struct Raised {
    ActiveRecordingAlarm alarm;
    bool operator==(const Raised&) const = default;
  };
  struct Escalated {
    ActiveRecordingAlarm alarm;
    bool operator==(const Escalated&) const = default;
  };
  struct Updated {
    ActiveRecordingAlarm alarm;
    bool operator==(const Updated&) const = default;
  };
  struct Cleared {
    ActiveRecordingAlarm alarm;  // as it left the book
    std::string detail;          // of the clearing event
    platform::TimePoint at;
    bool operator==(const Cleared&) const = default;
  };
  struct Acknowledged {
    ActiveRecordingAlarm alarm;
    bool removed = false;
    bool operator==(const Acknowledged&) const = default;
  };
  struct Ignored {
    std::string reason;
    bool operator==(const Ignored&) const = default;
  };
  using Change = std::variant<Raised, Escalated, Updated, Cleared, Acknowledged, Ignored>;

  // An event from the legacy path never changes an alarm the capture layer has touched.
  Change apply(const RecordingAlarmEvent& event, RecordingAlarmOrigin origin);
  Change acknowledge(RecordingAlarmCode code);
  // Removed alarms, oldest raisedAt first.
  std::vector<ActiveRecordingAlarm> removeLiveAlarms();
  std::vector<ActiveRecordingAlarm> removeAllButPreviousInterruption();

  // An unacknowledged alarm, or an acknowledged one that is critical and live.
  bool needsPanel() const;
  // Critical before warning, then the most recently updated first.
  std::vector<ActiveRecordingAlarm> orderedAlarms() const;

  const std::map<RecordingAlarmCode, ActiveRecordingAlarm>& alarms() const { return alarms_; }
  bool operator==(const RecordingAlarmBook&) const = default;

 private:
  template <typename Keep>
  std::vector<ActiveRecordingAlarm> removeWhere(Keep keep);

  std::map<RecordingAlarmCode, ActiveRecordingAlarm> alarms_;
};

}  // namespace murmelvane::app
