// When pending system audio is written without microphone audio to mix it into.
#pragma once

namespace murmelvane::platform {

struct SystemAudioDrainPolicy {
  double microphoneStaleAfter = 0.6;   // microphone idle this long: pending audio goes alone
  double minimumPendingSeconds = 0.5;  // below this much pending, nothing goes alone
  double maximumPendingSeconds = 1.0;  // at this much pending it goes regardless of the microphone

  bool shouldDrain(double pendingSeconds, double microphoneIdleSeconds) const {
    if (pendingSeconds >= maximumPendingSeconds) return true;
    if (pendingSeconds < minimumPendingSeconds) return false;
    return microphoneIdleSeconds >= microphoneStaleAfter;
  }
};

}  // namespace murmelvane::platform
