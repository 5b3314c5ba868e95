// The Recaps library's scan of the data directory: the date-tree walk of each root, the candidate
// cut by the dates in the paths, and one session per candidate from its files and metadata.
// Pure functions of the file system, read-only; they run on the library's worker.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/sessions/RecapSession.h"
#include "platform/Dates.h"

namespace murmelvane::app {

struct RecapLibraryScan {
  static constexpr std::size_t sessionLimit = 120;

  // At most `limit` sessions, newest first (equal dates by title, case-insensitively).
  static std::vector<RecapSession> scanSessions(const std::filesystem::path& dataDirectory,
                                                std::size_t limit = sessionLimit);
  // The candidate folders of every root, newest by their path dates, cut at `limit`.
  static std::vector<std::filesystem::path> candidateFolders(const std::filesystem::path& dataDirectory,
                                                             std::size_t limit);
  // The newest session folders of one root's year/month/day tree, at most `limit`.
  static std::vector<std::filesystem::path> sessionFolders(const std::filesystem::path& root, std::size_t limit);
  static bool isNewerCandidate(const std::filesystem::path& first, const std::filesystem::path& second);
  static std::optional<RecapSession> makeSession(const std::filesystem::path& folder,
                                                 const std::filesystem::path& dataDirectory);
  // The path's date, else the latest modification date of the folder and the files, else the
  // distant past.
  static platform::TimePoint fallbackRecordedAt(const std::filesystem::path& folder,
                                                const std::vector<std::filesystem::path>& files);
  static platform::TimePoint distantPast() { return platform::TimePoint::min(); }

  // The folders whose changes can change the list: every root with its year folders, the newest
  // year's months, the newest month's days and the newest day's sessions of each root (where a new
  // recording appears), and the listed sessions' own folders (a recap or transcript written later, a
  // rename). When the data directory is missing, the folder it would appear in. At most
  // `watchLimit`, the roots first.
  static constexpr std::size_t watchLimit = 400;
  static std::vector<std::filesystem::path> watchedFolders(const std::filesystem::path& dataDirectory,
                                                           const std::vector<std::filesystem::path>& sessionFolders);
  // Whether an entry that changed in a watched folder can change the list: a folder, a recap, a
  // transcript, the metadata or the discard marker (not the recording's own files, which change all
  // along a recording).
  static bool changeMatters(const std::string& name, bool isFolder);
};

}  // namespace murmelvane::app
