// The small routines of the recording commands: reading a time limit, the clock text and the
// level bar of the status line, one JSON event line on standard error, and the session's
// error.txt after a failed recording.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/HeldFolder.h"
#include "platform/Json.h"

namespace murmelvane::cli {

struct RecordingTerminal {
  // "30s", "60m", "2h", "1.5h" or a bare number of minutes, case and surrounding spaces ignored;
  // nullopt for anything else (also for a value that is not finite or does not fit the clock).
  static std::optional<double> parseDuration(std::string_view text);
  // "m:ss" under an hour, "h:mm:ss" from an hour on (seconds truncated; negative counts as 0).
  static std::string formatTime(double seconds);
  // 20 cells, one per 0.02 of level: green filled cells, dim empty ones.
  static std::string makeLevel(float level);
  // One compact JSON line with sorted keys on standard error, written at once; never throws.
  static void emitJSONLog(const platform::Json& event);
  // error.txt in the session folder describing the failure and the audio file; never throws.
  static void saveRecordingError(const Error& error, const std::filesystem::path& sessionFolder,
                                 const std::filesystem::path& audioFile);
  // The same into the folder the recording holds, whatever its path names by now (a disk that was
  // unmounted lazily still takes it); never throws.
  static void saveRecordingError(const Error& error, const platform::HeldFolder& sessionFolder,
                                 const std::filesystem::path& audioFile);
};

}  // namespace murmelvane::cli
