// The linked calendar event record: its metadata form and its meeting context.
#include "core/calendar/LinkedCalendarEvent.h"

#include "core/calendar/CalendarRecordReader.h"
#include "core/session/SessionMetadata.h"

namespace murmelvane {

using platform::Json;

SessionContext LinkedCalendarEvent::sessionContext() const {
  return SessionContext::fromCalendar(title, accountEmail, attendees, startDate, eventId, description,
                                      organizer, attachmentTitles.value_or(std::vector<std::string>{}));
}

std::optional<SessionContext> LinkedCalendarEvent::sessionContext(
    const std::optional<LinkedCalendarEvent>& event) {
  if (!event) return std::nullopt;
  return event->sessionContext();
}

Json LinkedCalendarEvent::toJson() const {
  Json json = {
      {"eventId", eventId},
      {"accountEmail", accountEmail},
      {"calendarId", calendarId},
      {"title", title},
      {"startDate", SessionMetadata::formatDate(startDate)},
      {"endDate", SessionMetadata::formatDate(endDate)},
      {"attendees", attendees},
      {"linkedAt", SessionMetadata::formatDate(linkedAt)},
      {"linkMethod", linkMethod},
  };
  const auto put = [&json](const char* key, const std::optional<std::string>& value) {
    if (value) json[key] = *value;
  };
  put("iCalUID", iCalUID);
  put("description", description);
  put("organizer", organizer);
  put("location", location);
  put("meetingLink", meetingLink);
  if (attachmentTitles) json["attachmentTitles"] = *attachmentTitles;
  return json;
}

LinkedCalendarEvent LinkedCalendarEvent::fromJson(const Json& value) {
  const CalendarRecordReader reader(value, "LinkedCalendarEvent");
  LinkedCalendarEvent event;
  event.eventId = reader.string("eventId");
  event.iCalUID = reader.optionalString("iCalUID");
  event.accountEmail = reader.string("accountEmail");
  event.calendarId = reader.string("calendarId");
  event.title = reader.string("title");
  event.startDate = reader.date("startDate", SessionMetadata::parseDate);
  event.endDate = reader.date("endDate", SessionMetadata::parseDate);
  event.attendees = reader.strings("attendees");
  event.linkedAt = reader.date("linkedAt", SessionMetadata::parseDate);
  event.linkMethod = reader.string("linkMethod");
  event.description = reader.optionalString("description");
  event.organizer = reader.optionalString("organizer");
  event.location = reader.optionalString("location");
  event.meetingLink = reader.optionalString("meetingLink");
  event.attachmentTitles = reader.optionalStrings("attachmentTitles");
  return event;
}

}  // namespace murmelvane
