// Dates over ICU: date patterns in ICU's letters ("yyyy-MM-dd'T'HH:mm:ssXXXXX"), ISO 8601 with and
// without fractional seconds, the 2001 reference epoch and civil fields.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace murmelvane::platform {

using TimePoint = std::chrono::system_clock::time_point;

struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int millisecond = 0;
  int weekday = 0;  // 1 = Sunday … 7 = Saturday, as ICU and the Gregorian calendar count
};

struct Dates {
  // Seconds from 1970 to 2001-01-01T00:00:00Z.
  static constexpr long long referenceEpochOffset = 978307200;

  // The instants a date read from text or a number may denote: 1920-01-01T00:00:00Z up to
  // 2199-12-31T23:59:59Z. A TimePoint counts nanoseconds in 64 bits (about 292 years either side
  // of 1970); within these 280 years any two dates subtract without overflow. Every reader below
  // refuses a date outside them as bad input.
  static constexpr long long earliestSecondsSince1970 = -1577923200;
  static constexpr long long latestSecondsSince1970 = 7258118399;
  static bool isSupported(double secondsSince1970);

  // The zone used when a call passes "": $TZ when set (":Zone", "Zone" or a path into the zone
  // database; empty or unknown means UTC, as in the C library), else the zone /etc/localtime links
  // to, else /etc/timezone, else "UTC". Read again at every call.
  static std::string currentTimeZone();

  // ICU pattern formatting and strict parsing; an empty zone means currentTimeZone(), an unknown
  // zone means UTC. Parsing is non-lenient (no rolling over of fields) and must consume the whole
  // text; as in ICU's strict mode, a number may still have fewer digits than its field or be
  // preceded by white space ("2026-3-9" parses with "yyyy-MM-dd"). A date outside the supported
  // range gives nullopt.
  static std::string format(TimePoint time, std::string_view pattern, std::string_view timeZone = "",
                            std::string_view locale = "en_US_POSIX");
  static std::optional<TimePoint> parse(std::string_view text, std::string_view pattern,
                                        std::string_view timeZone = "",
                                        std::string_view locale = "en_US_POSIX");

  // The locale's own wording of a date and a time at these lengths ("Mar 14, 2026, 9:30 AM" for
  // medium and short in en_US, "14.03.2026, 09:30" in de_DE); `none` leaves that half out. An empty
  // locale means userLocale(); an empty zone currentTimeZone().
  enum class Length { none, shortForm, medium, longForm, full };
  static std::string formatInLocale(TimePoint time, Length dateLength, Length timeLength,
                                    std::string_view timeZone = "", std::string_view locale = "");
  // The locale the user reads dates in: LC_ALL, else LC_TIME, else LANG, the first one set and not
  // empty, without its encoding or modifier ("de_DE.UTF-8@euro" → "de_DE"); "en_US_POSIX" for "C",
  // "POSIX" or when none is set. Read again at every call.
  static std::string userLocale();

  // ISO 8601 in UTC: "2026-12-14T08:44:41Z" or with ".123" milliseconds (cut, not rounded).
  static std::string iso8601(TimePoint time, bool fractionalSeconds = false);
  // Accepts the forms with and without fractional seconds (any number of digits), "Z" or a
  // numeric offset "+01:00", "+0100" or "+01". Anything else, trailing text or a date outside the
  // supported range gives nullopt.
  static std::optional<TimePoint> parseISO8601(std::string_view text);

  // The readers give nullopt for a number that is not finite or lies outside the supported range.
  static double secondsSinceReferenceDate(TimePoint time);
  static std::optional<TimePoint> fromSecondsSinceReferenceDate(double seconds);
  static double secondsSince1970(TimePoint time);
  static std::optional<TimePoint> fromSecondsSince1970(double seconds);

  // Civil fields in a zone ("" = current), and back. fromCivil ignores `weekday`, refuses fields
  // out of range and dates outside the supported range (nullopt, no rolling over), reads a wall time skipped
  // by a forward shift with the offset before it (02:30 → 03:30 summer time) and a repeated one as its first
  // occurrence.
  static CivilTime civil(TimePoint time, std::string_view timeZone = "");
  static std::optional<TimePoint> fromCivil(const CivilTime& civil, std::string_view timeZone = "");
  // Offset from UTC in seconds at that instant.
  static int utcOffsetSeconds(TimePoint time, std::string_view timeZone = "");
  static bool isValidTimeZone(std::string_view timeZone);
};

}  // namespace murmelvane::platform
