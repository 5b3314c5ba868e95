// The diagnostics log: structured events appended as JSON lines to diagnostics.jsonl in the log
// folder (rotated to diagnostics.prev.jsonl), one observer, and the redacted diagnostics export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

// One event as recorded: the normalised category, event and level, the sanitised fields.
struct DiagnosticsEntry {
  std::string ts;  // ISO 8601, UTC, milliseconds, "Z"
  std::string cat;
  std::string event;
  std::string level;  // debug, info, warn or error
  std::optional<std::string> appVersion;
  std::map<std::string, std::string> fields;

  // The object of one log line; appVersion is left out when absent.
  platform::Json json() const;
  bool operator==(const DiagnosticsEntry&) const = default;
};

// Threading: every member may be called from any thread. log() never blocks on the disk and never
// throws: the file work runs on the logger's own serial queue, in submission order. The observer
// runs on the thread that logged, outside the observer lock.
class AppDiagnosticsLogger {
 public:
  using Fields = std::map<std::string, std::string>;
  using Observer = std::function<void(const DiagnosticsEntry&)>;

  static constexpr std::int64_t defaultMaxFileBytes = 2'097'152;
  static constexpr std::int64_t minimumMaxFileBytes = 1024;
  static constexpr const char* currentFileName = "diagnostics.jsonl";
  static constexpr const char* previousFileName = "diagnostics.prev.jsonl";
  static constexpr const char* updatesLogFileName = "updates.log";
  static constexpr const char* disableFileVariable = "MURMELVANE_DISABLE_DIAGNOSTICS_FILE";
  static constexpr const char* queueName = "murmelvane.diagnostics.logger";

  // Touches nothing on disk; maxFileBytes below 1024 counts as 1024.
  AppDiagnosticsLogger(std::filesystem::path logsDirectory, std::int64_t maxFileBytes);
  // Writes what was logged before, then returns.
  ~AppDiagnosticsLogger();
  AppDiagnosticsLogger(const AppDiagnosticsLogger&) = delete;
  AppDiagnosticsLogger& operator=(const AppDiagnosticsLogger&) = delete;

  // Builds the entry and hands it to the observer before returning; the line is written later.
  void log(std::string_view category, std::string_view event, std::string_view level,
           const Fields& fields = {}, const std::optional<std::string>& appVersion = currentAppVersion());

  // The version of this build ("1.15.0"); nullopt only when the build has none.
  static std::optional<std::string> currentAppVersion();

  // Keys cut to 64 characters (an empty key drops its pair; of keys equal after the cut the first
  // in key order wins); values redacted (platform::Log::redact), then made single-line (line feeds
  // and carriage returns become spaces, then trimmed) and cut to 240 characters. Characters are
  // user-perceived characters.
  static Fields sanitizedFields(const Fields& fields);
  // Trimmed, lower-cased, spaces made "_", cut to 64 characters; "general" / "event" when empty.
  static std::string normalizedCategory(std::string_view category);
  static std::string normalizedEvent(std::string_view event);
  // Lower-cased, not trimmed: debug, info, error stay; warn and warning give warn; else info.
  static std::string normalizedLevel(std::string_view level);

  // Replaces any earlier observer (an empty function removes it).
  void setEventObserver(Observer observer);

  // Returns once every write submitted before the call is done.
  void waitForPendingWrites();

  const std::filesystem::path& logsDirectory() const { return logsDirectory_; }
  std::int64_t maxFileBytes() const { return maxFileBytes_; }

  // MARK: Export

  class ExportError : public Error {
   public:
    static constexpr const char* errorDomain = "AppDiagnosticsLogger.ExportError";
    enum Code { archiveCreationFailed = 1 };
    // "Could not create diagnostics archive (exit <status>): <output>".
    ExportError(int status, std::string output);
    int status() const { return status_; }
    const std::string& output() const { return output_; }

   private:
    int status_;
    std::string output_;
  };

  // Packs the logs (redacted), system-info.json and, when the sessions root exists,
  // recent-sessions.json into a zip archive at `destination` (mode 0600), replacing what is there.
  // Blocks until the archive is written; never call it on the main thread. Throws
  // murmelvane::Error (the file system's own errors, ExportError when the archive cannot be made).
  void exportDiagnostics(const std::filesystem::path& destination,
                         const std::optional<std::filesystem::path>& sessionsRoot, const Fields& summary,
                         int recentSessionLimit);

  // The machine and build: appVersion, arch, distribution, kernelRelease, kernelVersion,
  // physicalMemoryGB, processorCount (all text).
  static Fields systemInfo();
  // The most recent session folders under the sessions root (dated folders of the root and of
  // each recording folder; discarded sessions left out), newest first, at most max(limit, 1).
  static std::vector<std::filesystem::path> recentSessionFolders(const std::filesystem::path& root,
                                                                 int limit);
  // One health summary per recent session, without any meeting text.
  static platform::Json recentSessionSummaries(const std::filesystem::path& root, int limit);
  // The summary of one session folder; `index` starts at 1.
  static platform::Json sessionSummary(const std::filesystem::path& folder, int index);

 private:
  void write(const DiagnosticsEntry& entry);
  bool ensureFolder();

  const std::filesystem::path logsDirectory_;
  const std::int64_t maxFileBytes_;
  std::mutex observerLock_;
  Observer eventObserver_;
  bool folderMadePrivate_ = false;  // touched only on queue_
  // Last, so that it is destroyed first: queued writes still find every other member.
  platform::SerialQueue queue_;
};

// Sorts by last path component, descending, by plain byte comparison.
void sortFoldersByNameDescending(std::vector<std::filesystem::path>& folders);
// Sorts by modification time, newest first; a folder whose time cannot be read counts as the
// distant past. Folders with equal times keep their order.
void sortFoldersByModificationDateDescending(std::vector<std::filesystem::path>& folders);

}  // namespace murmelvane::app
