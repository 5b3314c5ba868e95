// The alarms of a running capture as the recorder reports them to the alarm model: codes with
// their stored names, severities, raised and cleared events, and the freshness of the two sources.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Dates.h"

namespace murmelvane::app {

enum class RecordingAlarmCode {
  fileWriteStalled,
  microphoneStalled,
  microphoneZeros,
  microphoneFallback,
  microphoneUnrecoverable,
  systemAudioStalled,
  audioDropped,
  diskProblem,
  appUnresponsive,
  previousRecordingInterrupted,
  recordingStopped,
};

// The stored name of a code ("microphoneStalled"); the health file keys its alarms by it.
std::string_view recordingAlarmCodeName(RecordingAlarmCode code);
std::optional<RecordingAlarmCode> recordingAlarmCodeFromName(std::string_view name);

enum class RecordingAlarmSeverity { warning, critical };
std::string_view recordingAlarmSeverityName(RecordingAlarmSeverity severity);

struct RecordingAlarmEvent {
  enum class Kind { raised, cleared };

  RecordingAlarmCode code = RecordingAlarmCode::audioDropped;
  Kind kind = Kind::raised;
  RecordingAlarmSeverity severity = RecordingAlarmSeverity::warning;  // meaningful when raised
  std::string detail;                                                 // the user-facing text
  platform::TimePoint date;

  static RecordingAlarmEvent raised(RecordingAlarmCode code, RecordingAlarmSeverity severity,
                                    std::string detail, platform::TimePoint date) {
    return {code, Kind::raised, severity, std::move(detail), date};
  }
  static RecordingAlarmEvent cleared(RecordingAlarmCode code, std::string detail, platform::TimePoint date) {
    return {code, Kind::cleared, RecordingAlarmSeverity::warning, std::move(detail), date};
  }
};

// How recently each source delivered audio into the recording (not merely arrived).
struct RecordingSourceFreshness {
  std::optional<double> microphoneBufferAge;   // seconds, never negative; none before the first
  std::optional<double> systemAudioBufferAge;  // seconds, never negative; none before the first
  bool systemAudioEnabled = false;
};

}  // namespace murmelvane::app
