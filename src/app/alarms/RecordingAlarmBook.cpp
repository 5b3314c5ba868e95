// The alarm book's rules.
#include "app/alarms/RecordingAlarmBook.h"

#include <algorithm>

namespace murmelvane::app {

namespace {

std::string reason(RecordingAlarmCode code, const char* ending) {
  return std::string(recordingAlarmCodeName(code)) + ending;
}

}  // namespace

RecordingAlarmBook::Change RecordingAlarmBook::apply(const RecordingAlarmEvent& event,
                                                     RecordingAlarmOrigin origin) {
  const auto it = alarms_.find(event.code);
  const bool blocked = it != alarms_.end() && origin == RecordingAlarmOrigin::legacy &&
                       it->second.origin == RecordingAlarmOrigin::capture;
  if (event.kind == RecordingAlarmEvent::Kind::cleared) {
    if (it == alarms_.end()) return Ignored{reason(event.code, " is not active")};
    if (blocked) return Ignored{reason(event.code, " is cleared only by the capture layer")};
    Cleared cleared{it->second, event.detail, event.date};
    alarms_.erase(it);
    return cleared;
  }
  if (it == alarms_.end()) {
    ActiveRecordingAlarm alarm{event.code, event.severity, event.detail, event.date,
                               event.date, origin,         false};
    alarms_[event.code] = alarm;
    return Raised{alarm};
  }
  if (blocked) return Ignored{reason(event.code, " is reported by the capture layer")};
  ActiveRecordingAlarm& alarm = it->second;
  const bool escalates = event.severity > alarm.severity;
  alarm.severity = event.severity;
  if (!event.detail.empty()) alarm.detail = event.detail;
  alarm.updatedAt = event.date;
  if (origin == RecordingAlarmOrigin::capture) alarm.origin = RecordingAlarmOrigin::capture;
  if (escalates) {
    alarm.acknowledged = false;
    return Escalated{alarm};
  }
  return Updated{alarm};
}

RecordingAlarmBook::Change RecordingAlarmBook::acknowledge(RecordingAlarmCode code) {
  const auto it = alarms_.find(code);
  if (it == alarms_.end()) return Ignored{reason(code, " is not active")};
  it->second.acknowledged = true;
  const ActiveRecordingAlarm alarm = it->second;
  if (!isLiveRecordingAlarm(code)) {
    alarms_.erase(it);
    return Acknowledged{alarm, true};
  }
  return Acknowledged{alarm, false};
}

template <typename Keep>
std::vector<ActiveRecordingAlarm> RecordingAlarmBook::removeWhere(Keep keep) {
  std::vector<ActiveRecordingAlarm> removed;
  for (auto it = alarms_.begin(); it != alarms_.end();) {
    if (keep(it->second)) {
      ++it;
    } else {
      removed.push_back(it->second);
      it = alarms_.erase(it);
    }
  }
  std::stable_sort(removed.begin(), removed.end(),
                   [](const auto& a, const auto& b) { return a.raisedAt < b.raisedAt; });
  return removed;
}

std::vector<ActiveRecordingAlarm> RecordingAlarmBook::removeLiveAlarms() {
  return removeWhere([](const ActiveRecordingAlarm& alarm) { return !isLiveRecordingAlarm(alarm.code); });
}

std::vector<ActiveRecordingAlarm> RecordingAlarmBook::removeAllButPreviousInterruption() {
  return removeWhere([](const ActiveRecordingAlarm& alarm) {
    return alarm.code == RecordingAlarmCode::previousRecordingInterrupted;
  });
}

bool RecordingAlarmBook::needsPanel() const {
  return std::any_of(alarms_.begin(), alarms_.end(), [](const auto& entry) {
    const ActiveRecordingAlarm& alarm = entry.second;
    return !alarm.acknowledged ||
           (alarm.severity == RecordingAlarmSeverity::critical && isLiveRecordingAlarm(alarm.code));
  });
}

std::vector<ActiveRecordingAlarm> RecordingAlarmBook::orderedAlarms() const {
  std::vector<ActiveRecordingAlarm> ordered;
  for (const auto& [code, alarm] : alarms_) ordered.push_back(alarm);
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    if (a.severity != b.severity) return a.severity > b.severity;
    return a.updatedAt > b.updatedAt;
  });
  return ordered;
}

}  // namespace murmelvane::app
