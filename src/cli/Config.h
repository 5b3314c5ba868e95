// The tool's single entry to the state it shares with the application: settings.json, the data
// directory, the Application Support folder, shared boolean preferences, the recording folders,
// session lookup in the data directory and the session folder's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SessionFileKind.h"
#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane::cli {

// A recording folder: its slug is its folder name under the data directory and its identifier in
// arguments; the main folder has the empty slug and the name "Main Folder".
struct RecordingFolder {
  std::string slug;
  std::string name;
  bool operator==(const RecordingFolder&) const = default;
};

// A session: its path relative to the data directory ("2026/03/18/10-14-43",
// "client-work/2026/03/18/10-14-43 - Weekly sync") and its folder.
struct SessionEntry {
  std::string path;
  std::filesystem::path url;
  bool operator==(const SessionEntry&) const = default;
};

// Stateless: every operation reads settings.json and walks the folders afresh, so a change made by
// the application is seen by the next call. Nothing here throws or prints.
struct Config {
  static constexpr const char* mainFolderName = "Main Folder";

  // ---- Settings, data directory and folders ----
  static std::filesystem::path homeDirectory();
  static std::filesystem::path settingsFile();
  static std::filesystem::path applicationSupportDirectory();
  // The settings object; empty when the file is missing, unreadable, malformed or not an object.
  static platform::Json settings();
  // "dataDirectory" when it is a non-empty string (a leading "~" expanded), else
  // Documents/Murmelvane-App. Never creates the folder.
  static std::filesystem::path dataDirectory();
  // Copies <data directory>/<name> to `destination` when nothing is there yet; silent.
  static void migrateDataDirectoryFileIfNeeded(const std::string& name,
                                               const std::filesystem::path& destination);
  // The application's preferences domain, then the tool's, then a JSON boolean in settings.json.
  static bool boolSetting(const std::string& key, bool defaultValue);

  static std::string normalizedFolderSlug(std::string_view text);
  // Valid entries in settings order; a slug seen before, empty or "legacy" is dropped.
  static std::vector<RecordingFolder> configuredCategories();
  static std::string activeCategorySlug();
  static std::string categoryName(const std::string& slug);
  static std::string displayName(const std::string& slug);
  // Where a new recording goes; nullopt when the argument names no configured folder.
  static std::optional<std::string> recordingCategorySlug(const std::optional<std::string>& explicitFolder);

  // ---- Session lookup and enumeration ----
  // An absolute path as given (not checked); else the path under the data directory when anything
  // exists there. "latest" is the caller's business (latestSession).
  static std::optional<std::filesystem::path> resolveSession(const std::string& argument);
  static std::optional<std::string> relativeSessionPath(const std::filesystem::path& folder);
  static std::optional<SessionEntry> latestSession(const std::optional<std::string>& category = std::nullopt);
  // Newest first by name within each root; the main folder's root first.
  static std::vector<SessionEntry> allSessions(const std::optional<std::string>& category = std::nullopt);
  // "2026", "2026-03", "2026/03/18", "client-work/2026-03-18", "legacy/2026/03"; oldest first.
  static std::vector<SessionEntry> sessionsForDate(const std::string& datePath,
                                                   const std::optional<std::string>& category = std::nullopt);
  static std::optional<RecordingFolder> categoryForSessionPath(const std::string& relativePath);
  static bool sessionPathMatchesCategory(const std::string& relativePath, const std::string& category);
  static bool hasSessionAudio(const std::filesystem::path& folder);
  static std::string todayDatePath();

  // The date a session sorts by: metadata "recordedAt", else the path's date, else the audio
  // file's modification time, else the distant past.
  static platform::TimePoint sessionSortDate(const std::filesystem::path& folder,
                                             const std::string& relativePath);
  // An ISO 8601 date-time without fractional seconds, or "yyyy-MM-dd'T'HH:mm:ssXXXXX".
  static std::optional<platform::TimePoint> parseDate(const std::string& text);
  // ".../YYYY/MM/DD/HH-mm[-ss][ rest]" in the current time zone.
  static std::optional<platform::TimePoint> parseDateFromSessionPath(const std::string& relativePath);
  static platform::TimePoint distantPast();

  // ---- Session files ----
  static std::optional<std::filesystem::path> sessionFile(const std::filesystem::path& folder,
                                                          SessionFileKind kind);
  static std::filesystem::path preferredSessionFile(const std::filesystem::path& folder,
                                                    SessionFileKind kind);
  // The tool's kinds in renaming order (the application's without the recap input).
  static const std::vector<SessionFileKind>& sessionFileKinds();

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
