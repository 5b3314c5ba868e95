// Runs of all-zero microphone buffers: digital silence from a microphone that still delivers.
#pragma once

#include <optional>

#include "platform/Dates.h"

namespace murmelvane::platform {

struct MicrophoneZeroDetector {
  double alarmAfter = 5;        // seconds of unbroken zeros before the verdict
  double maximumBufferAge = 2;  // the last buffer must be younger than this
  std::optional<TimePoint> zerosSince;
  std::optional<TimePoint> lastBufferAt;
  std::optional<TimePoint> lastNonZeroAt;

  // For every microphone buffer: `allZeros` when each sample is exactly zero, `muted` when the
  // recorder's own mute is on (a muted microphone is expected to be silent).
  void observe(bool allZeros, bool muted, TimePoint date);
  // Only zeros for at least `alarmAfter` while buffers still arrive. A microphone that stopped
  // delivering altogether is not digital silence (the stall rules cover it).
  bool isDeliveringOnlyZeros(TimePoint date) const;
};

}  // namespace murmelvane::platform
