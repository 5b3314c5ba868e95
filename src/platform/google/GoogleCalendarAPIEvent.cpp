// Reading Calendar API events and pages.
#include "platform/google/GoogleCalendarAPIEvent.h"

namespace murmelvane::platform {

namespace {

using Reading = GoogleCalendarAPIEvent::Reading;

// Typed member access honouring the reading mode.
class Members {
 public:
  Members(const Json& object, Reading reading, std::string record)
      : object_(object), reading_(reading), record_(std::move(record)) {}

  const Json* find(const char* key) const {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  std::optional<std::string> text(const char* key) const {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    return wrongType(key, "text");
  }

  std::optional<bool> flag(const char* key) const {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    wrongType(key, "a boolean");
    return std::nullopt;
  }

  const Json* object(const char* key) const {
    const Json* value = find(key);
    if (!value) return nullptr;
    if (value->is_object()) return value;
    wrongType(key, "an object");
    return nullptr;
  }

  // The objects of a list; other elements fail (strict) or are skipped (lenient).
  std::optional<std::vector<const Json*>> objects(const char* key) const {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_array()) {
      wrongType(key, "a list");
      return std::nullopt;
    }
    std::vector<const Json*> list;
    for (const auto& element : *value) {
      if (element.is_object()) {
        list.push_back(&element);
      } else if (reading_ == Reading::strict) {
        throw GoogleCalendarPageError(record_ + ": \"" + key + "\" holds a value that is not an object.");
      }
    }
    return list;
  }

  Reading reading() const { return reading_; }

 private:
  std::nullopt_t wrongType(const char* key, const char* expected) const {
    if (reading_ == Reading::strict) {
      throw GoogleCalendarPageError(record_ + ": \"" + key + "\" is not " + expected + ".");
    }
    return std::nullopt;
  }

  const Json& object_;
  Reading reading_;
  std::string record_;
};

std::optional<GoogleCalendarAPIEvent::EventTime> eventTime(const Members& event, const char* key) {
  const Json* value = event.object(key);
  if (!value) return std::nullopt;
  const Members time(*value, event.reading(), std::string("event ") + key);
  return GoogleCalendarAPIEvent::EventTime{time.text("dateTime"), time.text("date")};
}

}  // namespace

GoogleCalendarPageError::GoogleCalendarPageError(std::string description)
    : Error(errorDomain, 1, std::move(description)) {}

GoogleCalendarAPIEvent GoogleCalendarAPIEvent::fromJson(const Json& value, Reading reading) {
  if (!value.is_object()) throw GoogleCalendarPageError("An event is not a JSON object.");
  const Members members(value, reading, "event");
  GoogleCalendarAPIEvent event;
  const Json* id = members.find("id");
  if (!id || !id->is_string()) throw GoogleCalendarPageError("An event has no text \"id\".");
  event.id = id->get<std::string>();
  event.iCalUID = members.text("iCalUID");
  event.status = members.text("status");
  event.eventType = members.text("eventType");
  event.transparency = members.text("transparency");
  event.summary = members.text("summary");
  event.description = members.text("description");
  event.location = members.text("location");
  event.start = eventTime(members, "start");
  event.end = eventTime(members, "end");
  event.hangoutLink = members.text("hangoutLink");
  if (const auto list = members.objects("attendees")) {
    event.attendees.emplace();
    for (const Json* element : *list) {
      const Members attendee(*element, reading, "attendee");
      event.attendees->push_back({attendee.text("email"), attendee.text("displayName"),
                                  attendee.text("responseStatus"), attendee.flag("self"),
                                  attendee.flag("organizer"), attendee.flag("resource"),
                                  attendee.flag("optional")});
    }
  }
  if (const Json* organizer = members.object("organizer")) {
    const Members fields(*organizer, reading, "organizer");
    event.organizer = Organizer{fields.text("email"), fields.text("displayName"), fields.flag("self")};
  }
  if (const Json* conference = members.object("conferenceData")) {
    const Members fields(*conference, reading, "conferenceData");
    if (const auto list = fields.objects("entryPoints")) {
      event.conferenceEntryPoints.emplace();
      for (const Json* element : *list) {
        const Members entry(*element, reading, "entry point");
        event.conferenceEntryPoints->push_back({entry.text("entryPointType"), entry.text("uri")});
      }
    }
  }
  if (const auto list = members.objects("attachments")) {
    event.attachments.emplace();
    for (const Json* element : *list) {
      const Members attachment(*element, reading, "attachment");
      event.attachments->push_back({attachment.text("title"), attachment.text("mimeType")});
    }
  }
  return event;
}

GoogleCalendarEventsPage GoogleCalendarEventsPage::fromBody(std::string_view body,
                                                            GoogleCalendarAPIEvent::Reading reading) {
  const Json json = JsonFile::parse(body);
  if (json.is_discarded()) throw GoogleCalendarPageError("The events page is not valid JSON.");
  GoogleCalendarEventsPage page;
  if (!json.is_object()) {
    if (reading == Reading::strict) throw GoogleCalendarPageError("The events page is not a JSON object.");
    return page;
  }
  const Members members(json, reading, "events page");
  page.nextPageToken = members.text("nextPageToken");
  const Json* items = members.find("items");
  if (!items) return page;
  if (!items->is_array()) {
    if (reading == Reading::strict)
      throw GoogleCalendarPageError("The events page's \"items\" is not a list.");
    return page;
  }
  for (const auto& item : *items) {
    if (reading == Reading::strict) {
      page.items.push_back(GoogleCalendarAPIEvent::fromJson(item, reading));
      continue;
    }
    try {
      page.items.push_back(GoogleCalendarAPIEvent::fromJson(item, reading));
    } catch (const GoogleCalendarPageError&) {
      // A lenient page leaves out what it cannot use; the tool's rules drop such events anyway.
    }
  }
  return page;
}

}  // namespace murmelvane::platform
