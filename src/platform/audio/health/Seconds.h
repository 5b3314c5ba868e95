// Seconds between dates and dates moved by seconds, as the capture-health rules measure time.
#pragma once

#include <chrono>

#include "platform/Dates.h"

namespace murmelvane::platform {

// later - earlier in seconds (negative when `later` is earlier).
inline double secondsBetween(TimePoint later, TimePoint earlier) {
  return std::chrono::duration<double>(later - earlier).count();
}

inline TimePoint addingSeconds(TimePoint date, double seconds) {
  return date + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace murmelvane::platform
