// The meeting context records, participant operations, calendar construction and merge rules.
#include "core/session/SessionContext.h"

#include <algorithm>
#include <set>
#include <utility>

#include "core/people/MeetingParticipants.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

namespace {

bool optionalTextsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || MeetingParticipants::textsEqual(*a, *b);
}

bool textListsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const std::string& x, const std::string& y) {
    return MeetingParticipants::textsEqual(x, y);
  });
}

bool containsText(const std::vector<std::string>& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& item) { return MeetingParticipants::textsEqual(item, text); });
}

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

ParticipantAffiliation sideByDomain(std::string_view emailDomain, std::string_view accountDomain) {
  if (MeetingParticipants::consumerEmailDomains().count(Text::lowercased(accountDomain)) > 0) {
    return ParticipantAffiliation::external;
  }
  return MeetingParticipants::textsEqual(emailDomain, accountDomain) ? ParticipantAffiliation::internal
                                                                     : ParticipantAffiliation::external;
}

std::optional<std::string> firstNameToken(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  auto tokens = MeetingParticipants::normalizedNameTokens(*name);
  if (tokens.empty()) return std::nullopt;
  return std::move(tokens.front());
}

}  // namespace

std::string rawValue(ParticipantSource source) {
  return source == ParticipantSource::calendar ? "calendar" : "manual";
}

std::string rawValue(ParticipantAffiliation affiliation) {
  switch (affiliation) {
    case ParticipantAffiliation::internal:
      return "internal";
    case ParticipantAffiliation::external:
      return "external";
    case ParticipantAffiliation::unknown:
      break;
  }
  return "unknown";
}

std::optional<ParticipantSource> participantSource(std::string_view raw) {
  if (raw == "calendar") return ParticipantSource::calendar;
  if (raw == "manual") return ParticipantSource::manual;
  return std::nullopt;
}

std::optional<ParticipantAffiliation> participantAffiliation(std::string_view raw) {
  if (raw == "internal") return ParticipantAffiliation::internal;
  if (raw == "external") return ParticipantAffiliation::external;
  if (raw == "unknown") return ParticipantAffiliation::unknown;
  return std::nullopt;
}

// MARK: MeetingParticipant

std::string MeetingParticipant::displayValue() const {
  if (name && email) return *name + " <" + *email + ">";
  if (name) return *name;
  if (email) return *email;
  return "";
}

std::string MeetingParticipant::identityKey() const {
  if (email) return Text::lowercased(*email);
  if (name) return Text::lowercased(*name);
  return "";
}

bool MeetingParticipant::isSamePerson(const MeetingParticipant& as) const {
  if (email && as.email) return MeetingParticipants::textsEqualIgnoringCase(*email, *as.email);
  if (name && as.name) return MeetingParticipants::textsEqualIgnoringCase(*name, *as.name);
  return false;
}

bool MeetingParticipant::matches(std::string_view text) const {
  const std::string query = Text::lowercased(MeetingParticipants::singleLine(text));
  if (query.empty()) return false;
  const auto equalsLowered = [&](const std::string& value) {
    return MeetingParticipants::textsEqual(query, Text::lowercased(value));
  };
  return (email && equalsLowered(*email)) || (name && equalsLowered(*name)) || equalsLowered(displayValue());
}

MeetingParticipant MeetingParticipant::merging(const MeetingParticipant& newer) const {
  MeetingParticipant result;
  result.name = newer.name ? newer.name : name;
  result.email = newer.email ? newer.email : email;
  result.affiliation = newer.affiliation == ParticipantAffiliation::unknown ? affiliation : newer.affiliation;
  result.source = source == ParticipantSource::calendar ? ParticipantSource::calendar : newer.source;
  return result;
}

