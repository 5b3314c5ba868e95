// Calendar API events to calendar events, with the application's and the tool's rules.
#include "core/calendar/CalendarEventConversion.h"

#include <set>

#include "core/calendar/MeetingServiceHosts.h"
#include "core/people/MeetingParticipants.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Regex;
using platform::Text;
using platform::TimePoint;
using APIEvent = CalendarEventConversion::APIEvent;

namespace {

// `word` is lower-case.
bool isWord(const std::optional<std::string>& text, std::string_view word) {
  return text && Text::lowercased(*text) == word;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return Text::lowercased(a) == Text::lowercased(b);
}

std::optional<std::string> nonBlankTrimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = Text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool isCalendarAddress(const std::optional<std::string>& email) {
  if (!email) return false;
  const std::string lowered = Text::lowercased(Text::trim(*email));
  return lowered.ends_with(MeetingServiceHosts::resourceCalendarSuffix) ||
         lowered.ends_with(MeetingServiceHosts::groupCalendarSuffix);
}

std::string hostPattern(std::string_view host) {
  return Regex::escape(host);
}

const std::vector<Regex>& meetingLinkPatterns() {
  static const std::vector<Regex> patterns = [] {
    const std::string run = "[\\w.-]*";
    const std::vector<std::string> hosts = {
        run + hostPattern(MeetingServiceHosts::zoom),
        hostPattern(MeetingServiceHosts::googleMeet),
        hostPattern(MeetingServiceHosts::microsoftTeams),
        run + hostPattern(MeetingServiceHosts::webex),
        run + hostPattern(MeetingServiceHosts::goToMeeting),
        run + hostPattern(MeetingServiceHosts::goTo),
        hostPattern(MeetingServiceHosts::whereby),
        hostPattern(MeetingServiceHosts::jitsiMeet),
        run + hostPattern(MeetingServiceHosts::around),
        "meeting\\.[\\w.-]+",
        "meet\\.[\\w.-]+",
        "conference\\.[\\w.-]+",
    };
    std::vector<Regex> compiled;
    for (const auto& host : hosts) {
      try {
        compiled.emplace_back("https?://" + host + "/[^\\s<>\"']+", Regex::caseInsensitive);
      } catch (const Error&) {
        // A pattern that does not compile is passed over; the others still apply.
      }
    }
    return compiled;
  }();
  return patterns;
}

// Searched ignoring case; everything from the first occurrence on is cut.
const std::vector<Regex>& descriptionCutMarkers() {
  static const std::vector<Regex> markers = [] {
    std::vector<Regex> compiled;
    for (const char* marker : {"-::~:~::~", "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500",
                               "__________", "Microsoft Teams Need help?"}) {
      compiled.emplace_back(Regex::escape(marker), Regex::caseInsensitive);
    }
    return compiled;
  }();
  return markers;
}

const std::vector<std::string>& boilerplatePrefixes() {
  static const std::vector<std::string> prefixes = {"join with google meet",
                                                    "únete con google meet",
                                                    "unirse con google meet",
                                                    "participar com o google meet",
                                                    "meeting link:",
                                                    "enlace de la videollamada:",
                                                    "or dial:",
                                                    "o marca el:",
                                                    "more phone numbers:",
                                                    "más números de teléfono:",
                                                    "join zoom meeting",
                                                    "unirse a la reunión zoom",
                                                    "meeting id:",
                                                    "id de reunión:",
                                                    "passcode:",
                                                    "código de acceso:",
                                                    "one tap mobile",
                                                    "dial by your location",
                                                    "find your local number",
                                                    "join on your computer",
                                                    "click here to join the meeting",
                                                    "learn more about meet",
                                                    "más información sobre meet"};
  return prefixes;
}

bool isBareMeetingLinkLine(const std::string& line) {
  const std::string lowered = Text::lowercased(line);
  if (!lowered.starts_with("https://") && !lowered.starts_with("http://")) return false;
  if (line.find_first_of(" \t") != std::string::npos) return false;
  for (const auto host : {MeetingServiceHosts::googleMeet, MeetingServiceHosts::zoom,
                          MeetingServiceHosts::microsoftTeams, MeetingServiceHosts::googleMeetDialIn}) {
    if (Text::contains(lowered, std::string(host) + "/")) return true;
  }
  return false;
}

constexpr std::size_t descriptionLimit = 1200;

// The event's identity, title and times, which both rules take alike; the title of an event without
// a summary is each rule's own.
CalendarEvent identifiedEvent(const APIEvent& api, const std::string& accountEmail,
                              const std::string& calendarId, const char* untitled, TimePoint start,
                              TimePoint end) {
  CalendarEvent event;
  event.id = api.id;
  event.iCalUID = api.iCalUID;
  event.accountEmail = accountEmail;
  event.calendarId = calendarId;
  event.title = api.summary.value_or(untitled);
  event.startDate = start;
  event.endDate = end;
  return event;
}

}  // namespace

