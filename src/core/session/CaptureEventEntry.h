// The capture-event log of a session folder, `capture-events.jsonl`: one JSON object a line for
// each thing that happened to the capture (alarms raised, cleared and acknowledged, the recording
// started, paused, stopped or discarded, a crash cut, a repaired header, processing milestones).
// Append-only; every line is on stable storage when the append returns.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/SessionFileNames.h"
#include "platform/Dates.h"
#include "platform/Error.h"

namespace murmelvane {

class CaptureEventLogError : public Error {
 public:
  static constexpr const char* errorDomain = "CaptureEventLog";
  // invalidValue: the entry cannot be written as a line; otherwise the code is the errno.
  static constexpr int invalidValue = -1;
  CaptureEventLogError(int code, std::string description)
      : Error(errorDomain, code, std::move(description)) {}
};

struct CaptureEventEntry {
  static constexpr const char* fileName = SessionFileNames::captureEvents;

  platform::TimePoint date;
  std::string kind;
  std::optional<std::string> code;      // an alarm code's stored name
  std::optional<std::string> severity;  // "warning" or "critical"
  std::optional<std::string> origin;    // "capture", "legacy" or "app"
  std::optional<std::string> detail;    // an empty text is a present value
  std::map<std::string, std::string> fields;

  // Keys of `fields` that never reach the file, since the entry's own values carry them.
  static const std::set<std::string, std::less<>>& reservedKeys();

  // The line (compact JSON, sorted keys, every value a string, "/" written "\/") and its line
  // feed; nullopt when the entry cannot be serialised.
  std::optional<std::string> jsonLine() const;
  // One entry from one line; nullopt when the line is not an object with a string "kind" and an
  // ISO 8601 "date" (with or without fractional seconds).
  static std::optional<CaptureEventEntry> fromJsonLine(std::string_view line);

  // Appends the entry's line to the folder's log (created 0600, private like the rest of the meeting): one write of the whole line, then
  // fsync. Throws CaptureEventLogError; a short write leaves a torn line that readers skip.
  static void append(const CaptureEventEntry& entry, const std::filesystem::path& sessionFolder);
  // Every readable entry in file order. Each line is decoded alone, so a torn or damaged line (a
  // failed write, bytes that are not UTF-8) costs only itself. Never fails: a missing or unreadable
  // file gives an empty list.
  static std::vector<CaptureEventEntry> readAll(const std::filesystem::path& sessionFolder);

  bool operator==(const CaptureEventEntry&) const = default;
};

}  // namespace murmelvane
