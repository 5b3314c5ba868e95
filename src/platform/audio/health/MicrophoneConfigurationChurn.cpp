// The configuration-churn record of the microphone.
#include "platform/audio/health/MicrophoneConfigurationChurn.h"

#include <algorithm>

#include "platform/audio/health/Seconds.h"

namespace murmelvane::platform {

bool MicrophoneConfigurationChurn::record(TimePoint date) {
  changes.push_back(date);
  prune(date);
  return isUnstable(date);
}

void MicrophoneConfigurationChurn::prune(TimePoint date) {
  std::erase_if(changes, [&](TimePoint change) { return secondsBetween(date, change) > window; });
}

bool MicrophoneConfigurationChurn::isUnstable(TimePoint date) const {
  std::vector<TimePoint> recent;
  for (const TimePoint change : changes) {
    if (secondsBetween(date, change) <= window) recent.push_back(change);
  }
  if (recent.empty() || static_cast<int>(recent.size()) < unstableAfterChanges) return false;
  return secondsBetween(recent.back(), recent.front()) >= minimumSpan;
}

}  // namespace murmelvane::platform
