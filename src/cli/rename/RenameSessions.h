// What the rename command reads and writes of the sessions: which sessions a run covers, the text
// a title is made from (with the meeting's calendar lines), the time prefix of a new folder name,
// and the file-naming time it records in metadata.json.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/rename/RenameOptions.h"
#include "cli/sessions/SessionLookup.h"
#include "core/session/SessionLock.h"
#include "platform/Error.h"

namespace murmelvane::cli {

// metadata.json exists but cannot be read as a JSON object: it is reported and left untouched.
class RenameError : public Error {
 public:
  static constexpr const char* domainName = "RenameCommand";
  enum Code { unreadableMetadata = 1 };
  RenameError(Code code, std::string description);
};

struct RenameContent {
  std::string source;  // "summary" or "transcript"
  // What the agents read: the attendees' e-mail domains and the calendar title in front of the text.
  std::string prompt;
  // The meeting's own text, with the calendar title in front: what the fallback title is taken from.
  std::string meeting;
};

struct RenameSessions {
  RenameSessions() = delete;

  // Every session folder under the data directory with a metadata file, unless it is already
  // named (without --force or --files-only) or outside the --category filter.
  static std::vector<SessionEntry> allSessions(const RenameOptions& options);
  // The recap, else the transcript, with the meeting context's lines; nullopt when neither reads.
  static std::optional<RenameContent> content(const std::filesystem::path& folder);
  // "HH-mm" from the folder name when it starts with a digit, else from the metadata's recordedAt.
  static std::string timePrefix(const std::string& folderName, const std::filesystem::path& folder);
  static bool isNamed(const std::string& folderName);
  // Records the file-naming time (and the known total, the time stamp and zone) under the
  // session's lock, which the rename holds. Throws RenameError for a metadata file that is not a
  // readable object, and the write's error.
  static void updateFileNamingTiming(const SessionLock& lock, double elapsedSeconds);
};

}  // namespace murmelvane::cli
