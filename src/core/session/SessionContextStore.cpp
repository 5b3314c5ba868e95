// The meeting context's stored form inside metadata.json and its revision counting.
#include "core/session/SessionContextStore.h"

#include <cmath>
#include <limits>

#include "platform/Dates.h"

namespace murmelvane {

using platform::Dates;
using platform::Json;
using platform::JsonFile;
using platform::TimePoint;

SessionContextStoreError::SessionContextStoreError(Code code, std::string description)
    : Error(errorDomain, code, std::move(description)) {}

namespace {

// Thrown inside decoding only; any decoding failure makes the whole stored context unreadable.
struct Unreadable {
  std::string reason;
};

std::optional<std::int64_t> integerValue(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(unsignedValue);
  }
  // JSON readers hand 2.0 over as a number that converts to 2 exactly; so does this one.
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2233720368547758e18 &&
        number < 9.2233720368547758e18) {
      return static_cast<std::int64_t>(number);
    }
  }
  return std::nullopt;
}

const Json* member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string requiredString(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr) throw Unreadable{"missing \"" + std::string(key) + "\""};
  if (!value->is_string()) throw Unreadable{"\"" + std::string(key) + "\" is not a string"};
  return value->get<std::string>();
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) throw Unreadable{"\"" + std::string(key) + "\" is not a string"};
  return value->get<std::string>();
}

std::optional<TimePoint> optionalDate(const Json& object, std::string_view key) {
  const auto text = optionalString(object, key);
  if (!text) return std::nullopt;
  auto date = SessionContextStore::parseDate(*text);
  if (!date) throw Unreadable{"Unrecognized date: " + *text};
  return date;
}

std::vector<std::string> stringList(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr) return {};
  if (!value->is_array()) throw Unreadable{"\"" + std::string(key) + "\" is not an array"};
  std::vector<std::string> result;
  for (const auto& item : *value) {
    if (!item.is_string())
      throw Unreadable{"\"" + std::string(key) + "\" holds a value that is not a string"};
    result.push_back(item.get<std::string>());
  }
  return result;
}

const Json& requiredObject(const Json& value) {
  if (!value.is_object()) throw Unreadable{"an entry is not an object"};
  return value;
}

MeetingParticipant decodeParticipant(const Json& value) {
  const Json& object = requiredObject(value);
  MeetingParticipant participant;
  participant.name = optionalString(object, "name");
  participant.email = optionalString(object, "email");
  const auto affiliation = participantAffiliation(requiredString(object, "affiliation"));
  if (!affiliation) throw Unreadable{"unknown affiliation"};
  participant.affiliation = *affiliation;
  const auto source = participantSource(requiredString(object, "source"));
  if (!source) throw Unreadable{"unknown participant source"};
  participant.source = *source;
  return participant;
}

ContextSource decodeSource(const Json& value) {
  const Json& object = requiredObject(value);
  ContextSource source;
  const auto kind = participantSource(requiredString(object, "kind"));
  if (!kind) throw Unreadable{"unknown source kind"};
  source.kind = *kind;
  source.eventId = optionalString(object, "eventId");
  source.accountEmail = optionalString(object, "accountEmail");
  source.updatedAt = optionalDate(object, "updatedAt");
  return source;
}

template <typename T>
std::vector<T> decodeList(const Json& object, std::string_view key, T (*decode)(const Json&)) {
  const Json* value = member(object, key);
  if (value == nullptr) return {};
  if (!value->is_array()) throw Unreadable{"\"" + std::string(key) + "\" is not an array"};
  std::vector<T> result;
  for (const auto& item : *value) result.push_back(decode(item));
  return result;
}

SessionContext decodeContext(const Json& object) {
  SessionContext context;
  context.title = requiredString(object, "title");
  context.accountEmail = optionalString(object, "accountEmail");
  context.startDate = optionalDate(object, "startDate");
  context.participants = decodeList<MeetingParticipant>(object, "participants", decodeParticipant);
  context.sources = decodeList<ContextSource>(object, "sources", decodeSource);
  context.revision = 1;
  if (const Json* revision = member(object, "revision")) {
    const auto value = integerValue(*revision);
    if (!value) throw Unreadable{"\"revision\" is not an integer"};
    context.revision = *value;
  }
  context.excluded = stringList(object, "excluded");
  context.agenda = optionalString(object, "agenda");
  context.organizer = optionalString(object, "organizer");
  context.attachmentTitles = stringList(object, "attachmentTitles");
  return context;
}

