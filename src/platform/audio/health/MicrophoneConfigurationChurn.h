// Recent configuration changes of the microphone, and whether they make it look unstable.
#pragma once

#include <vector>

#include "platform/Dates.h"

namespace murmelvane::platform {

struct MicrophoneConfigurationChurn {
  double window = 30;              // seconds a change counts
  int unstableAfterChanges = 3;    // recent changes that make the microphone suspect
  double minimumSpan = 12;         // seconds between the first and the last recent change
  std::vector<TimePoint> changes;  // oldest first

  // Appends the date, drops what lies outside the window, and answers isUnstable at the date.
  bool record(TimePoint date);
  // Removes every change more than `window` seconds before the date.
  void prune(TimePoint date);
  // At least `unstableAfterChanges` changes within the window before the date, the last at least
  // `minimumSpan` after the first: a burst of changes within a few seconds does not count.
  bool isUnstable(TimePoint date) const;
  void reset() { changes.clear(); }
};

}  // namespace murmelvane::platform
