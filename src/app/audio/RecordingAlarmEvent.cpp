// Reading the recorder's text warnings as alarm events.
#include "app/audio/RecordingAlarmEvent.h"

#include "app/audio/RecorderWarning.h"
#include "platform/Text.h"

namespace murmelvane::app {

RecordingAlarmEvent::Classification RecordingAlarmEvent::classifyLegacyWarning(std::string_view text) {
  using Code = RecordingAlarmCode;
  using Severity = RecordingAlarmSeverity;
  if (text.starts_with("Murmelvane is not writing audio"))
    return {Code::fileWriteStalled, Severity::critical};
  if (text.starts_with("Your microphone stopped sending audio"))
    return {Code::microphoneStalled, Severity::critical};
  if (text.starts_with("Your microphone could not be recovered"))
    return {Code::microphoneUnrecoverable, Severity::critical};
  if (text.starts_with("Switched to ") || text.starts_with("Could not switch microphone"))
    return {Code::microphoneFallback, Severity::warning};
  if (text.starts_with("No audible audio")) return {Code::microphoneZeros, Severity::warning};
  // The recorder's other fixed openings: digital silence, a missing, changed or disconnected
  // microphone, and disk space.
  switch (RecorderWarning::classify(text)) {
    case RecorderWarningKind::microphoneZeros:
      return {Code::microphoneZeros, Severity::warning};
    case RecorderWarningKind::microphoneChange:
      return {Code::microphoneFallback, Severity::warning};
    case RecorderWarningKind::diskSpace:
      return {Code::diskProblem, Severity::warning};
    case RecorderWarningKind::systemAudioStall:
      return {Code::systemAudioStalled, Severity::critical};
    default:
      break;
  }
  const std::string lowered = platform::Text::lowercased(text);
  if (lowered.find("system audio") != std::string::npos)
    return {Code::systemAudioStalled, Severity::critical};
  if (lowered.find("disk") != std::string::npos) return {Code::diskProblem, Severity::warning};
  return {Code::audioDropped, Severity::warning};
}

std::array<RecordingAlarmEvent, 3> RecordingAlarmEvent::legacyWarningsCleared(const std::string& detail,
                                                                              platform::TimePoint at) {
  return {cleared(RecordingAlarmCode::fileWriteStalled, detail, at),
          cleared(RecordingAlarmCode::microphoneStalled, detail, at),
          cleared(RecordingAlarmCode::microphoneUnrecoverable, detail, at)};
}

}  // namespace murmelvane::app
