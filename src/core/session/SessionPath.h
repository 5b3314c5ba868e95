// Where a session folder lies: its path below the data directory, and the pieces of such a path
// (a recording folder's slug, then the date tree: year, month, day, session).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane {

struct SessionPath {
  enum class Links {
    kept,      // compared as written (made absolute and lexically normal)
    resolved,  // symbolic links resolved first: only a folder that really lies inside counts
  };

  // The folder's path below `dataDirectory`, its components joined with "/" ("" for the data
  // directory itself); nullopt when it lies outside. Components are compared whole, so "/data2/x"
  // is not below "/data".
  static std::optional<std::string> relative(const std::filesystem::path& folder,
                                             const std::filesystem::path& dataDirectory,
                                             Links links = Links::kept);

  // The path as a standardised file URL has it: lexically normal, without a trailing "/". This is
  // the key under which the coordinator tracks a session folder being processed or discarded.
  static std::string standardized(const std::filesystem::path& path);

  // Four ASCII digits: a year folder, the first level of a date tree.
  static bool isYear(std::string_view name);
  // The pieces between "/", empty ones dropped.
  static std::vector<std::string> pieces(std::string_view path);
};

}  // namespace murmelvane
