// Small file-system steps shared by every writer of private files (logs, agent logs, atomic writes).
#pragma once

#include <filesystem>
#include <string_view>

namespace murmelvane::platform {

struct PrivateFiles {
  // Creates every missing folder of `folder` with mode 0700; existing folders keep their mode.
  // True when the folder exists afterwards.
  static bool createDirectories(const std::filesystem::path& folder);
  // Writes all bytes, retrying on interruption; false on an error (errno tells which).
  static bool writeAll(int fd, std::string_view data);
};

}  // namespace murmelvane::platform