bool CalendarEventConversion::isNonMeeting(const APIEvent& event) {
  static const std::set<std::string> ignoredTypes = {"focustime", "outofoffice", "workinglocation",
                                                     "birthday"};
  if (isWord(event.status, "cancelled")) return true;
  if (event.eventType && ignoredTypes.contains(Text::lowercased(Text::trim(*event.eventType)))) return true;
  return isWord(event.transparency, "transparent");
}

bool CalendarEventConversion::lacksDateTimes(const APIEvent& event) {
  return !event.start || !event.start->dateTime || !event.end || !event.end->dateTime;
}

std::optional<TimePoint> CalendarEventConversion::parseDateTime(std::string_view text) {
  return platform::Dates::parseISO8601(text);
}

bool CalendarEventConversion::isRelevantAttendee(const APIEvent::Attendee& attendee) {
  if (attendee.resource.value_or(false)) return false;
  if (isWord(attendee.responseStatus, "declined")) return false;
  return !isCalendarAddress(attendee.email);
}

std::vector<APIEvent::Attendee> CalendarEventConversion::relevantAttendees(const APIEvent& event) {
  std::vector<APIEvent::Attendee> relevant;
  if (!event.attendees) return relevant;
  for (const auto& attendee : *event.attendees) {
    if (isRelevantAttendee(attendee)) relevant.push_back(attendee);
  }
  return relevant;
}

std::vector<std::string> CalendarEventConversion::attendeeDisplays(const APIEvent& event) {
  std::vector<std::string> displays;
  for (const auto& attendee : relevantAttendees(event)) {
    if (auto display = CalendarAttendeeFormatting::display(attendee.email, attendee.displayName)) {
      displays.push_back(std::move(*display));
    }
  }
  return displays;
}

std::optional<std::string> CalendarEventConversion::organizerDisplay(const APIEvent& event) {
  if (!event.organizer) return std::nullopt;
  const std::string email = Text::trim(event.organizer->email.value_or(""));
  if (isCalendarAddress(email)) return std::nullopt;
  const std::string name = Text::trim(event.organizer->displayName.value_or(""));
  if (!email.empty() && !name.empty() && !sameIgnoringCase(name, email)) return name + " <" + email + ">";
  if (!email.empty()) return email;
  if (!name.empty()) return name;
  return std::nullopt;
}

std::vector<std::string> CalendarEventConversion::distinctAttachmentTitles(const APIEvent& event) {
  std::vector<std::string> titles;
  if (!event.attachments) return titles;
  std::set<std::string> seen;
  for (const auto& attachment : *event.attachments) {
    const auto title = nonBlankTrimmed(attachment.title);
    if (!title) continue;
    if (!seen.insert(Text::lowercased(*title)).second) continue;
    titles.push_back(*title);
    if (titles.size() == 6) break;
  }
  return titles;
}

