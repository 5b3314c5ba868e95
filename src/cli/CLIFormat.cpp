// Human forms of values in the tool's text output.
#include "cli/CLIFormat.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace murmelvane::cli {

std::string CLIFormat::duration(double seconds) {
  std::int64_t total = 0;
  const double rounded = std::round(seconds);
  if (std::isnan(rounded) || rounded <= 0) {
    total = 0;
  } else if (rounded >= 9.0e18) {
    total = std::numeric_limits<std::int64_t>::max();
  } else {
    total = static_cast<std::int64_t>(rounded);
  }
  if (total >= 3600) {
    return std::to_string(total / 3600) + "h " + std::to_string((total % 3600) / 60) + "m";
  }
  if (total >= 60) {
    return std::to_string(total / 60) + "m " + std::to_string(total % 60) + "s";
  }
  return std::to_string(total) + "s";
}

}  // namespace murmelvane::cli
