// Free space on a folder's volume.
#include "platform/audio/DiskSpace.h"

#include <sys/statvfs.h>

namespace murmelvane::platform {

std::optional<std::int64_t> DiskSpace::availableBytes(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

}  // namespace murmelvane::platform
