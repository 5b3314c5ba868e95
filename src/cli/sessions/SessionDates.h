// The dates the tool sorts sessions by: the stored recording time, else the time in the session's
// path, else the audio file's modification time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Dates.h"

namespace murmelvane::cli {

struct SessionDates {
  // Metadata "recordedAt", else the path's date, else the audio file's modification time, else
  // the distant past. Unreadable metadata falls through to the path.
  static platform::TimePoint sessionSortDate(const std::filesystem::path& folder,
                                             const std::string& relativePath);
  // An ISO 8601 date-time without fractional seconds, or "yyyy-MM-dd'T'HH:mm:ssXXXXX".
  static std::optional<platform::TimePoint> parseDate(const std::string& text);
  // ".../YYYY/MM/DD/HH-mm[-ss][ rest]" in the current time zone.
  static std::optional<platform::TimePoint> parseDateFromSessionPath(const std::string& relativePath);
  static platform::TimePoint distantPast();
};

}  // namespace murmelvane::cli
