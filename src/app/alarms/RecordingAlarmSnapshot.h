// The immutable picture of the alarms that the engine hands to the main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/alarms/RecordingAlarmBook.h"
#include "app/alarms/RecordingSourceIndicators.h"

namespace murmelvane::app {

struct RecordingAlarmSnapshot {
  std::vector<ActiveRecordingAlarm> alarms;  // display order; the first is the primary alarm
  bool needsPanel = false;
  RecordingSourceIndicators indicators;
  bool isRecording = false;
  std::optional<std::string> notificationProblem;  // why notifications cannot carry alarms
  bool operator==(const RecordingAlarmSnapshot&) const = default;
};

}  // namespace murmelvane::app
