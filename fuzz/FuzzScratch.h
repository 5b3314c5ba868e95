// The private folder fuzz entries read and write in: a throwaway home that HOME and the XDG
// folders point at, so no input can reach a developer's own settings, sessions or keyring data.
#pragma once

#include <filesystem>
#include <string_view>

#include "fuzz/FuzzTarget.h"

namespace murmelvane::fuzz {

struct FuzzScratch {
  // Creates the scratch home once per process, points HOME and XDG_* at it and removes it at exit.
  static const std::filesystem::path& home();
  // An empty folder of that name inside the scratch home (emptied again at every call).
  static std::filesystem::path freshFolder(std::string_view name);
  // Writes `data` to `path` (creating its folders), replacing what was there.
  static void write(const std::filesystem::path& path, Bytes data);
  static void write(const std::filesystem::path& path, std::string_view text);
};

// The bytes as text, unchanged (they need not be UTF-8).
inline std::string_view text(Bytes data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace murmelvane::fuzz
