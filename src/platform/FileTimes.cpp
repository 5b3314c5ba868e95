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

std::optional<TimePoint> FileTimes::modificationDate(const std::filesystem::path& path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  // Whole seconds first: a time stamp far from now overflows a nanosecond count, and such a file
  // has no usable time.
  const auto whole = std::chrono::floor<std::chrono::seconds>(written);
  const auto start = Dates::fromSecondsSince1970(
      static_cast<double>(std::chrono::file_clock::to_sys(whole).time_since_epoch().count()));
  if (!start) return std::nullopt;
  return *start + std::chrono::duration_cast<TimePoint::duration>(written - whole);
}

}  // namespace murmelvane::platform