Json encodeContext(const SessionContext& context) {
  Json object = Json::object();
  object["title"] = context.title;
  if (context.accountEmail) object["accountEmail"] = *context.accountEmail;
  if (context.startDate) object["startDate"] = SessionContextStore::formatDate(*context.startDate);
  Json participants = Json::array();
  for (const auto& participant : context.participants) {
    Json item = Json::object();
    if (participant.name) item["name"] = *participant.name;
    if (participant.email) item["email"] = *participant.email;
    item["affiliation"] = rawValue(participant.affiliation);
    item["source"] = rawValue(participant.source);
    participants.push_back(std::move(item));
  }
  object["participants"] = std::move(participants);
  Json sources = Json::array();
  for (const auto& source : context.sources) {
    Json item = Json::object();
    item["kind"] = rawValue(source.kind);
    if (source.eventId) item["eventId"] = *source.eventId;
    if (source.accountEmail) item["accountEmail"] = *source.accountEmail;
    if (source.updatedAt) item["updatedAt"] = SessionContextStore::formatDate(*source.updatedAt);
    sources.push_back(std::move(item));
  }
  object["sources"] = std::move(sources);
  object["revision"] = context.revision;
  if (!context.excluded.empty()) object["excluded"] = context.excluded;
  if (context.agenda && !context.agenda->empty()) object["agenda"] = *context.agenda;
  if (context.organizer && !context.organizer->empty()) object["organizer"] = *context.organizer;
  if (!context.attachmentTitles.empty()) object["attachmentTitles"] = context.attachmentTitles;
  return object;
}

// The stored context; nullopt when none is stored. A stored value that cannot be decoded throws
// Unreadable with the reason.
std::optional<SessionContext> storedContextOrThrow(const Json& metadata) {
  const auto found = metadata.find(SessionContextStore::metadataKey);
  if (found == metadata.end() || found->is_null()) return std::nullopt;
  if (!found->is_object()) throw Unreadable{"it is not an object"};
  try {
    return decodeContext(*found);
  } catch (const Json::exception& error) {
    throw Unreadable{error.what()};
  }
}

std::optional<SessionContext> decodedStoredContext(const Json& metadata) {
  try {
    return storedContextOrThrow(metadata);
  } catch (const Unreadable&) {
    return std::nullopt;
  }
}

const Json* legacyCalendarEvent(const Json& metadata) {
  const auto found = metadata.find(SessionContextStore::legacyCalendarKey);
  if (found == metadata.end() || !found->is_object()) return nullptr;
  return &*found;
}

std::optional<std::int64_t> storedRevision(const Json& metadata) {
  if (!metadata.is_object()) return std::nullopt;
  const auto stored = metadata.find(SessionContextStore::metadataKey);
  if (stored == metadata.end() || !stored->is_object()) return std::nullopt;
  const auto revision = stored->find("revision");
  if (revision == stored->end()) return std::nullopt;
  return integerValue(*revision);
}

void writeContext(const SessionContext& context, std::int64_t revision, Json& metadata) {
  if (metadata.is_null()) metadata = Json::object();
  if (!metadata.is_object()) {
    throw SessionContextStoreError(
        SessionContextStoreError::metadataNotObject,
        "The session metadata is not a JSON object, so the meeting context cannot be stored.");
  }
  SessionContext stored = context;
  stored.revision = revision;
  metadata[std::string(SessionContextStore::metadataKey)] = encodeContext(stored);
}

