// What a warning of the recorder is about, read from its fixed first words: the alarm model and the
// coordinator classify the recorder's warnings with this, so device changes and digital silence
// are never taken for lost audio.
#pragma once

#include <string_view>

#include "platform/audio/RecorderError.h"

namespace murmelvane::app {

enum class RecorderWarningKind {
  writeStall,        // nothing reaches recording.wav
  microphoneStall,   // the microphone stopped sending audio (also a reverted fallback)
  microphoneLoss,    // repairs are exhausted
  microphoneZeros,   // digital silence from an unmuted microphone
  noAudibleAudio,    // a long inaudible stretch (the file is still written)
  systemAudioStall,  // the other participants are not captured
  microphoneChange,  // another microphone is in use, or the chosen one is missing
  diskSpace,         // low free space or failing writes
  other,
};

struct RecorderWarning {
  // Device changes: not a loss of audio.
  static constexpr std::string_view microphoneMissingPrefix = "The selected microphone is not connected";
  static constexpr std::string_view microphoneChangedPrefix = "Microphone changed from ";
  static constexpr std::string_view microphoneSwitchedPrefix = "Switched to ";
  static constexpr std::string_view microphoneSwitchFailedPrefix = "Could not switch microphone: ";
  // The disconnect warning starts with the device's name; this part follows it.
  static constexpr std::string_view microphoneDisconnectedMarker = " disconnected. Recording continues with ";
  // Disk.
  static constexpr std::string_view lowDiskPrefix = "Low disk space: ";
  static constexpr std::string_view diskAlmostFullPrefix = "Disk almost full: ";
  static constexpr std::string_view diskWriteFailurePrefix = platform::RecorderError::diskWriteFailurePrefix;

  static RecorderWarningKind classify(std::string_view text);
};

}  // namespace murmelvane::app
