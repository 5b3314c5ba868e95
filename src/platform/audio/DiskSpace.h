// Free space for recordings: the bytes an unprivileged writer may still use on a folder's volume.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace murmelvane::platform {

struct DiskSpace {
  // statvfs's available blocks times the fragment size; nullopt when it cannot be read.
  static std::optional<std::int64_t> availableBytes(const std::filesystem::path& folder);
};

}  // namespace murmelvane::platform
