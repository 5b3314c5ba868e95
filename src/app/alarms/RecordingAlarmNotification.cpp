// The texts of alarm notifications.
#include "app/alarms/RecordingAlarmNotification.h"

namespace murmelvane::app {

std::string RecordingAlarmNotification::identifierFor(RecordingAlarmCode code) {
  return "recording-alarm." + std::string(recordingAlarmCodeName(code));
}

RecordingAlarmNotification RecordingAlarmNotification::forAlarm(const ActiveRecordingAlarm& alarm) {
  const bool critical = alarm.severity == RecordingAlarmSeverity::critical;
  std::string title(recordingAlarmTitle(alarm.code));
  if (critical) title = "Recording problem: " + title;
  return {identifierFor(alarm.code), std::move(title), alarm.detail, critical};
}

RecordingAlarmNotification RecordingAlarmNotification::test() {
  return {testIdentifier, "Murmelvane alarm test",
          "If a recording had a problem, the recorder would turn red and you would get one notification like "
          "this.",
          true};
}

}  // namespace murmelvane::app
