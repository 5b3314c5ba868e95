// Who writes a recording: the process id with its start time from /proc and the boot it belongs
// to, so that a reader of `.recording-health.json` can tell a live writer (the application's or
// the tool's recorder) from one that died, even after the process id was reused or the computer
// restarted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Json.h"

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

  // The writer still runs: same boot, a process with that id, started at the same tick.
  bool isAlive() const;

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
