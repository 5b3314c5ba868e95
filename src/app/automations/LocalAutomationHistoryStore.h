// The run history of the after-recap scripts: the application-wide automation-runs.json (newest
// first, every field) and each session's "automationRuns" in its metadata.json (oldest first, no
// paths or output). Main thread only; no operation throws or reports to its caller.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/automations/LocalAutomationRunRecord.h"

namespace murmelvane::app {

struct LocalAutomationHistoryStore {
  // <Application Support>/automation-runs.json.
  static std::filesystem::path historyFile();

  // Puts the record first and keeps the first `keepingNewest` entries. Entries that do not decode
  // are kept as they are (they count towards the cap), so one bad record never costs the others;
  // a file that exists but is not a readable JSON object with a "runs" list is left alone and the
  // record is not stored.
  static void append(const LocalAutomationRunRecord& record, std::size_t keepingNewest);
  // Appends the record's metadata entry to the session's "automationRuns" (a value that is not a
  // list of objects is replaced) and keeps the last `keepingLast`, under the session's lock. A
  // metadata file that exists but cannot be read as an object is left untouched.
  static void appendToSessionMetadata(const LocalAutomationRunRecord& record,
                                      const std::filesystem::path& sessionFolder, std::size_t keepingLast);
  // The readable runs, latest start first (stable), at most `limit`; records that do not decode are
  // skipped.
  static std::vector<LocalAutomationRunRecord> recentRuns(std::size_t limit);

  // SHA-256 of the path's bytes as given, 64 lower-case hex digits.
  static std::string scriptPathHash(std::string_view path);
  // Trimmed; nullopt when absent or blank; else its last `limit` user-perceived characters.
  static std::optional<std::string> tail(const std::optional<std::string>& text, std::size_t limit);
};

}  // namespace murmelvane::app
