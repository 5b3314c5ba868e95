// One event of a connected Google account's calendar, as both programs keep it in memory, with the
// operations on events and event lists that calendar matching, upcoming meetings and the meeting
// alerts share: meeting keys of links, the event under way, duplicate collapse and cache merges.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane {

// A plain value; two events with the same `id` are the same item in lists and views.
struct CalendarEvent {
  std::string id;
  std::optional<std::string> iCalUID;  // the same for every copy of one meeting
  std::string accountEmail;
  std::string calendarId;  // "primary" for the account's main calendar
  std::string title;
  platform::TimePoint startDate;
  platform::TimePoint endDate;
  std::vector<std::string> attendees;  // display texts, in the calendar's order
  std::optional<std::string> meetingLink;
  std::optional<std::string> calendarColor;
  std::optional<std::string> selfResponseStatus;  // in the Calendar API's words
  std::optional<std::string> description;
  std::optional<std::string> organizer;
  std::optional<std::string> location;
  std::vector<std::string> attachmentTitles;

  // Derived values.
  // accountEmail "|" calendarId "|" id: one event of one calendar of one account.
  std::string identityKey() const;
  bool isDeclined() const;  // "declined", ignoring case; an absent status is not
  bool isAccepted() const;  // "accepted", ignoring case
  // Not declined, accepted, has a link (even empty), attendee count, on "primary"; compared left
  // to right, false below true.
  std::tuple<bool, bool, bool, std::size_t, bool> duplicatePreference() const;
  // The attendees a linked event carries: none for a declined event, none for one of four hours
  // or more unless accepted, else all of them.
  std::vector<std::string> linkableAttendees() const;
  // startDate <= at < endDate.
  bool isUnderWay(platform::TimePoint at) const;

  // "meet:<code>" or "zoom:<number>" for a Google Meet or Zoom link (or a bare Meet code); two
  // links name the same meeting when their keys are equal. Nothing for any other text.
  static std::optional<std::string> meetingKey(const std::optional<std::string>& link);

  // The first event under way at `at` that is not declined.
  static std::optional<CalendarEvent> ongoingAcceptedEvent(const std::vector<CalendarEvent>& events,
                                                           platform::TimePoint at);
  // The same, but when every event under way is declined, the first of them.
  static std::optional<CalendarEvent> ongoingEvent(const std::vector<CalendarEvent>& events,
                                                   platform::TimePoint at);

  // Collapses the copies of one meeting (same iCalUID, same start minute) into the preferred copy,
  // at the position of the first; events without iCalUID are never merged. One pass.
  static std::vector<CalendarEvent> deduplicated(const std::vector<CalendarEvent>& events);

  // Appends the cached events of the given accounts (exact e-mails) that fall in the bounds and whose
  // identity key is not in `list` yet; among cached events sharing a key only the first is added.
  // endingNotBefore: end >= bound; startingNotAfter: start <= bound; endingAfter: end > bound.
  static void mergeCachedEvents(const std::vector<CalendarEvent>& cached, std::vector<CalendarEvent>& list,
                                const std::set<std::string>& accounts,
                                std::optional<platform::TimePoint> endingNotBefore,
                                std::optional<platform::TimePoint> startingNotAfter,
                                std::optional<platform::TimePoint> endingAfter);

  // identityKey to the events with that key, in list order.
  static std::map<std::string, std::vector<CalendarEvent>> groupedByIdentity(
      const std::vector<CalendarEvent>& events);

  // The JSON form: the keys of the fields; dates as ISO 8601 in UTC with milliseconds; absent
  // optionals left out; "attachmentTitles" always written. Reading requires every non-optional key
  // with its type (a missing or null "attachmentTitles" reads as empty) and throws
  // CalendarRecordError otherwise; dates are read as ISO 8601 with or without fractions.
  platform::Json toJson() const;
  static CalendarEvent fromJson(const platform::Json& value);

  bool operator==(const CalendarEvent&) const = default;
};

}  // namespace murmelvane
