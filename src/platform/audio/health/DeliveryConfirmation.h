// Proof that audio keeps flowing: delivery must stay fresh for a while before it counts.
#pragma once

#include <optional>

#include "platform/Dates.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::platform {

struct DeliveryConfirmation {
  double sustainFor = 3;  // seconds of unbroken fresh checks
  std::optional<TimePoint> freshSince;

  // Not fresh: the run ends (false). Fresh: the run starts or goes on; true once it has lasted
  // `sustainFor`, and on every later fresh update of the same run.
  bool update(bool isFresh, TimePoint date) {
    if (!isFresh) {
      freshSince.reset();
      return false;
    }
    if (!freshSince) freshSince = date;
    return secondsBetween(date, *freshSince) >= sustainFor;
  }
  void reset() { freshSince.reset(); }
};

}  // namespace murmelvane::platform
