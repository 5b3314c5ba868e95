// Turning Calendar API events into calendar events. The two programs keep different rules for
// titles, the user's own response and the meeting link (the application also derives the
// description, organizer, location and attachments); what they share is written once here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/CalendarEvent.h"
#include "platform/google/GoogleCalendarAPIEvent.h"

namespace murmelvane {

struct CalendarEventConversion {
  using APIEvent = platform::GoogleCalendarAPIEvent;

  // Shared rules.
  // Cancelled, focus time, out of office, working location, birthday, or shown as free (each
  // compared ignoring case, the type also trimmed).
  static bool isNonMeeting(const APIEvent& event);
  // Start or end without a "dateTime": all-day events and incomplete ones.
  static bool lacksDateTimes(const APIEvent& event);
  // Internet date-time with or without fractional seconds, "Z" or a numeric offset.
  static std::optional<platform::TimePoint> parseDateTime(std::string_view text);
  // Not a room (`resource`), not declined, not a room or group calendar address.
  static bool isRelevantAttendee(const APIEvent::Attendee& attendee);
  // The relevant attendees as display texts, in the API's order.
  static std::vector<std::string> attendeeDisplays(const APIEvent& event);

  // The application's conversion: nothing for a cancelled, non-meeting, transparent, all-day or
  // unparsable event. Only the account's e-mail is used.
  static std::optional<CalendarEvent> applicationEvent(const APIEvent& event, const std::string& accountEmail,
                                                       const std::string& calendarId,
                                                       const std::optional<std::string>& calendarColor);
  static std::vector<APIEvent::Attendee> relevantAttendees(const APIEvent& event);
  static std::optional<std::string> organizerDisplay(const APIEvent& event);
  static std::vector<std::string> distinctAttachmentTitles(const APIEvent& event);
  static std::optional<std::string> resolvedSelfResponseStatus(const APIEvent& event,
                                                               std::string_view accountEmail,
                                                               std::string_view calendarId);
  static std::optional<APIEvent::Attendee> selfAttendee(const std::vector<APIEvent::Attendee>& attendees,
                                                        std::string_view accountEmail,
                                                        std::string_view calendarId);
  static std::optional<std::string> cleanedDescription(const std::optional<std::string>& description);
  // Conference video entry, hangout link, then the meeting-link patterns in the location and then
  // in the raw description.
  static std::optional<std::string> applicationMeetingLink(const APIEvent& event);
  // The first meeting-service link in a text, by pattern order (not position).
  static std::optional<std::string> findMeetingLink(std::string_view text);

  // The tool's conversion. With `allowAllDayOrNonMeeting` false (listings) cancelled, non-meeting,
  // transparent and all-day events are dropped; with it true (fetch by id) only readable times are
  // needed, an all-day "date" being local midnight.
  static std::optional<CalendarEvent> commandLineEvent(const APIEvent& event, const std::string& accountEmail,
                                                       const std::string& calendarId,
                                                       bool allowAllDayOrNonMeeting);
  static std::optional<platform::TimePoint> commandLineEventDate(
      const std::optional<APIEvent::EventTime>& time);
};

}  // namespace murmelvane
