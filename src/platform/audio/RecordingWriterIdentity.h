// Who writes a recording, and whether it still runs. The writer (the application's or the tool's
// recorder) holds an owner lock beside the session's `.recording-health.json` for as long as it
// writes the recording: that tells a live writer from one that died in whatever process-id
// namespace either runs. The health file also names the process (its id with its start time from
// /proc and the boot it belongs to), which is all that files of earlier versions, written without
// the lock, give to go by.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/OwnerLock.h"

namespace murmelvane::platform {

struct RecordingWriterIdentity {
  std::int64_t pid = 0;
  std::uint64_t startTicks = 0;  // field 22 of /proc/<pid>/stat: clock ticks after boot
  std::string bootID;            // /proc/sys/kernel/random/boot_id

  // The health file's keys.
  static constexpr const char* pidKey = "pid";
  static constexpr const char* startTicksKey = "processStartTicks";
  static constexpr const char* bootIDKey = "bootId";
  static constexpr const char* writerKey = "writer";  // applicationWriter or toolWriter
  static constexpr const char* applicationWriter = "application";
  static constexpr const char* toolWriter = "command-line";
  static constexpr const char* heartbeatKey = "heartbeatIntervalSeconds";

  static RecordingWriterIdentity current();
  // The start ticks of a running process; nullopt when none runs with that id.
  static std::optional<std::uint64_t> startTicksOf(std::int64_t pid);
  static std::string currentBootID();

  // The writer still runs: same boot, a process with that id, started at the same tick. Only
  // meaningful in the writer's own process-id namespace.
  bool isAlive() const;

  // The lock a recorder holds beside the session's health file ("<health file>.owner"), taken
  // before it puts anything of the recording in the folder and given up after its last write there;
  // nullopt when it cannot be made (readers then go by the health file alone).
  static std::optional<OwnerLock> holdWhileWriting(const std::filesystem::path& healthFile);

  enum class Writer {
    writing,  // it runs
    gone,     // it ended without letting go of its lock (killed, crashed), or the named process is gone
    unknown,  // nothing tells: no lock, and a health file that names no writer
  };
  // A health file without a lock beside it (an earlier version's) whose named writer is gone here
  // counts as gone only once it has not changed for this long: a writer of another process-id
  // namespace, which its id cannot tell, rewrites it every few seconds.
  static constexpr std::chrono::seconds unlockedQuietTime{60};
  // The writer of the recording whose health file is `healthFile` (read as `health`; nullopt when
  // it cannot be read): the lock beside it when there is one, else the writer the file names and
  // the file's age as just told. Never throws.
  static Writer writerOf(const std::filesystem::path& healthFile, const std::optional<Json>& health,
                         TimePoint now);

  // Adds pid, start ticks, boot id, writer and heartbeat interval to a health document.
  void addTo(Json& document, const std::string& writer, double heartbeatIntervalSeconds) const;
  // Reads them back; nullopt when the pid is missing or not a number (start ticks and boot id may be
  // absent in files of older writers).
  static std::optional<RecordingWriterIdentity> from(const Json& document);
  // Whether the document names the command-line tool as its writer (files that name none are the
  // application's: older ones did not say).
  static bool writtenByTool(const Json& document);
};

}  // namespace murmelvane::platform
