// Recent microphone deliveries: one entry per buffer written into the recording, with its duration.
#pragma once

#include <deque>

#include "platform/Dates.h"

namespace murmelvane::platform {

struct MicrophoneDeliveryLedger {
  struct Entry {
    TimePoint at;
    double seconds = 0;
  };

  double retention = 60;      // seconds an entry is kept at least
  std::deque<Entry> entries;  // oldest first

  // Appends; when the oldest entry is more than twice the retention old, everything older than the
  // retention goes at once (so the common call is a plain append).
  void record(TimePoint at, double seconds);
  // Seconds recorded after `after` (exclusive) up to `through` (inclusive).
  double deliveredSeconds(TimePoint after, TimePoint through) const;
};

}  // namespace murmelvane::platform
