// What leaves the machine in a diagnostics archive or a telemetry batch: the free-text event
// fields that may carry meeting text are reduced before either is built.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace murmelvane::app {

struct DiagnosticsRedaction {
  // A "reason" field keeps only its part before the first ":" ("error: Could not open …" gives
  // "error"), since what follows is an error description that may name files and folders.
  static std::string reducedReason(std::string_view reason);

  // The text with everything from its first file path on (a "/" or "~/" at the start of a word)
  // replaced by "[path]", and every e-mail address by "[address]": a session's folder carries its
  // meeting's title, an address names a person.
  static std::string withoutPathsOrAddresses(std::string_view text);

  // The value with every known secret (platform::Log::redact) replaced in every text and name, as
  // a log line is redacted: any field may hold a key.
  static platform::Json withoutSecrets(const platform::Json& value);

  // One line of diagnostics.jsonl as the redacted export carries it: the fields "explanation"
  // removed and "reason" reduced, every known secret (platform::Log::redact) replaced in every
  // text and name; the line re-encoded compact with sorted keys and a final line feed. A line
  // that is not a JSON object gives nullopt (it is left out).
  static std::optional<std::string> redactedLogLine(std::string_view line);
  // Every line of a log file through redactedLogLine; empty lines are skipped.
  static std::string redactedLog(std::string_view contents);
};

}  // namespace murmelvane::app