std::optional<MeetingParticipant> MeetingParticipant::parse(std::string_view text,
                                                            const std::optional<std::string>& accountDomain,
                                                            std::optional<ParticipantAffiliation> affiliation,
                                                            ParticipantSource source) {
  const std::string line = MeetingParticipants::singleLine(text);
  if (line.empty()) return std::nullopt;

  MeetingParticipant participant;
  participant.source = source;
  const std::size_t open = line.rfind('<');
  const std::size_t close = line.rfind('>');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    participant.name = nonEmpty(MeetingParticipants::singleLine(std::string_view(line).substr(0, open)));
    participant.email =
        nonEmpty(MeetingParticipants::singleLine(std::string_view(line).substr(open + 1, close - open - 1)));
    if (!participant.name && !participant.email) return std::nullopt;
  } else if (MeetingParticipants::emailDomain(line)) {
    participant.email = line;
  } else {
    participant.name = line;
    participant.affiliation = affiliation.value_or(ParticipantAffiliation::unknown);
    return participant;
  }

  if (affiliation) {
    participant.affiliation = *affiliation;
  } else if (participant.email && accountDomain && MeetingParticipants::emailDomain(*participant.email)) {
    participant.affiliation = MeetingParticipants::isInternal(*participant.email, accountDomain)
                                  ? ParticipantAffiliation::internal
                                  : ParticipantAffiliation::external;
  } else {
    participant.affiliation = ParticipantAffiliation::unknown;
  }
  return participant;
}

bool MeetingParticipant::operator==(const MeetingParticipant& other) const {
  return optionalTextsEqual(name, other.name) && optionalTextsEqual(email, other.email) &&
         affiliation == other.affiliation && source == other.source;
}

bool ContextSource::operator==(const ContextSource& other) const {
  return kind == other.kind && optionalTextsEqual(eventId, other.eventId) &&
         optionalTextsEqual(accountEmail, other.accountEmail) && updatedAt == other.updatedAt;
}

// MARK: SessionContext construction and views

SessionContext SessionContext::fromCalendar(
    std::string_view calendarTitle, const std::optional<std::string>& accountEmail,
    const std::vector<std::string>& attendees, std::optional<platform::TimePoint> startDate,
    const std::optional<std::string>& eventId, const std::optional<std::string>& agenda,
    const std::optional<std::string>& organizer, const std::vector<std::string>& attachmentTitles) {
  SessionContext context;
  context.title = MeetingParticipants::singleLine(calendarTitle);
  if (accountEmail) context.accountEmail = nonEmpty(MeetingParticipants::singleLine(*accountEmail));
  const std::optional<std::string> domain =
      context.accountEmail ? MeetingParticipants::emailDomain(*context.accountEmail) : std::nullopt;
  // The agenda keeps its inner line breaks: it is read as prose, not as a single field.
  if (agenda) context.agenda = nonEmpty(Text::trim(*agenda));
  if (organizer) context.organizer = nonEmpty(MeetingParticipants::singleLine(*organizer));
  for (const auto& attendee : MeetingParticipants::visible(attendees)) {
    if (auto participant =
            MeetingParticipant::parse(attendee, domain, std::nullopt, ParticipantSource::calendar)) {
      context.participants.push_back(std::move(*participant));
    }
  }
  context.sources.push_back(
      ContextSource{ParticipantSource::calendar, eventId, context.accountEmail, std::nullopt});
  context.revision = 1;
  context.startDate = startDate;
  context.attachmentTitles = attachmentTitles;
  return context;
}

std::optional<std::string> SessionContext::accountDomain() const {
  if (!accountEmail) return std::nullopt;
  return MeetingParticipants::emailDomain(*accountEmail);
}

std::vector<std::string> SessionContext::internalParticipants() const {
  std::vector<std::string> result;
  for (const auto& participant : participants) {
    if (participant.affiliation == ParticipantAffiliation::internal)
      result.push_back(participant.displayValue());
  }
  return result;
}

std::vector<std::string> SessionContext::externalParticipants() const {
  std::vector<std::string> result;
  for (const auto& participant : participants) {
    if (participant.affiliation != ParticipantAffiliation::internal)
      result.push_back(participant.displayValue());
  }
  return result;
}

