// Names of alarm codes and severities.
#include "app/alarms/RecordingAlarmEvent.h"

#include <array>

namespace murmelvane::app {

namespace {

constexpr std::array<std::string_view, 11> codeNames{"fileWriteStalled",
                                                     "microphoneStalled",
                                                     "microphoneZeros",
                                                     "microphoneFallback",
                                                     "microphoneUnrecoverable",
                                                     "systemAudioStalled",
                                                     "audioDropped",
                                                     "diskProblem",
                                                     "appUnresponsive",
                                                     "previousRecordingInterrupted",
                                                     "recordingStopped"};

}  // namespace

std::string_view recordingAlarmCodeName(RecordingAlarmCode code) {
  return codeNames[static_cast<std::size_t>(code)];
}

std::optional<RecordingAlarmCode> recordingAlarmCodeFromName(std::string_view name) {
  for (std::size_t i = 0; i < codeNames.size(); ++i) {
    if (codeNames[i] == name) return static_cast<RecordingAlarmCode>(i);
  }
  return std::nullopt;
}

std::string_view recordingAlarmSeverityName(RecordingAlarmSeverity severity) {
  return severity == RecordingAlarmSeverity::warning ? "warning" : "critical";
}

}  // namespace murmelvane::app
