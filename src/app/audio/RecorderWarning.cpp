// Classifying the recorder's warnings by their fixed words.
#include "app/audio/RecorderWarning.h"

#include "app/audio/AudioRecorder.h"

namespace murmelvane::app {

RecorderWarningKind RecorderWarning::classify(std::string_view text) {
  struct Rule {
    std::string_view prefix;
    RecorderWarningKind kind;
  };
  const Rule rules[] = {
      {AudioRecorder::writeStallWarningPrefix, RecorderWarningKind::writeStall},
      {AudioRecorder::microphoneStallWarningPrefix, RecorderWarningKind::microphoneStall},
      {AudioRecorder::microphoneLossWarningPrefix, RecorderWarningKind::microphoneLoss},
      {AudioRecorder::microphoneZerosWarningPrefix, RecorderWarningKind::microphoneZeros},
      {AudioRecorder::noAudibleAudioWarningPrefix, RecorderWarningKind::noAudibleAudio},
      {AudioRecorder::systemAudioStallWarningPrefix, RecorderWarningKind::systemAudioStall},
      {microphoneMissingPrefix, RecorderWarningKind::microphoneChange},
      {microphoneChangedPrefix, RecorderWarningKind::microphoneChange},
      {microphoneSwitchedPrefix, RecorderWarningKind::microphoneChange},
      {microphoneSwitchFailedPrefix, RecorderWarningKind::microphoneChange},
      {lowDiskPrefix, RecorderWarningKind::diskSpace},
      {diskAlmostFullPrefix, RecorderWarningKind::diskSpace},
      {diskWriteFailurePrefix, RecorderWarningKind::diskSpace},
  };
  for (const Rule& rule : rules) {
    if (text.starts_with(rule.prefix)) return rule.kind;
  }
  if (text.find(microphoneDisconnectedMarker) != std::string_view::npos)
    return RecorderWarningKind::microphoneChange;
  return RecorderWarningKind::other;
}

}  // namespace murmelvane::app
