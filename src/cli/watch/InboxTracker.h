// The inbox watcher's memory between two scans, and the rule that decides when a dropped file has
// finished arriving.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace murmelvane::cli {

struct InboxTracker {
  struct Seen {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    bool operator==(const Seen&) const = default;
  };

  // How old a file's last change must be before it counts as ready; 0 takes every file at once.
  double settleSeconds = 5;
  // What the previous scan saw, by full path.
  std::map<std::string, Seen> lastScan;
  // Files that could not be moved out of the inbox after they failed, as they were then: they are
  // not taken again until they change, so a stuck file is not re-imported on every scan.
  std::map<std::string, Seen> setAside;

  // The ready entries of the inbox, in name order (byte order, so capitals come first): regular,
  // non-empty, not hidden files (links are not followed) whose lower-cased extension is in
  // `extensions`. With settleSeconds above 0 a file is ready when the previous scan saw it with the
  // same size and modification time and its last change is at least settleSeconds old; with 0,
  // when its modification time is not in the future. Replaces lastScan; a listing that fails
  // returns nothing and keeps it.
  std::vector<std::filesystem::path> readyFiles(const std::filesystem::path& inbox,
                                                const std::set<std::string>& extensions,
                                                std::filesystem::file_time_type now);

  // Remembers a file that stays in the inbox after its processing failed (as it is now).
  void keepAside(const std::filesystem::path& file);
};

}  // namespace murmelvane::cli
