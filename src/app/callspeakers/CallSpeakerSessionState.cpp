// The recording time and dominant platform of a tracked recording.
#include "app/callspeakers/CallSpeakerSessionState.h"

#include <algorithm>
#include <chrono>

namespace murmelvane::app {

double CallSpeakerSessionState::elapsed(platform::TimePoint now) const {
  double total = accumulatedElapsed;
  if (!isPaused && segmentStartedAt)
    total += std::max(0.0, std::chrono::duration<double>(now - *segmentStartedAt).count());
  return total;
}

std::optional<CallPlatform> CallSpeakerSessionState::dominantPlatform() const {
  std::optional<CallPlatform> platform;
  std::int64_t best = 0;
  for (const auto& [candidate, count] : platformCounts) {
    if (count > best) {
      best = count;
      platform = candidate;
    }
  }
  return platform;
}

}  // namespace murmelvane::app