std::optional<APIEvent::Attendee> CalendarEventConversion::selfAttendee(
    const std::vector<APIEvent::Attendee>& attendees, std::string_view accountEmail,
    std::string_view calendarId) {
  const std::string account = Text::trim(accountEmail);
  if (account.empty()) return std::nullopt;
  if (calendarId != "primary" && !sameIgnoringCase(calendarId, account)) return std::nullopt;
  for (const auto& attendee : attendees) {
    if (attendee.email && sameIgnoringCase(Text::trim(*attendee.email), account)) return attendee;
  }
  return std::nullopt;
}

std::optional<std::string> CalendarEventConversion::resolvedSelfResponseStatus(const APIEvent& event,
                                                                               std::string_view accountEmail,
                                                                               std::string_view calendarId) {
  const std::vector<APIEvent::Attendee> all = event.attendees.value_or(std::vector<APIEvent::Attendee>{});
  std::optional<APIEvent::Attendee> self;
  for (const auto& attendee : all) {
    if (attendee.isSelf.value_or(false)) {
      self = attendee;
      break;
    }
  }
  if (!self) self = selfAttendee(all, accountEmail, calendarId);
  const bool organizerIsSelf = event.organizer && event.organizer->isSelf.value_or(false);
  const bool userIsOrganizer = organizerIsSelf || (self && self->organizer.value_or(false));
  if (organizerIsSelf && !self) return "accepted";
  if (userIsOrganizer && self) {
    const auto status = nonBlankTrimmed(self->responseStatus);
    if (isWord(status, "declined")) return status;
    return "accepted";
  }
  if (!self) return std::nullopt;
  return nonBlankTrimmed(self->responseStatus);
}

std::optional<std::string> CalendarEventConversion::cleanedDescription(
    const std::optional<std::string>& description) {
  if (!description) return std::nullopt;
  std::string text = Text::trim(*description);
  if (text.empty()) return std::nullopt;

  for (const auto& marker : descriptionCutMarkers()) {
    if (const auto match = marker.firstMatch(text)) text.resize(match->groups[0].begin);
  }
  static const std::vector<std::pair<Regex, std::string>> markup = {
      {Regex("(?i)<br\\s*/?>"), "\n"},
      {Regex("(?i)</(p|div|li|tr|h[1-6])>"), "\n"},
      {Regex("(?i)<li[^>]*>"), "- "},
      {Regex("<[^>]+>"), ""},
  };
  for (const auto& [pattern, replacement] : markup) text = pattern.replaceAll(text, replacement);
  for (const auto& [entity, replacement] :
       std::vector<std::pair<std::string, std::string>>{{"&nbsp;", " "},
                                                        {"&amp;", "&"},
                                                        {"&lt;", "<"},
                                                        {"&gt;", ">"},
                                                        {"&quot;", "\""},
                                                        {"&#39;", "'"},
                                                        {"&apos;", "'"}}) {
    text = Text::replaceAll(text, entity, replacement);
  }

  std::vector<std::string> kept;
  for (const auto& piece : Text::splitLines(text)) {
    std::string line = Text::trim(piece);
    if (line.empty()) continue;
    const std::string lowered = Text::lowercased(line);
    bool boilerplate = false;
    for (const auto& prefix : boilerplatePrefixes()) {
      if (lowered.starts_with(prefix)) {
        boilerplate = true;
        break;
      }
    }
    if (boilerplate || isBareMeetingLinkLine(line)) continue;
    kept.push_back(std::move(line));
  }
  std::string result = Text::trim(Text::join(kept, "\n"));
  if (result.empty()) return std::nullopt;
  if (Text::graphemeCount(result) <= descriptionLimit) return result;
  return Text::trim(Text::graphemePrefix(result, descriptionLimit)) + "\u2026";
}

std::optional<std::string> CalendarEventConversion::findMeetingLink(std::string_view text) {
  for (const auto& pattern : meetingLinkPatterns()) {
    if (const auto match = pattern.firstMatch(text)) return match->text(text);
  }
  return std::nullopt;
}

