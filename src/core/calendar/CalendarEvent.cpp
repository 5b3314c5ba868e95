// Calendar events: derived values, meeting keys, look-ups of the event under way, duplicate
// collapse, cache merges and the JSON form.
#include "core/calendar/CalendarEvent.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/calendar/CalendarRecordReader.h"
#include "core/calendar/MeetingServiceHosts.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Json;
using platform::Text;
using platform::TimePoint;

namespace {

constexpr double fourHoursSeconds = 14400;

bool equalsIgnoringCase(const std::optional<std::string>& text, std::string_view word) {
  return text && Text::lowercased(*text) == word;
}

double secondsBetween(TimePoint from, TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

std::string CalendarEvent::identityKey() const {
  return accountEmail + "|" + calendarId + "|" + id;
}

bool CalendarEvent::isDeclined() const {
  return equalsIgnoringCase(selfResponseStatus, "declined");
}

bool CalendarEvent::isAccepted() const {
  return equalsIgnoringCase(selfResponseStatus, "accepted");
}

std::tuple<bool, bool, bool, std::size_t, bool> CalendarEvent::duplicatePreference() const {
  return {!isDeclined(), isAccepted(), meetingLink.has_value(), attendees.size(), calendarId == "primary"};
}

std::vector<std::string> CalendarEvent::linkableAttendees() const {
  if (isDeclined()) return {};
  if (secondsBetween(startDate, endDate) >= fourHoursSeconds && !isAccepted()) return {};
  return attendees;
}

bool CalendarEvent::isUnderWay(TimePoint at) const {
  return startDate <= at && at < endDate;
}

std::optional<std::string> CalendarEvent::meetingKey(const std::optional<std::string>& link) {
  if (!link) return std::nullopt;
  const std::string trimmed = Text::trim(*link);
  if (trimmed.empty()) return std::nullopt;
  const std::string text = Text::lowercased(trimmed);

  static const platform::Regex meetCode("[a-z]{3}-[a-z]{4}-[a-z]{3}");
  static const platform::Regex bareMeetCode("^[a-z]{3}-[a-z]{4}-[a-z]{3}$");
  static const platform::Regex zoomNumber(platform::Regex::escape(MeetingServiceHosts::zoom) +
                                          "/(?:j|wc|s)/([0-9]{9,13})");

  const std::string meetPrefix = std::string(MeetingServiceHosts::googleMeet) + "/";
  if (Text::contains(text, meetPrefix)) {
    if (const auto match = meetCode.firstMatch(text)) return "meet:" + match->text(text);
  } else if (bareMeetCode.fullMatch(text)) {
    return "meet:" + text;
  }
  if (Text::contains(text, std::string(MeetingServiceHosts::zoom) + "/")) {
    if (const auto match = zoomNumber.firstMatch(text)) return "zoom:" + match->text(text, 1);
  }
  return std::nullopt;
}

std::optional<CalendarEvent> CalendarEvent::ongoingAcceptedEvent(const std::vector<CalendarEvent>& events,
                                                                 TimePoint at) {
  for (const auto& event : events) {
    if (event.isUnderWay(at) && !event.isDeclined()) return event;
  }
  return std::nullopt;
}

std::optional<CalendarEvent> CalendarEvent::ongoingEvent(const std::vector<CalendarEvent>& events,
                                                         TimePoint at) {
  const CalendarEvent* firstUnderWay = nullptr;
  for (const auto& event : events) {
    if (!event.isUnderWay(at)) continue;
    if (!event.isDeclined()) return event;
    if (!firstUnderWay) firstUnderWay = &event;
  }
  if (firstUnderWay) return *firstUnderWay;
  return std::nullopt;
}

std::vector<CalendarEvent> CalendarEvent::deduplicated(const std::vector<CalendarEvent>& events) {
  std::vector<CalendarEvent> result;
  result.reserve(events.size());
  std::unordered_map<std::string, std::size_t> positions;
  for (const auto& event : events) {
    const std::string uid = Text::trim(event.iCalUID.value_or(""));
    if (uid.empty()) {
      result.push_back(event);
      continue;
    }
    const double minutes = std::round(platform::Dates::secondsSince1970(event.startDate) / 60.0);
    const std::string key = Text::lowercased(uid) + "|" + std::to_string(static_cast<long long>(minutes));
    const auto [it, inserted] = positions.try_emplace(key, result.size());
    if (inserted) {
      result.push_back(event);
    } else if (event.duplicatePreference() > result[it->second].duplicatePreference()) {
      result[it->second] = event;
    }
  }
  return result;
}

void CalendarEvent::mergeCachedEvents(const std::vector<CalendarEvent>& cached,
                                      std::vector<CalendarEvent>& list, const std::set<std::string>& accounts,
                                      std::optional<TimePoint> endingNotBefore,
                                      std::optional<TimePoint> startingNotAfter,
                                      std::optional<TimePoint> endingAfter) {
  std::unordered_set<std::string> keys;
  keys.reserve(list.size() + cached.size());
  for (const auto& event : list) keys.insert(event.identityKey());
  for (const auto& event : cached) {
    if (!accounts.contains(event.accountEmail)) continue;
    if (endingNotBefore && event.endDate < *endingNotBefore) continue;
    if (startingNotAfter && event.startDate > *startingNotAfter) continue;
    if (endingAfter && !(event.endDate > *endingAfter)) continue;
    if (!keys.insert(event.identityKey()).second) continue;
    list.push_back(event);
  }
}

std::map<std::string, std::vector<CalendarEvent>> CalendarEvent::groupedByIdentity(
    const std::vector<CalendarEvent>& events) {
  std::map<std::string, std::vector<CalendarEvent>> groups;
  for (const auto& event : events) groups[event.identityKey()].push_back(event);
  return groups;
}

namespace {
std::optional<TimePoint> parseEventDate(std::string_view text) {
  return platform::Dates::parseISO8601(text);
}
}  // namespace

Json CalendarEvent::toJson() const {
  Json json = {
      {"id", id},
      {"accountEmail", accountEmail},
      {"calendarId", calendarId},
      {"title", title},
      {"startDate", platform::Dates::iso8601(startDate, true)},
      {"endDate", platform::Dates::iso8601(endDate, true)},
      {"attendees", attendees},
      {"attachmentTitles", attachmentTitles},
  };
  const auto put = [&json](const char* key, const std::optional<std::string>& value) {
    if (value) json[key] = *value;
  };
  put("iCalUID", iCalUID);
  put("meetingLink", meetingLink);
  put("calendarColor", calendarColor);
  put("selfResponseStatus", selfResponseStatus);
  put("description", description);
  put("organizer", organizer);
  put("location", location);
  return json;
}

CalendarEvent CalendarEvent::fromJson(const Json& value) {
  const CalendarRecordReader reader(value, "CalendarEvent");
  CalendarEvent event;
  event.id = reader.string("id");
  event.iCalUID = reader.optionalString("iCalUID");
  event.accountEmail = reader.string("accountEmail");
  event.calendarId = reader.string("calendarId");
  event.title = reader.string("title");
  event.startDate = reader.date("startDate", parseEventDate);
  event.endDate = reader.date("endDate", parseEventDate);
  event.attendees = reader.strings("attendees");
  event.meetingLink = reader.optionalString("meetingLink");
  event.calendarColor = reader.optionalString("calendarColor");
  event.selfResponseStatus = reader.optionalString("selfResponseStatus");
  event.description = reader.optionalString("description");
  event.organizer = reader.optionalString("organizer");
  event.location = reader.optionalString("location");
  event.attachmentTitles = reader.optionalStrings("attachmentTitles").value_or(std::vector<std::string>{});
  return event;
}

}  // namespace murmelvane
