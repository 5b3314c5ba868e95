// File birth times through statx.
#include "platform/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

namespace murmelvane::platform {

std::optional<TimePoint> FileTimes::creationDate(const std::filesystem::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME) == 0) {
    return std::nullopt;
  }
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(info.stx_btime.tv_sec) + std::chrono::nanoseconds(info.stx_btime.tv_nsec)));
}

}  // namespace murmelvane::platform