bool SessionContext::isEmpty() const {
  return title.empty() && participants.empty();
}

bool SessionContext::isEquivalent(const SessionContext& to) const {
  SessionContext other = to;
  other.revision = revision;
  return *this == other;
}

bool SessionContext::operator==(const SessionContext& other) const {
  return MeetingParticipants::textsEqual(title, other.title) &&
         optionalTextsEqual(accountEmail, other.accountEmail) && startDate == other.startDate &&
         participants == other.participants && sources == other.sources && revision == other.revision &&
         textListsEqual(excluded, other.excluded) && optionalTextsEqual(agenda, other.agenda) &&
         optionalTextsEqual(organizer, other.organizer) &&
         textListsEqual(attachmentTitles, other.attachmentTitles);
}

// MARK: Edits

bool SessionContext::excludes(const MeetingParticipant& participant) const {
  return containsText(excluded, participant.identityKey());
}

bool SessionContext::upsert(const MeetingParticipant& participant) {
  const std::vector<MeetingParticipant> participantsBefore = participants;
  const std::vector<std::string> excludedBefore = excluded;

  const std::string key = participant.identityKey();
  std::erase_if(excluded,
                [&](const std::string& item) { return MeetingParticipants::textsEqual(item, key); });
  const auto same =
      std::find_if(participants.begin(), participants.end(),
                   [&](const MeetingParticipant& held) { return held.isSamePerson(participant); });
  if (same != participants.end()) {
    *same = same->merging(participant);
  } else {
    participants.push_back(participant);
  }

  if (participants == participantsBefore && textListsEqual(excluded, excludedBefore)) return false;

  const bool hasManualSource = std::any_of(sources.begin(), sources.end(), [](const ContextSource& source) {
    return source.kind == ParticipantSource::manual;
  });
  if (participant.source == ParticipantSource::manual && !hasManualSource) {
    sources.push_back(ContextSource{ParticipantSource::manual, std::nullopt, std::nullopt,
                                    platform::Clock::system().now()});
  }
  return true;
}

bool SessionContext::detach(std::string_view text) {
  std::string key;
  const auto match =
      std::find_if(participants.begin(), participants.end(),
                   [&](const MeetingParticipant& participant) { return participant.matches(text); });
  if (match != participants.end()) {
    key = match->identityKey();
    participants.erase(match);
  } else {
    const auto parsed =
        MeetingParticipant::parse(text, accountDomain(), std::nullopt, ParticipantSource::manual);
    if (!parsed) return false;
    key = parsed->identityKey();
  }
  if (!containsText(excluded, key)) excluded.push_back(std::move(key));
  return true;
}

void SessionContext::absorb(const SessionContext& other) {
  // Union of the exclusions, each key once: this context's order, then the other's new keys.
  std::vector<std::string> mergedExcluded;
  std::set<std::string> seenKeys;
  for (const std::vector<std::string>* list : {&std::as_const(excluded), &other.excluded}) {
    for (const auto& key : *list) {
      if (seenKeys.insert(MeetingParticipants::canonicalForm(key)).second) mergedExcluded.push_back(key);
    }
  }
  excluded = std::move(mergedExcluded);

  if (!accountEmail) accountEmail = other.accountEmail;
  if (!startDate) startDate = other.startDate;
  if (title.empty()) title = other.title;
  if (!agenda) agenda = other.agenda;
  if (!organizer) organizer = other.organizer;
  if (attachmentTitles.empty()) attachmentTitles = other.attachmentTitles;

  for (const auto& source : other.sources) {
    const bool held = std::any_of(sources.begin(), sources.end(), [&](const ContextSource& mine) {
      return mine.kind == source.kind && optionalTextsEqual(mine.eventId, source.eventId);
    });
    if (!held) sources.push_back(source);
  }

  std::map<std::string, int> firstNameCounts;
  for (const std::vector<MeetingParticipant>* list : {&std::as_const(participants), &other.participants}) {
    for (const auto& participant : *list) {
      if (auto first = firstNameToken(participant.name)) ++firstNameCounts[*first];
    }
  }

  for (const auto& incoming : other.participants) {
    if (containsText(excluded, incoming.identityKey())) continue;
    const auto same =
        std::find_if(participants.begin(), participants.end(),
                     [&](const MeetingParticipant& held) { return held.isSamePerson(incoming); });
    if (same != participants.end()) {
      *same = same->merging(incoming);
    } else if (auto index = reconcilableEmailNameIndex(incoming, participants, firstNameCounts)) {
      participants[*index] = participants[*index].merging(incoming);
    } else {
      participants.push_back(incoming);
    }
  }

  std::erase_if(participants, [&](const MeetingParticipant& participant) { return excludes(participant); });
}

