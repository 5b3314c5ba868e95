// Names and titles of the recording alarm codes.
#include "core/alarms/RecordingAlarmCode.h"

#include <array>

namespace murmelvane {

namespace {

struct CodeInfo {
  std::string_view name;
  std::string_view title;
  bool live;
};

constexpr std::array<CodeInfo, 11> codes{{
    {"fileWriteStalled", "Audio is not reaching the file", true},
    {"microphoneStalled", "Your microphone stopped", true},
    {"microphoneZeros", "Your microphone is sending silence", true},
    {"microphoneFallback", "Recording with the built-in microphone", true},
    {"microphoneUnrecoverable", "Your microphone is lost", true},
    {"systemAudioStalled", "The other participants are not being recorded", true},
    {"audioDropped", "Some audio may be missing", false},
    {"diskProblem", "Disk problem while recording", true},
    {"appUnresponsive", "Murmelvane stopped responding", true},
    {"previousRecordingInterrupted", "The last recording was cut", false},
    {"recordingStopped", "The recording stopped", false},
}};

const CodeInfo& info(RecordingAlarmCode code) {
  return codes[static_cast<std::size_t>(code)];
}

}  // namespace

std::string_view recordingAlarmCodeName(RecordingAlarmCode code) {
  return info(code).name;
}

std::optional<RecordingAlarmCode> recordingAlarmCodeFromName(std::string_view name) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i].name == name) return static_cast<RecordingAlarmCode>(i);
  }
  return std::nullopt;
}

std::string_view recordingAlarmTitle(RecordingAlarmCode code) {
  return info(code).title;
}

bool isLiveRecordingAlarm(RecordingAlarmCode code) {
  return info(code).live;
}

std::string_view recordingAlarmSeverityName(RecordingAlarmSeverity severity) {
  return severity == RecordingAlarmSeverity::warning ? "warning" : "critical";
}

std::optional<RecordingAlarmSeverity> recordingAlarmSeverityFromRaw(int raw) {
  if (raw == 1) return RecordingAlarmSeverity::warning;
  if (raw == 2) return RecordingAlarmSeverity::critical;
  return std::nullopt;
}

std::string_view recordingAlarmOriginName(RecordingAlarmOrigin origin) {
  switch (origin) {
    case RecordingAlarmOrigin::capture:
      return "capture";
    case RecordingAlarmOrigin::legacy:
      return "legacy";
    case RecordingAlarmOrigin::app:
      return "app";
  }
  return "app";
}

}  // namespace murmelvane
