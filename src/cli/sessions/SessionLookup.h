// The tool's session lookup in the data directory: a session argument to a folder, the sessions of
// a folder or a date, "latest", and the recording folder a session belongs to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/session/RecordingCategory.h"

namespace murmelvane::cli {

// A session: its path relative to the data directory ("2026/03/18/10-14-43",
// "client-work/2026/03/18/10-14-43 - Weekly sync") and its folder.
struct SessionEntry {
  std::string path;
  std::filesystem::path url;
  bool operator==(const SessionEntry&) const = default;
};

// Stateless: every operation reads settings.json and walks the folders afresh, so a change made by
// the application is seen by the next call. A folder that cannot be listed contributes nothing; a
// damaged settings.json throws SettingsError.
struct SessionLookup {
  // An absolute path as given (not checked); else the path under the data directory when anything
  // exists there. "latest" is the caller's business (latestSession).
  static std::optional<std::filesystem::path> resolveSession(const std::string& argument);
  // The folder's path below the data directory; nullopt outside it and for the data directory itself.
  static std::optional<std::string> relativeSessionPath(const std::filesystem::path& folder);
  // The newest session by sort date; on equal dates the one listed first by allSessions. Reads the
  // newest date folders only: a session's sort date is taken to lie within two days of its date folder
  // (its recording time names the folder), so a folder that cannot reach the best date is not opened.
  static std::optional<SessionEntry> latestSession(const std::optional<std::string>& category = std::nullopt);
  // The same choice over a given list, reading every session's sort date.
  static std::optional<SessionEntry> latestSessionOf(const std::vector<SessionEntry>& sessions);
  // Newest first by name within each root; the main folder's root first.
  static std::vector<SessionEntry> allSessions(const std::optional<std::string>& category = std::nullopt);
  // "2026", "2026-03", "2026/03/18", "client-work/2026-03-18", "legacy/2026/03"; oldest first.
  static std::vector<SessionEntry> sessionsForDate(const std::string& datePath,
                                                   const std::optional<std::string>& category = std::nullopt);
  // Trimmed of white space, then of "/" at both ends; "2026-03" and "2026-03-18" written with
  // slashes. A folder in front or unpadded digits leave the text as it is.
  static std::string normalizedDatePath(const std::string& argument);
  // The main folder for a path that starts with a year, else the folder named by its first piece.
  static std::optional<RecordingCategory> categoryForSessionPath(const std::string& relativePath);
  static bool sessionPathMatchesCategory(const std::string& relativePath, const std::string& category);
  static bool hasSessionAudio(const std::filesystem::path& folder);
  static std::string todayDatePath();

  // Internal steps, public so that their rules can be tested one by one.
  struct SearchRoot {
    std::string prefix;
    std::filesystem::path url;
  };
  static std::vector<SearchRoot> sessionSearchRoots(const std::optional<std::string>& category);
  static std::vector<std::string> allCategorySlugs();
  static bool directoryContainsYearChild(const std::filesystem::path& folder);
  static std::vector<SessionEntry> sessionsInDateTree(const std::filesystem::path& root,
                                                      const std::string& prefix);
  static std::vector<std::string> directoryNames(const std::filesystem::path& folder);
  struct DateRoot {
    std::string datePath;
    std::string prefix;
    std::filesystem::path url;
  };
  static std::optional<DateRoot> explicitCategoryDateRoot(const std::string& argument);
  static std::vector<SessionEntry> sessionsForDatePath(const std::string& datePath,
                                                       const std::filesystem::path& root,
                                                       const std::string& prefix);
  static std::vector<SessionEntry> sessionsForMonth(const std::string& year, const std::string& month,
                                                    const std::filesystem::path& root,
                                                    const std::string& prefix);
  static std::vector<SessionEntry> sortedSessions(std::vector<SessionEntry> sessions);
};

}  // namespace murmelvane::cli
