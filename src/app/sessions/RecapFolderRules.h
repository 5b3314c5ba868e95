// The small rules the Recaps library applies to the data directory: which folders hold session
// date trees, how a folder is listed, a session's path relative to the data directory and its
// folder key, the session files it takes (core's one lookup) and the titles read back from titled
// folder and file names. Functions without state; any thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sessions/RecapSession.h"
#include "core/session/SessionFileKind.h"

namespace murmelvane::app {

struct RecapFolderRules {
  // The folder key of the main folder's sessions (those under year folders of the data directory).
  static constexpr std::string_view mainFolderName = "Recordings";

  // Exactly four characters, each a numeric character.
  static bool isYearFolderName(std::string_view name);
  // Exactly two characters, each a numeric character (the month and day levels).
  static bool isTwoDigitName(std::string_view name);
  // The folder's non-hidden subfolders in listing order; an entry whose kind cannot be read is
  // left out; empty when the folder cannot be listed.
  static std::vector<std::filesystem::path> subdirectories(const std::filesystem::path& folder);
  // The data directory itself, then each of its subfolders whose name is not a year.
  static std::vector<std::filesystem::path> libraryRoots(const std::filesystem::path& dataDirectory);
  // The folder's path relative to the data directory, compared component by component (so
  // "/data2/…" does not lie in "/data"); absent for the data directory itself; the folder's whole
  // standardised path when it lies elsewhere.
  static std::optional<std::string> folderHint(const std::filesystem::path& folder,
                                               const std::filesystem::path& dataDirectory);
  // The folder key of a hint: its first component, or "Recordings" for none or a year.
  static std::string folderName(const std::optional<std::string>& folderHint);
  // Sessions grouped by folder key, each list in input order.
  static std::map<std::string, std::vector<RecapSession>> sessionsByFolder(const std::vector<RecapSession>& sessions);

  // The best file of the kind in the folder (hidden entries count), by core's lookup and ranks.
  static std::optional<std::filesystem::path> findFile(SessionFileKind kind, const std::filesystem::path& folder);

  // "HH-mm - Title" gives the title; absent otherwise.
  static std::optional<std::string> folderTitle(const std::filesystem::path& folder);
  // "yyyy-MM-dd_HH-mm_slug.recap.md" gives "Slug" capitalised word by word; the bare recap or
  // summary names give nothing.
  static std::optional<std::string> fileTitle(const std::optional<std::filesystem::path>& file);

  // The path with "." and ".." resolved and made absolute, without a trailing "/".
  static std::filesystem::path standardized(const std::filesystem::path& path);
};

}  // namespace murmelvane::app
