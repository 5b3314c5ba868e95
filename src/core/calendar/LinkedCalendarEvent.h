// The calendar event a recording session is linked to, as metadata.json keeps it under
// "calendarEvent", and its conversion into the session's meeting context.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/SessionContext.h"
#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane {

struct LinkedCalendarEvent {
  // The application's link methods.
  static constexpr std::string_view automatic = "automatic";
  static constexpr std::string_view meetingURL = "meeting_url";
  static constexpr std::string_view alert = "alert";
  static constexpr std::string_view aiDisambiguated = "ai_disambiguated";

  std::string eventId;
  std::optional<std::string> iCalUID;
  std::string accountEmail;
  std::string calendarId;
  std::string title;
  platform::TimePoint startDate;
  platform::TimePoint endDate;
  std::vector<std::string> attendees;
  platform::TimePoint linkedAt;
  std::string linkMethod;
  std::optional<std::string> description;
  std::optional<std::string> organizer;
  std::optional<std::string> location;
  std::optional<std::string> meetingLink;
  std::optional<std::vector<std::string>> attachmentTitles;

  // The meeting context of the event: its fields go to SessionContext::fromCalendar unchanged
  // (the description as the agenda, no attachment titles as an empty list).
  SessionContext sessionContext() const;
  static std::optional<SessionContext> sessionContext(const std::optional<LinkedCalendarEvent>& event);

  // The object stored under "calendarEvent": dates in the metadata file's form
  // (SessionMetadata::formatDate); absent optionals left out, present ones written even when empty.
  platform::Json toJson() const;
  // Requires the ten non-optional keys with their types; throws CalendarRecordError.
  static LinkedCalendarEvent fromJson(const platform::Json& value);

  bool operator==(const LinkedCalendarEvent&) const = default;
};

}  // namespace murmelvane
