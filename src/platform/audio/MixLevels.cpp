// Mix levels from the preferences.
#include "platform/audio/MixLevels.h"

#include <cmath>

namespace murmelvane::platform {

float MixLevels::level(std::optional<double> stored, float fallback) {
  if (!stored || !std::isfinite(*stored) || *stored < 0) return fallback;
  return static_cast<float>(*stored);
}

MixLevels MixLevels::fromPreferences(const Preferences& preferences) {
  return MixLevels{level(preferences.doubleValue(microphoneKey), defaultMicrophone),
                   level(preferences.doubleValue(systemKey), defaultSystem)};
}

}  // namespace murmelvane::platform
