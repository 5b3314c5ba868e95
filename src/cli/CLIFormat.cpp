// Human forms of values in the tool's text output.
#include "cli/CLIFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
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

std::string CLIFormat::fileSize(double megabytes) {
  if (!(megabytes > 0)) return "0 kB";
  const double kilobytes = std::ceil(megabytes * 1024);
  if (kilobytes < 1024) return std::to_string(static_cast<long long>(kilobytes)) + " kB";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f MB", megabytes);
  return text;
}

std::string CLIFormat::characters(std::size_t count, bool unit) {
  if (count < 1000) return std::to_string(count) + " chars";
  return std::to_string(count / 1000) + (unit ? "K chars" : "K");
}

}  // namespace murmelvane::cli
