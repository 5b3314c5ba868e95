// Dates over ICU: the current zone, pattern formatting and strict parsing, ISO 8601 and civil fields.
#include "platform/Dates.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

#include "platform/IcuStrings.h"
#include "platform/RegularFile.h"

namespace murmelvane::platform {

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// ICU's UDate: milliseconds since 1970 as a double, whole milliseconds rounded down so that a
// formatted ".SSS" never runs ahead of the instant.
UDate toUDate(TimePoint time) {
  auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch());
  return static_cast<UDate>(ms.count());
}

// Nothing for an instant outside the supported range, which a TimePoint could not hold safely.
std::optional<TimePoint> fromUDate(UDate date) {
  if (!Dates::isSupported(date / 1000.0)) return std::nullopt;
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::milliseconds(static_cast<long long>(std::llround(date)))));
}

// A zone id taken from a path into the zone database (".../zoneinfo/Europe/Berlin"), or "".
std::string zoneFromPath(const std::string& path) {
  static constexpr std::string_view kMarker = "zoneinfo/";
  std::size_t at = path.rfind(kMarker);
  if (at == std::string::npos) return {};
  std::string id = path.substr(at + kMarker.size());
  // Debian also ships the same zones under posix/ and right/.
  for (std::string_view prefix : {"posix/", "right/"}) {
    if (id.rfind(prefix, 0) == 0) id = id.substr(prefix.size());
  }
  return id;
}

std::string zoneFromLink(const std::filesystem::path& link) {
  std::error_code error;
  if (!std::filesystem::is_symlink(link, error)) return {};
  std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error) return {};
  return zoneFromPath(target.string());
}

// A zone id from $TZ: ":Europe/Berlin", "Europe/Berlin" or a path into the zone database.
std::string zoneFromEnvironment(std::string value) {
  if (!value.empty() && value.front() == ':') value.erase(0, 1);
  if (!value.empty() && value.front() == '/') {
    std::string id = zoneFromPath(value);
    if (id.empty()) id = zoneFromLink(value);
    return id;
  }
  return value;
}

// The zone to use for an id: "" means the current zone; an unknown id falls back to UTC rather
// than ICU's "Etc/Unknown".
std::unique_ptr<icu::TimeZone> makeZone(std::string_view timeZone) {
  std::string id = timeZone.empty() ? Dates::currentTimeZone() : std::string(timeZone);
  if (!Dates::isValidTimeZone(id)) id = "UTC";
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toUnicode(id)));
}

// Builds a Gregorian calendar in the zone; null when ICU cannot.
std::unique_ptr<icu::Calendar> makeCalendar(std::string_view timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(makeZone(timeZone).release(), status);
  if (U_FAILURE(status)) return nullptr;
  return calendar;
}

// Formatters are costly to build, so each thread keeps the ones it used last, keyed by the
// resolved zone, so that a change of $TZ is seen at once.
icu::SimpleDateFormat* formatter(std::string_view pattern, std::string_view timeZone,
                                 std::string_view locale) {
  using Key = std::tuple<std::string, std::string, std::string>;
  thread_local std::map<Key, std::unique_ptr<icu::SimpleDateFormat>> cache;
  std::string zone = timeZone.empty() ? Dates::currentTimeZone() : std::string(timeZone);
  Key key{std::string(pattern), zone, std::string(locale)};
  auto found = cache.find(key);
  if (found != cache.end()) return found->second.get();
  if (cache.size() >= 32) cache.clear();

  UErrorCode status = U_ZERO_ERROR;
  icu::Locale icuLocale =
      locale.empty() ? icu::Locale("en_US_POSIX") : icu::Locale(std::string(locale).c_str());
  auto made = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), icuLocale, status);
  if (U_FAILURE(status)) return nullptr;
  made->adoptTimeZone(makeZone(zone).release());
  made->setLenient(false);
  icu::SimpleDateFormat* result = made.get();
  cache.emplace(std::move(key), std::move(made));
  return result;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date.
long long daysFromCivil(long long year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// Reads exactly `count` ASCII digits at `at`.
bool readDigits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::string Dates::currentTimeZone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr) {
    // Like the C library: a set but empty or unknown TZ means UTC.
    std::string id = zoneFromEnvironment(tz);
    return isValidTimeZone(id) ? id : "UTC";
  }
  if (std::string id = zoneFromLink("/etc/localtime"); isValidTimeZone(id)) return id;
  std::string contents;
  try {
    contents = RegularFile::read("/etc/timezone", RegularFile::Links::follow, 4096);
  } catch (const RegularFileError&) {
  }
  if (!contents.empty()) {
    std::string line = contents.substr(0, contents.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.pop_back();
    if (isValidTimeZone(line)) return line;
  }
  return "UTC";
}

