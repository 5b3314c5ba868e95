// A file's creation ("birth") time, where the file system records one, and its modification time.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/Dates.h"

namespace murmelvane::platform {

struct FileTimes {
  FileTimes() = delete;
  // The statx birth time; nullopt when the file is missing or the file system keeps none.
  static std::optional<TimePoint> creationDate(const std::filesystem::path& path);
  // The content-modification time (of a folder: when an entry was last added, removed or renamed);
  // nullopt when it cannot be read or lies outside the dates the programs handle.
  static std::optional<TimePoint> modificationDate(const std::filesystem::path& path);
};

}  // namespace murmelvane::platform
