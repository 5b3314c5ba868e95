// The Calendar API v3 events list as both programs read it: one page and its events, with the
// members the conversions use, in the API's own keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane::platform {

class GoogleCalendarPageError : public Error {
 public:
  static constexpr const char* errorDomain = "GoogleCalendarPage";
  explicit GoogleCalendarPageError(std::string description);
};

struct GoogleCalendarAPIEvent {
  struct EventTime {
    std::optional<std::string> dateTime;
    std::optional<std::string> date;  // the all-day form
  };
  struct Attendee {
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    std::optional<std::string> responseStatus;
    std::optional<bool> isSelf;  // key "self"
    std::optional<bool> organizer;
    std::optional<bool> resource;
    std::optional<bool> optional;
  };
  struct Organizer {
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    std::optional<bool> isSelf;  // key "self"
  };
  struct EntryPoint {
    std::optional<std::string> entryPointType;
    std::optional<std::string> uri;
  };
  struct Attachment {
    std::optional<std::string> title;
    std::optional<std::string> mimeType;
  };

  std::string id;
  std::optional<std::string> iCalUID;
  std::optional<std::string> status;
  std::optional<std::string> eventType;
  std::optional<std::string> transparency;
  std::optional<std::string> summary;
  std::optional<std::string> description;
  std::optional<std::string> location;
  std::optional<EventTime> start;
  std::optional<EventTime> end;
  std::optional<std::vector<Attendee>> attendees;
  std::optional<Organizer> organizer;
  std::optional<std::string> hangoutLink;
  // conferenceData.entryPoints, when conferenceData is present.
  std::optional<std::vector<EntryPoint>> conferenceEntryPoints;
  std::optional<std::vector<Attachment>> attachments;

  // How a value of the wrong JSON type is taken. strict: the record does not read (the
  // application reads pages this way); lenient: the value counts as missing, and list elements that
  // are not objects are skipped (the tool reads this way). Missing keys and nulls are absent in both.
  enum class Reading { strict, lenient };

  // An object without a text "id" never reads. Throws GoogleCalendarPageError.
  static GoogleCalendarAPIEvent fromJson(const Json& value, Reading reading);
};

// One page of the events list.
struct GoogleCalendarEventsPage {
  std::vector<GoogleCalendarAPIEvent> items;
  std::optional<std::string> nextPageToken;

  // strict: the body must be a JSON object whose "items" (when present) is a list of readable
  // events and whose "nextPageToken" (when present) is text, else GoogleCalendarPageError.
  // lenient: a body that is not JSON still throws; any other JSON value that is not an object is
  // an empty page; "items" of another type means no items; unreadable items are left out.
  static GoogleCalendarEventsPage fromBody(std::string_view body, GoogleCalendarAPIEvent::Reading reading);
};

}  // namespace murmelvane::platform