std::string Dates::format(TimePoint time, std::string_view pattern, std::string_view timeZone,
                          std::string_view locale) {
  icu::SimpleDateFormat* dateFormat = formatter(pattern, timeZone, locale);
  if (dateFormat == nullptr) return {};
  icu::UnicodeString out;
  dateFormat->format(toUDate(time), out);
  return toUtf8(out);
}

std::string Dates::formatInLocale(TimePoint time, Length dateLength, Length timeLength, std::string_view timeZone,
                                  std::string_view locale) {
  const auto style = [](Length length) {
    switch (length) {
      case Length::none: return icu::DateFormat::kNone;
      case Length::shortForm: return icu::DateFormat::kShort;
      case Length::medium: return icu::DateFormat::kMedium;
      case Length::longForm: return icu::DateFormat::kLong;
      case Length::full: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
  };
  // Built once per thread for each combination, like the pattern formatters.
  using Key = std::tuple<Length, Length, std::string, std::string>;
  thread_local std::map<Key, std::unique_ptr<icu::DateFormat>> cache;
  Key key{dateLength, timeLength, timeZone.empty() ? currentTimeZone() : std::string(timeZone),
          locale.empty() ? userLocale() : std::string(locale)};
  auto found = cache.find(key);
  if (found == cache.end()) {
    if (cache.size() >= 32) cache.clear();
    std::unique_ptr<icu::DateFormat> made(icu::DateFormat::createDateTimeInstance(
        style(dateLength), style(timeLength), icu::Locale(std::get<3>(key).c_str())));
    if (made == nullptr) return {};
    made->adoptTimeZone(makeZone(std::get<2>(key)).release());
    found = cache.emplace(std::move(key), std::move(made)).first;
  }
  icu::DateFormat* dateFormat = found->second.get();
  icu::UnicodeString out;
  dateFormat->format(toUDate(time), out);
  return toUtf8(out);
}

std::string Dates::userLocale() {
  std::string value;
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    if (const char* set = std::getenv(name); set != nullptr && *set != '\0') {
      value = set;
      break;
    }
  }
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return "en_US_POSIX";
  return value;
}

std::optional<TimePoint> Dates::parse(std::string_view text, std::string_view pattern,
                                      std::string_view timeZone, std::string_view locale) {
  icu::SimpleDateFormat* dateFormat = formatter(pattern, timeZone, locale);
  if (dateFormat == nullptr) return std::nullopt;
  icu::UnicodeString source = toUnicode(text);
  icu::ParsePosition position(0);
  UDate date = dateFormat->parse(source, position);
  // The whole text must be the date: trailing characters make it fail.
  if (position.getErrorIndex() >= 0 || position.getIndex() != source.length() || source.isEmpty()) {
    return std::nullopt;
  }
  return fromUDate(date);
}

std::string Dates::iso8601(TimePoint time, bool fractionalSeconds) {
  // Written by hand rather than through ICU: the diagnostics log stamps every line with it, from the
  // launch on, and ICU's formatter loads its zone, calendar and locale data, most of a megabyte
  // that the application waiting in the tray would keep for nothing else. A TimePoint spans years
  // 1678 to 2262, where the proleptic Gregorian calendar is ICU's too; milliseconds are rounded
  // down, as ICU's are.
  using namespace std::chrono;
  const auto milliseconds = floor<std::chrono::milliseconds>(time.time_since_epoch());
  const auto days = floor<std::chrono::days>(milliseconds);
  const year_month_day date{sys_days(days)};
  const hh_mm_ss clock{milliseconds - days};
  char text[32];
  const int length =
      std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                    static_cast<int>(clock.seconds().count()));
  std::string result(text, static_cast<std::size_t>(length));
  if (fractionalSeconds) {
    std::snprintf(text, sizeof text, ".%03d", static_cast<int>(clock.subseconds().count()));
    result += text;
  }
  result += 'Z';
  return result;
}

std::optional<TimePoint> Dates::parseISO8601(std::string_view text) {
  std::size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!readDigits(text, at, 4, year) || !expect(text, at, '-') || !readDigits(text, at, 2, month) ||
      !expect(text, at, '-') || !readDigits(text, at, 2, day) || !expect(text, at, 'T') ||
      !readDigits(text, at, 2, hour) || !expect(text, at, ':') || !readDigits(text, at, 2, minute) ||
      !expect(text, at, ':') || !readDigits(text, at, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  long long nanoseconds = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t digits = 0;
    long long scale = 100000000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      nanoseconds += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
  }
  int offsetSeconds = 0;
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int offsetHours = 0, offsetMinutes = 0;
    if (!readDigits(text, at, 2, offsetHours)) return std::nullopt;
    if (at < text.size()) {
      expect(text, at, ':');
      if (!readDigits(text, at, 2, offsetMinutes)) return std::nullopt;
    }
    if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
    offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;

  // At most four digits of year keep this sum far from overflowing; the range check keeps the
  // conversion to nanoseconds below from it.
  long long seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                      hour * 3600 + minute * 60 + second - offsetSeconds;
  if (seconds < earliestSecondsSince1970 || seconds > latestSecondsSince1970) return std::nullopt;
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(seconds) +
                                                                   std::chrono::nanoseconds(nanoseconds)));
}

