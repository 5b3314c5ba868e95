// A session's meeting context: title, recording account, start, people with their side and
// origin, the context's sources and revision, the people removed by hand, and the invite details;
// with the operations on single participants and the edits that merge people and contexts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/recap/SpeakerAttribution.h"
#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane {

enum class ParticipantSource { calendar, manual };
enum class ParticipantAffiliation { internal, external, unknown };

// Raw values as stored; parsing matches exactly, case included.
std::string rawValue(ParticipantSource source);
std::string rawValue(ParticipantAffiliation affiliation);
std::optional<ParticipantSource> participantSource(std::string_view raw);
std::optional<ParticipantAffiliation> participantAffiliation(std::string_view raw);

// Texts compare as Unicode text (canonically equivalent), case included.
struct MeetingParticipant {
  std::optional<std::string> name;
  std::optional<std::string> email;
  ParticipantAffiliation affiliation = ParticipantAffiliation::unknown;
  ParticipantSource source = ParticipantSource::manual;

  // "Name <email>", the one present, or "". Only presence counts: an empty name still gives " <email>".
  std::string displayValue() const;
  // The lower-cased e-mail, else the lower-cased name, else "". The key of the excluded list.
  std::string identityKey() const;
  // Both with e-mail: e-mails equal ignoring case. Else both with name: names equal ignoring case.
  bool isSamePerson(const MeetingParticipant& as) const;
  // Whether a typed text (single-line, lower-cased, not empty) equals the lower-cased e-mail,
  // name or display value.
  bool matches(std::string_view text) const;
  // This entry is the one held, `newer` the later one for the same person. The result is
  // `calendar` unless both are `manual`.
  MeetingParticipant merging(const MeetingParticipant& newer) const;

  // "Name <email>", a bare address or a name. Absent for a blank text or an empty "<>".
  static std::optional<MeetingParticipant> parse(std::string_view text,
                                                 const std::optional<std::string>& accountDomain,
                                                 std::optional<ParticipantAffiliation> affiliation,
                                                 ParticipantSource source);

  bool operator==(const MeetingParticipant& other) const;
};

struct ContextSource {
  ParticipantSource kind = ParticipantSource::calendar;
  std::optional<std::string> eventId;
  std::optional<std::string> accountEmail;
  std::optional<platform::TimePoint> updatedAt;

  bool operator==(const ContextSource& other) const;
};

// A plain value: no identity, no input or output. Edits change the value in place; storing it
// (and so raising `revision`) is the caller's step through SessionContextStore.
struct SessionContext {
  std::string title;
  std::optional<std::string> accountEmail;
  std::optional<platform::TimePoint> startDate;
  std::vector<MeetingParticipant> participants;
  std::vector<ContextSource> sources;
  std::int64_t revision = 1;
  std::vector<std::string> excluded;
  std::optional<std::string> agenda;
  std::optional<std::string> organizer;
  std::vector<std::string> attachmentTitles;

  // A context from a calendar event: cleaned texts, the visible attendees parsed against the
  // account's domain, one calendar source, revision 1.
  static SessionContext fromCalendar(
      std::string_view calendarTitle, const std::optional<std::string>& accountEmail,
      const std::vector<std::string>& attendees, std::optional<platform::TimePoint> startDate,
      const std::optional<std::string>& eventId, const std::optional<std::string>& agenda,
      const std::optional<std::string>& organizer, const std::vector<std::string>& attachmentTitles);
  // The same from the legacy "calendarEvent" object of metadata.json; always gives a context.
  static SessionContext fromCalendarEvent(const platform::Json& event);

  // Views, computed on each call.
  std::optional<std::string> accountDomain() const;
  std::vector<std::string> internalParticipants() const;
  // `external` and `unknown` alike.
  std::vector<std::string> externalParticipants() const;
  bool isEmpty() const;
  // Equal once both revisions are ignored.
  bool isEquivalent(const SessionContext& to) const;

  // The recording account as a speaker: the matching participant's name, else a name made from
  // the address. Absent without an account e-mail.
  std::optional<SpeakerAttribution::LocalSpeaker> localSpeaker() const;
  // Display values of everyone but the recording account.
  std::vector<std::string> remoteParticipants() const;

  // Edits.
  bool excludes(const MeetingParticipant& participant) const;
  // Adds the person or merges into the same person; lifts an exclusion. Whether anything changed.
  bool upsert(const MeetingParticipant& participant);
  // Removes the first participant the text names and remembers its key as excluded; a text that
  // names nobody but reads as a person is excluded too. False only for a text that gives nobody.
  bool detach(std::string_view text);
  // Merges `other` in; this context wins every conflict; `revision` is not touched.
  void absorb(const SessionContext& other);
  void adoptAccountEmail(const std::optional<std::string>& email);
  void reclassifyUnknownAffiliations();
  // What was entered by hand: manual people and sources; calendar details cleared when a
  // calendar source was present; revision and exclusions kept.
  SessionContext removingCalendarContributions() const;

  // The one receiver entry that an address-only or name-only incoming participant pairs with.
  static std::optional<std::size_t> reconcilableEmailNameIndex(
      const MeetingParticipant& incoming, const std::vector<MeetingParticipant>& participants,
      const std::map<std::string, int>& firstNameCounts);

  bool operator==(const SessionContext& other) const;
};

}  // namespace murmelvane