// The members of the legacy event; a member of another type counts as missing.
std::optional<std::string> eventString(const Json& event, std::string_view key) {
  const auto found = event.find(key);
  if (found == event.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::vector<std::string> eventStrings(const Json& event, std::string_view key) {
  std::vector<std::string> result;
  const auto found = event.find(key);
  if (found == event.end() || !found->is_array()) return result;
  for (const auto& item : *found) {
    if (item.is_string()) result.push_back(item.get<std::string>());
  }
  return result;
}

}  // namespace

SessionContext SessionContext::fromCalendarEvent(const Json& event) {
  if (!event.is_object())
    return fromCalendar("", std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
  const auto startText = eventString(event, "startDate");
  const std::optional<TimePoint> start =
      startText ? SessionContextStore::parseDate(*startText) : std::nullopt;
  auto eventId = eventString(event, "eventId");
  if (!eventId) eventId = eventString(event, "id");
  return fromCalendar(eventString(event, "title").value_or(""), eventString(event, "accountEmail"),
                      eventStrings(event, "attendees"), start, eventId, eventString(event, "description"),
                      eventString(event, "organizer"), eventStrings(event, "attachmentTitles"));
}

std::optional<SessionContext> SessionContextStore::context(const Json& in) {
  if (!in.is_object()) return std::nullopt;
  const Json* event = legacyCalendarEvent(in);
  if (auto decoded = decodedStoredContext(in)) {
    const bool hasCalendarSource =
        std::any_of(decoded->sources.begin(), decoded->sources.end(),
                    [](const ContextSource& s) { return s.kind == ParticipantSource::calendar; });
    if (hasCalendarSource || event == nullptr) return decoded;
    // A context edited by hand before the event was stored with it: the event's details win,
    // the hand-kept people and exclusions stay.
    SessionContext fresh = SessionContext::fromCalendarEvent(*event);
    fresh.revision = decoded->revision;
    fresh.excluded = decoded->excluded;
    std::erase_if(fresh.participants, [&](const MeetingParticipant& p) { return fresh.excludes(p); });
    fresh.absorb(*decoded);
    fresh.reclassifyUnknownAffiliations();
    return fresh;
  }
  if (event != nullptr) return SessionContext::fromCalendarEvent(*event);
  return std::nullopt;
}

namespace {

// Why the stored context cannot be decoded, when it is present and cannot.
std::optional<std::string> contextProblem(const Json& in) {
  try {
    storedContextOrThrow(in);
  } catch (const Unreadable& damage) {
    return damage.reason;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SessionContext> SessionContextStore::checkedContext(const Json& in) {
  if (!in.is_object()) return std::nullopt;
  if (const auto problem = contextProblem(in)) {
    throw SessionContextStoreError(SessionContextStoreError::contextUnreadable,
                                   "The meeting context stored in the session metadata could not be read (" +
                                       *problem + "), so it was left unchanged.");
  }
  return context(in);
}

std::optional<TimePoint> SessionContextStore::recordedDate(const Json& metadata,
                                                           const std::filesystem::path& sessionFolder) {
  const auto text = SessionMetadataFile::text(sessionFolder, metadata, "recordedAt");
  if (!text) return std::nullopt;
  if (auto date = parseDate(*text)) return date;
  SessionMetadataFile::reportUnusableValue(sessionFolder, "recordedAt", "is not a date");
  return std::nullopt;
}

std::optional<SessionContext> SessionContextStore::contextReporting(
    const Json& in, const std::filesystem::path& sessionFolder) {
  if (!in.is_object()) return std::nullopt;
  if (const auto problem = contextProblem(in)) {
    SessionMetadataFile::reportUnusableValue(sessionFolder, metadataKey,
                                             "could not be read (" + *problem + ")");
  }
  return context(in);
}

void SessionContextStore::store(const SessionContext& context, Json& in) {
  const std::int64_t previous = storedRevision(in).value_or(0);
  if (previous == std::numeric_limits<std::int64_t>::max()) {
    throw SessionContextStoreError(SessionContextStoreError::revisionOverflow,
                                   "The meeting context's revision cannot be raised any further.");
  }
  writeContext(context, previous + 1, in);
}

void SessionContextStore::storePreservingRevision(const SessionContext& context, Json& in) {
  writeContext(context, storedRevision(in).value_or(context.revision), in);
}

std::optional<std::int64_t> SessionContextStore::generatedRevision(const Json& in) {
  if (!in.is_object()) return std::nullopt;
  const auto ai = in.find(aiMetadataKey);
  if (ai == in.end() || !ai->is_object()) return std::nullopt;
  const auto revision = ai->find(contextRevisionKey);
  if (revision == ai->end()) return std::nullopt;
  return integerValue(*revision);
}

bool SessionContextStore::isRecapStale(const Json& in) {
  const auto context = SessionContextStore::context(in);
  if (!context) return false;
  return generatedRevision(in).value_or(1) < context->revision;
}

std::optional<TimePoint> SessionContextStore::parseDate(std::string_view text) {
  if (auto date = Dates::parse(text, datePattern, "", "en_US_POSIX")) return date;
  return Dates::parseISO8601(text);
}

std::string SessionContextStore::formatDate(TimePoint date) {
  return Dates::format(date, datePattern, "", "en_US_POSIX");
}

bool SessionContextStore::updateContext(const std::filesystem::path& sessionFolder,
                                        const std::function<bool(SessionContext&)>& change,
                                        bool preservingRevision, SessionMetadataFile::NewFile newFile) {
  return SessionMetadataFile::update(
      sessionFolder,
      [&](Json& metadata) {
        const SessionContext original = checkedContext(metadata).value_or(SessionContext{});
        SessionContext edited = original;
        if (!change(edited) || edited.isEquivalent(original)) return false;
        if (preservingRevision) {
          storePreservingRevision(edited, metadata);
        } else {
          store(edited, metadata);
        }
        return true;
      },
      newFile);
}

}  // namespace murmelvane