std::optional<std::size_t> SessionContext::reconcilableEmailNameIndex(
    const MeetingParticipant& incoming, const std::vector<MeetingParticipant>& participants,
    const std::map<std::string, int>& firstNameCounts) {
  const bool nameOnly = incoming.name && !incoming.email;
  const bool emailOnly = incoming.email && !incoming.name;
  if (!nameOnly && !emailOnly) return std::nullopt;

  // A lone first name may stand for a person only when no one else shares it.
  const auto firstNameIsUnique = [&](const std::string& name) {
    const auto first = firstNameToken(name);
    if (!first) return true;
    const auto found = firstNameCounts.find(*first);
    return found == firstNameCounts.end() || found->second < 2;
  };

  std::optional<std::size_t> candidate;
  int matches = 0;
  for (std::size_t index = 0; index < participants.size(); ++index) {
    const MeetingParticipant& held = participants[index];
    bool fits = false;
    if (nameOnly && held.email && !held.name) {
      fits = MeetingParticipants::nameMatchesEmailLocalPart(*incoming.name, *held.email,
                                                            firstNameIsUnique(*incoming.name));
    } else if (emailOnly && held.name && !held.email) {
      fits = MeetingParticipants::nameMatchesEmailLocalPart(*held.name, *incoming.email,
                                                            firstNameIsUnique(*held.name));
    }
    if (fits) {
      candidate = index;
      ++matches;
    }
  }
  if (matches != 1) return std::nullopt;
  return candidate;
}

void SessionContext::adoptAccountEmail(const std::optional<std::string>& email) {
  if (accountEmail || !email) return;
  std::string line = MeetingParticipants::singleLine(*email);
  if (line.empty()) return;
  accountEmail = std::move(line);
  reclassifyUnknownAffiliations();
}

void SessionContext::reclassifyUnknownAffiliations() {
  const auto domain = accountDomain();
  if (!domain) return;
  for (auto& participant : participants) {
    if (participant.affiliation != ParticipantAffiliation::unknown || !participant.email) continue;
    const auto participantDomain = MeetingParticipants::emailDomain(*participant.email);
    if (!participantDomain) continue;
    participant.affiliation = sideByDomain(*participantDomain, *domain);
  }
}

SessionContext SessionContext::removingCalendarContributions() const {
  SessionContext result = *this;
  std::erase_if(result.participants, [](const MeetingParticipant& participant) {
    return participant.source != ParticipantSource::manual;
  });
  std::erase_if(result.sources,
                [](const ContextSource& source) { return source.kind != ParticipantSource::manual; });
  const bool hadCalendarSource = std::any_of(sources.begin(), sources.end(), [](const ContextSource& source) {
    return source.kind == ParticipantSource::calendar;
  });
  if (hadCalendarSource) {
    result.title.clear();
    result.accountEmail.reset();
    result.startDate.reset();
    result.agenda.reset();
    result.organizer.reset();
    result.attachmentTitles.clear();
  }
  return result;
}

}  // namespace murmelvane
