// The gains of the two sources in the mixed recording, read from the user's preferences.
#pragma once

#include "platform/Preferences.h"

namespace murmelvane::platform {

struct MixLevels {
  static constexpr const char* microphoneKey = "audio_mic_mix_level";
  static constexpr const char* systemKey = "audio_system_mix_level";
  static constexpr float defaultMicrophone = 1.0f;
  static constexpr float defaultSystem = 0.7f;

  float microphone = defaultMicrophone;
  float system = defaultSystem;

  // A missing key, a value of another type, a negative or non-finite number give the default; a
  // stored 0 is a real 0 (the source is left out of the mix). No upper limit: mixed samples are
  // clamped instead.
  static MixLevels fromPreferences(const Preferences& preferences);
  static float level(std::optional<double> stored, float fallback);
};

}  // namespace murmelvane::platform
