// Lengths of time and file sizes as people read them.
#include "platform/Measures.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace murmelvane::platform {

std::string Measures::duration(double seconds) {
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

std::string Measures::fileSize(double megabytes) {
  if (!(megabytes > 0)) return "0 kB";
  const double kilobytes = std::ceil(megabytes * 1024);
  if (kilobytes < 1024) return std::to_string(static_cast<long long>(kilobytes)) + " kB";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f MB", megabytes);
  return text;
}

std::string Measures::fileSizeOfBytes(std::uint64_t bytes) {
  return fileSize(static_cast<double>(bytes) / 1'048'576.0);
}

}  // namespace murmelvane::platform
