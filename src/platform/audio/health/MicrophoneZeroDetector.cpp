// The digital-silence detector of the microphone.
#include "platform/audio/health/MicrophoneZeroDetector.h"

#include "platform/audio/health/Seconds.h"

namespace murmelvane::platform {

void MicrophoneZeroDetector::observe(bool allZeros, bool muted, TimePoint date) {
  lastBufferAt = date;
  if (!allZeros) {
    lastNonZeroAt = date;
    zerosSince.reset();
  } else if (muted) {
    zerosSince.reset();
  } else if (!zerosSince) {
    zerosSince = date;
  }
}

bool MicrophoneZeroDetector::isDeliveringOnlyZeros(TimePoint date) const {
  if (!zerosSince || !lastBufferAt) return false;
  return secondsBetween(date, *lastBufferAt) < maximumBufferAge &&
         secondsBetween(date, *zerosSince) >= alarmAfter;
}

}  // namespace murmelvane::platform
