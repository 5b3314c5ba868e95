// Atomic replacement of a file: write a temporary sibling, fsync, rename over the target, fsync
// the folder. Readers see the old or the new content, never a mix.
#pragma once

#include <filesystem>
#include <string_view>

namespace murmelvane::platform {

struct AtomicFile {
  // Throws murmelvane::Error (domain "AtomicFile") on failure; the old file is then untouched.
  static void write(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0644);
  // Reads a whole file; throws murmelvane::Error when it cannot.
  static std::string read(const std::filesystem::path& path);
};

}  // namespace murmelvane::platform
