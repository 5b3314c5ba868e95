// The vocabulary of recording alarms that the application and the session files share: the eleven
// codes with their stored names, titles and whether they name an ongoing condition, the two
// severities and the three layers that report alarms.
#pragma once

#include <optional>
#include <string_view>

namespace murmelvane {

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

inline constexpr RecordingAlarmCode allRecordingAlarmCodes[] = {
    RecordingAlarmCode::fileWriteStalled,
    RecordingAlarmCode::microphoneStalled,
    RecordingAlarmCode::microphoneZeros,
    RecordingAlarmCode::microphoneFallback,
    RecordingAlarmCode::microphoneUnrecoverable,
    RecordingAlarmCode::systemAudioStalled,
    RecordingAlarmCode::audioDropped,
    RecordingAlarmCode::diskProblem,
    RecordingAlarmCode::appUnresponsive,
    RecordingAlarmCode::previousRecordingInterrupted,
    RecordingAlarmCode::recordingStopped,
};

// The stored name of a code ("microphoneStalled"): the health file, the capture-event log and the
// hook carry it. The reverse match is exact and case-sensitive.
std::string_view recordingAlarmCodeName(RecordingAlarmCode code);
std::optional<RecordingAlarmCode> recordingAlarmCodeFromName(std::string_view name);
// The user-facing title of a code.
std::string_view recordingAlarmTitle(RecordingAlarmCode code);
// False for the three codes that record something that already happened (a dropout, a cut
// recording, a stopped recording): they stay until acknowledged and are points in time, not states.
bool isLiveRecordingAlarm(RecordingAlarmCode code);

// Ordered: warning < critical. Stored as 1 and 2, written as "warning" and "critical".
enum class RecordingAlarmSeverity { warning = 1, critical = 2 };
std::string_view recordingAlarmSeverityName(RecordingAlarmSeverity severity);
std::optional<RecordingAlarmSeverity> recordingAlarmSeverityFromRaw(int raw);

enum class RecordingAlarmOrigin { capture, legacy, app };
std::string_view recordingAlarmOriginName(RecordingAlarmOrigin origin);

}  // namespace murmelvane