double Dates::secondsSinceReferenceDate(TimePoint time) {
  return secondsSince1970(time) - static_cast<double>(referenceEpochOffset);
}

bool Dates::isSupported(double secondsSince1970) {
  return std::isfinite(secondsSince1970) &&
         secondsSince1970 >= static_cast<double>(earliestSecondsSince1970) &&
         secondsSince1970 < static_cast<double>(latestSecondsSince1970 + 1);
}

std::optional<TimePoint> Dates::fromSecondsSinceReferenceDate(double seconds) {
  if (!std::isfinite(seconds)) return std::nullopt;
  // Whole seconds and the fraction apart, so that the offset adds without losing precision.
  const double whole = std::floor(seconds);
  const auto start = fromSecondsSince1970(whole + static_cast<double>(referenceEpochOffset));
  if (!start || !isSupported(whole + static_cast<double>(referenceEpochOffset) + (seconds - whole)))
    return std::nullopt;
  return *start + std::chrono::round<TimePoint::duration>(std::chrono::duration<double>(seconds - whole));
}

double Dates::secondsSince1970(TimePoint time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

std::optional<TimePoint> Dates::fromSecondsSince1970(double seconds) {
  if (!isSupported(seconds)) return std::nullopt;
  return TimePoint(std::chrono::round<TimePoint::duration>(std::chrono::duration<double>(seconds)));
}

CivilTime Dates::civil(TimePoint time, std::string_view timeZone) {
  CivilTime fields;
  std::unique_ptr<icu::Calendar> calendar = makeCalendar(timeZone);
  if (!calendar) return fields;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(toUDate(time), status);
  fields.year = calendar->get(UCAL_EXTENDED_YEAR, status);
  fields.month = calendar->get(UCAL_MONTH, status) + 1;
  fields.day = calendar->get(UCAL_DATE, status);
  fields.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
  fields.minute = calendar->get(UCAL_MINUTE, status);
  fields.second = calendar->get(UCAL_SECOND, status);
  fields.millisecond = calendar->get(UCAL_MILLISECOND, status);
  fields.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
  return fields;
}

std::optional<TimePoint> Dates::fromCivil(const CivilTime& civil, std::string_view timeZone) {
  if (civil.month < 1 || civil.month > 12 || civil.day < 1 ||
      civil.day > daysInMonth(civil.year, civil.month) || civil.hour < 0 || civil.hour > 23 ||
      civil.minute < 0 || civil.minute > 59 || civil.second < 0 || civil.second > 59 ||
      civil.millisecond < 0 || civil.millisecond > 999) {
    return std::nullopt;
  }
  std::unique_ptr<icu::Calendar> calendar = makeCalendar(timeZone);
  if (!calendar) return std::nullopt;
  // A wall time skipped by a forward shift counts with the offset before the shift (02:30 on a
  // spring-forward night is 03:30 summer time); a repeated one is its first occurrence.
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  calendar->clear();
  calendar->set(UCAL_EXTENDED_YEAR, civil.year);
  calendar->set(UCAL_MONTH, civil.month - 1);
  calendar->set(UCAL_DATE, civil.day);
  calendar->set(UCAL_HOUR_OF_DAY, civil.hour);
  calendar->set(UCAL_MINUTE, civil.minute);
  calendar->set(UCAL_SECOND, civil.second);
  calendar->set(UCAL_MILLISECOND, civil.millisecond);
  UErrorCode status = U_ZERO_ERROR;
  UDate date = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(date);
}

int Dates::utcOffsetSeconds(TimePoint time, std::string_view timeZone) {
  std::unique_ptr<icu::TimeZone> zone = makeZone(timeZone);
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone->getOffset(toUDate(time), false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  return (raw + dst) / 1000;
}

bool Dates::isValidTimeZone(std::string_view timeZone) {
  if (timeZone.empty()) return false;
  icu::UnicodeString canonical;
  UBool isSystem = false;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(toUnicode(timeZone), canonical, isSystem, status);
  return U_SUCCESS(status) && !canonical.isEmpty() && canonical != icu::UnicodeString(u"Etc/Unknown");
}

}  // namespace murmelvane::platform
