// The delay before each retry: a list for the first attempts, then one maximum for every later one.
#pragma once

#include <vector>

namespace murmelvane::platform {

struct RetryBackoff {
  std::vector<double> delays;  // seconds before the 1st, 2nd, ... retry
  double maximumDelay = 0;     // seconds for every retry beyond the list

  // 0 below attempt 1, the n-th delay for attempts 1 to the list's length, else the maximum.
  double delay(int attempt) const {
    if (attempt < 1) return 0;
    if (static_cast<std::size_t>(attempt) <= delays.size())
      return delays[static_cast<std::size_t>(attempt) - 1];
    return maximumDelay;
  }
};

}  // namespace murmelvane::platform
