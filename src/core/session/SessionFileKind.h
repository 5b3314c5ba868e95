// The files of a session folder that are found by kind, their names, the titled-copy match rule
// and ranking, and the renaming of a session's files after a title. Both programs use these rules.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/session/SessionFileNames.h"
#include "platform/Dates.h"
#include "platform/Error.h"

namespace murmelvane {

enum class SessionFileKind {
  summary,
  transcript,
  recapInput,
  liveTranscript,
  recordingHealth,
  warning,
  error,
  metadata,
  tags,
  recordingM4A,
  recordingWAV,
};

struct SessionFileKinds {
  // The application's kinds, in renaming order.
  static const std::vector<SessionFileKind>& app();
  // The tool's kinds: the same without the recap input.
  static const std::vector<SessionFileKind>& tool();

  static std::string baseFilename(SessionFileKind kind);
  static std::optional<std::string> legacyFilename(SessionFileKind kind);
  // The base name first, then the legacy name when there is one.
  static std::vector<std::string> acceptedFilenames(SessionFileKind kind);
  // Hidden kinds keep their base name when a session is titled.
  static bool keepsBaseNameWhenTitled(SessionFileKind kind);
};

// A rename of a session file that failed; codes are errno values.
class SessionFileNamingError : public Error {
 public:
  static constexpr const char* domainName = "SessionFileNaming";
  SessionFileNamingError(int code, std::string description)
      : Error(domainName, code, std::move(description)) {}
};

struct SessionFileNaming {
  // The name equals the base name, or ends with "." or " - " followed by it. Case matters.
  static bool matches(std::string_view filename, std::string_view baseName);
  static bool matches(std::string_view filename, SessionFileKind kind);
  // 0 titled copy of the base name (hidden kinds: any form of it), 1 the base name,
  // 2 titled copy of the legacy name, 3 the legacy name, 9 not of this kind.
  static int matchRank(std::string_view filename, SessionFileKind kind);
  static bool isPreferred(std::string_view first, std::string_view second, SessionFileKind kind);

  // Fold (en_US_POSIX), lower-case, "&" → " and ", runs outside a-z0-9 → "-", trim "-";
  // "meeting" when empty; cut to maxLength characters and trimmed again.
  static std::string slug(std::string_view title, std::size_t maxLength = 90);
  // "yyyy-MM-dd_HH-mm_<slug>" in the POSIX locale and the current zone.
  static std::string prefix(std::string_view title, platform::TimePoint recordedAt);
  // The prefix of a titled folder ".../YYYY/MM/DD/HH-mm-ss - Title", else nullopt.
  static std::optional<std::string> prefixForFolder(const std::filesystem::path& folder);
  // The prefix a title gives a folder whose path ends in YYYY/MM/DD/<HH-mm…>; nullopt when the
  // path has fewer than four components.
  static std::optional<std::string> prefixForFolder(const std::filesystem::path& folder, std::string_view title);

  // Renames the best file of each kind (in the order given) to "<stem>.<base name>" (hidden kinds:
  // the base name). A different item in the way goes to the Trash rather than being deleted; a
  // rename that differs only in letter case goes through a temporary name. Stops at the first
  // failure (SessionFileNamingError, or the Trash's error); files already renamed keep their new names.
  static void renameFilesToStem(const std::filesystem::path& folder, std::string_view stem,
                                const std::vector<SessionFileKind>& kinds);
  // The application's form: the stem from the title and recording time; returns the stem.
  static std::string renameFiles(const std::filesystem::path& folder, platform::TimePoint recordedAt,
                                 std::string_view title);
  // The tool's form: the stem from the folder's path (and the title when given); nullopt when the
  // folder's path gives none, and then nothing is renamed.
  static std::optional<std::string> renameFiles(const std::filesystem::path& folder,
                                                const std::optional<std::string>& title);
};

// The best file of the kind in the folder, or nullopt (also when the folder cannot be listed).
std::optional<std::filesystem::path> sessionFile(const std::filesystem::path& folder, SessionFileKind kind);
// The same among names already listed.
std::optional<std::string> sessionFileName(const std::vector<std::string>& names, SessionFileKind kind);
// Every file belonging to any of the kinds, in ascending name order.
std::vector<std::filesystem::path> sessionFiles(const std::filesystem::path& folder,
                                                const std::vector<SessionFileKind>& kinds);
// The existing file of the kind, else the name a new file must take in this folder: the base name,
// or "<folder prefix>.<base name>" in a titled folder (hidden kinds: always the base name).
std::filesystem::path preferredSessionFile(const std::filesystem::path& folder, SessionFileKind kind);

}  // namespace murmelvane
