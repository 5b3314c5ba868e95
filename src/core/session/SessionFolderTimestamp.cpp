// Dates from session-folder paths.
#include "core/session/SessionFolderTimestamp.h"

#include <string>
#include <system_error>
#include <vector>

namespace murmelvane {

namespace {


// ASCII digits only: the folder layout writes plain digits, and a sign or a non-Latin digit means
// the component is something else.
std::optional<int> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int> fixedWidthNumber(const std::string& component, std::size_t width) {
  if (component.size() != width) return std::nullopt;
  return digits(component);
}

struct ClockTime {
  int hour = 0, minute = 0, second = 0;
};

// "HH-mm", "HH-mm-ss", optionally followed by a title.
std::optional<ClockTime> clockTime(std::string_view component) {
  if (component.size() < 5 || component[2] != '-') return std::nullopt;
  const auto hour = digits(component.substr(0, 2));
  const auto minute = digits(component.substr(3, 2));
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  ClockTime time{*hour, *minute, 0};
  if (component.size() >= 8 && component[5] == '-') {
    const auto second = digits(component.substr(6, 2));
    if (!second || *second > 59) return std::nullopt;
    time.second = *second;
  }
  return time;
}

}  // namespace

std::optional<platform::TimePoint> SessionFolderTimestamp::date(const std::filesystem::path& folderURL,
                                                                std::string_view timeZone) {
  const std::vector<std::string> components = SessionFolderTimestamp::standardizedComponents(folderURL);
  if (components.size() <= 3) return std::nullopt;
  for (std::size_t i = 0; i + 3 < components.size(); ++i) {
    const auto year = fixedWidthNumber(components[i], 4);
    const auto month = fixedWidthNumber(components[i + 1], 2);
    const auto day = fixedWidthNumber(components[i + 2], 2);
    const auto time = clockTime(components[i + 3]);
    if (!year || !month || !day || !time) continue;

    platform::CivilTime civil;
    civil.year = *year;
    civil.month = *month;
    civil.day = *day;
    civil.hour = time->hour;
    civil.minute = time->minute;
    civil.second = time->second;
    const auto instant = platform::Dates::fromCivil(civil, timeZone);
    if (!instant) continue;
    // The round trip rejects the 30th of February and wall-clock times skipped by the zone.
    const platform::CivilTime back = platform::Dates::civil(*instant, timeZone);
    if (back.year == civil.year && back.month == civil.month && back.day == civil.day &&
        back.hour == civil.hour && back.minute == civil.minute && back.second == civil.second) {
      return instant;
    }
  }
  return std::nullopt;
}

std::vector<std::string> SessionFolderTimestamp::standardizedComponents(const std::filesystem::path& path) {
  std::filesystem::path full = path;
  if (full.is_relative()) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (!error) full = absolute;
  }
  std::vector<std::string> components;
  for (const auto& component : full.lexically_normal()) {
    if (!component.empty()) components.push_back(component.string());
  }
  return components;
}

}  // namespace murmelvane