std::optional<std::string> CalendarEventConversion::applicationMeetingLink(const APIEvent& event) {
  if (event.conferenceEntryPoints) {
    for (const auto& entry : *event.conferenceEntryPoints) {
      if (entry.entryPointType == "video" && entry.uri) return entry.uri;
    }
  }
  if (event.hangoutLink) return event.hangoutLink;
  if (event.location && !event.location->empty()) {
    if (auto link = findMeetingLink(*event.location)) return link;
  }
  if (event.description && !event.description->empty()) return findMeetingLink(*event.description);
  return std::nullopt;
}

std::optional<CalendarEvent> CalendarEventConversion::applicationEvent(
    const APIEvent& api, const std::string& accountEmail, const std::string& calendarId,
    const std::optional<std::string>& calendarColor) {
  if (isNonMeeting(api) || lacksDateTimes(api)) return std::nullopt;
  const auto start = parseDateTime(*api.start->dateTime);
  const auto end = parseDateTime(*api.end->dateTime);
  if (!start || !end) return std::nullopt;

  CalendarEvent event = identifiedEvent(api, accountEmail, calendarId, "Untitled Event", *start, *end);
  event.attendees = attendeeDisplays(api);
  event.meetingLink = applicationMeetingLink(api);
  event.calendarColor = calendarColor;
  event.selfResponseStatus = resolvedSelfResponseStatus(api, accountEmail, calendarId);
  event.description = cleanedDescription(api.description);
  event.organizer = organizerDisplay(api);
  event.location = nonBlankTrimmed(api.location);
  event.attachmentTitles = distinctAttachmentTitles(api);
  return event;
}

std::optional<TimePoint> CalendarEventConversion::commandLineEventDate(
    const std::optional<APIEvent::EventTime>& time) {
  if (!time) return std::nullopt;
  if (time->dateTime) return parseDateTime(*time->dateTime);
  if (time->date) return platform::Dates::parse(*time->date, "yyyy-MM-dd");
  return std::nullopt;
}

std::optional<CalendarEvent> CalendarEventConversion::commandLineEvent(const APIEvent& api,
                                                                       const std::string& accountEmail,
                                                                       const std::string& calendarId,
                                                                       bool allowAllDayOrNonMeeting) {
  if (!allowAllDayOrNonMeeting && (isNonMeeting(api) || lacksDateTimes(api))) return std::nullopt;
  const auto start = commandLineEventDate(api.start);
  const auto end = commandLineEventDate(api.end);
  if (!start || !end) return std::nullopt;

  CalendarEvent event = identifiedEvent(api, accountEmail, calendarId, "Untitled meeting", *start, *end);

  // The user's own response is read before the attendee filters, so a declined user still has one.
  for (const auto& attendee : api.attendees.value_or(std::vector<APIEvent::Attendee>{})) {
    const bool own = attendee.isSelf.value_or(false) ||
                     (attendee.email && (sameIgnoringCase(*attendee.email, accountEmail) ||
                                         sameIgnoringCase(*attendee.email, calendarId)));
    if (own && !event.selfResponseStatus && attendee.responseStatus)
      event.selfResponseStatus = attendee.responseStatus;
  }
  event.attendees = attendeeDisplays(api);

  std::optional<std::string> video;
  std::optional<std::string> firstWebLink;
  for (const auto& entry : api.conferenceEntryPoints.value_or(std::vector<APIEvent::EntryPoint>{})) {
    if (!entry.uri) continue;
    if (!video && isWord(entry.entryPointType, "video") && !entry.uri->empty()) video = entry.uri;
    const std::string lowered = Text::lowercased(*entry.uri);
    if (!firstWebLink && (lowered.starts_with("https://") || lowered.starts_with("http://")))
      firstWebLink = entry.uri;
  }
  if (video) {
    event.meetingLink = video;
  } else if (api.hangoutLink) {
    event.meetingLink = api.hangoutLink;
  } else {
    event.meetingLink = firstWebLink;
  }
  return event;
}

}  // namespace murmelvane
