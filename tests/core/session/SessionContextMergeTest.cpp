// Edits of a meeting context: upsert, detach, absorb with name/address reconciliation, adopting
// the account address, reclassification and removing what a calendar event contributed.
#include <gtest/gtest.h>

#include "core/session/ParticipantShorthand.h"
#include "core/session/SessionContext.h"

using murmelvane::ContextSource;
using murmelvane::MeetingParticipant;
using murmelvane::ParticipantAffiliation;
using murmelvane::ParticipantSource;
using murmelvane::SessionContext;

namespace {

using namespace murmelvane::testing::participants;
using People = std::vector<MeetingParticipant>;

std::size_t manualSources(const SessionContext& context) {
  return static_cast<std::size_t>(std::count_if(context.sources.begin(), context.sources.end(),
                                                [](const ContextSource& s) { return s.kind == manual; }));
}

SessionContext calendarContext() {
  SessionContext context;
  context.title = "Planning";
  context.accountEmail = "me@acme.io";
  context.participants = {person("Ana Lima", "ana@acme.io", internal, calendar),
                          person(std::nullopt, "luis@other.org", external, calendar)};
  context.sources = {ContextSource{calendar, "evt-1", "me@acme.io", std::nullopt}};
  return context;
}

TEST(SessionContextUpsert, UnchangedParticipantAnswersFalseAndAddsNoSource) {
  auto context = calendarContext();
  EXPECT_FALSE(context.upsert(person("Ana Lima", "ana@acme.io", internal, calendar)));
  EXPECT_EQ(context, calendarContext());
}

TEST(SessionContextUpsert, MergesIntoTheSamePersonOrAppends) {
  auto context = calendarContext();
  EXPECT_TRUE(context.upsert(person("Luis Vega", "LUIS@other.org", unknown, manual)));
  EXPECT_TRUE(context.upsert(person("Bo", std::nullopt, unknown, manual)));
  EXPECT_EQ(context.participants, (People{person("Ana Lima", "ana@acme.io", internal, calendar),
                                          person("Luis Vega", "LUIS@other.org", external, calendar),
                                          person("Bo", std::nullopt, unknown, manual)}));
  // One manual source, added the first time, with the time of the edit.
  ASSERT_EQ(context.sources.size(), 2u);
  EXPECT_EQ(context.sources[1].kind, manual);
  EXPECT_EQ(context.sources[1].eventId, std::nullopt);
  EXPECT_EQ(context.sources[1].accountEmail, std::nullopt);
  EXPECT_TRUE(context.sources[1].updatedAt.has_value());
  EXPECT_TRUE(context.upsert(person("Cy", std::nullopt)));
  EXPECT_EQ(manualSources(context), 1u);
}

TEST(SessionContextUpsert, CalendarParticipantAddsNoManualSource) {
  SessionContext context;
  EXPECT_TRUE(context.upsert(person("Ana", std::nullopt, unknown, calendar)));
  EXPECT_TRUE(context.sources.empty());
}

TEST(SessionContextUpsert, LiftsAnExclusionEvenWhenTheEntryIsAlreadyThere) {
  auto context = calendarContext();
  context.excluded = {"bo", "ana@acme.io"};
  EXPECT_TRUE(context.upsert(person("Ana Lima", "ana@acme.io", internal, calendar)));
  EXPECT_EQ(context.excluded, (Strings{"bo"}));
  EXPECT_EQ(context.participants, calendarContext().participants);
  EXPECT_FALSE(context.excludes(person("Ana Lima", "ANA@acme.io")));
  EXPECT_TRUE(context.excludes(person("BO", std::nullopt)));
}

TEST(SessionContextDetach, FindsTheSameEntryByDisplayAddressOrName) {
  for (const char* text : {"Ana Lima <ana@acme.io>", "ANA@ACME.IO", "ana lima", "  Ana Lima\n"}) {
    auto context = calendarContext();
    EXPECT_TRUE(context.detach(text)) << text;
    EXPECT_EQ(context.participants, (People{person(std::nullopt, "luis@other.org", external, calendar)}))
        << text;
    EXPECT_EQ(context.excluded, (Strings{"ana@acme.io"})) << text;
  }
}

TEST(SessionContextDetach, RemovesOnlyTheFirstMatch) {
  SessionContext context;
  context.participants = {person("Ana", std::nullopt), person("Ana", "ana@x.io")};
  EXPECT_TRUE(context.detach("ana"));
  EXPECT_EQ(context.participants, (People{person("Ana", "ana@x.io")}));
  EXPECT_EQ(context.excluded, (Strings{"ana"}));
  EXPECT_TRUE(context.detach("Ana"));  // the key is already there: not added twice
  EXPECT_EQ(context.participants, People{});
  EXPECT_EQ(context.excluded, (Strings{"ana", "ana@x.io"}));
}

TEST(SessionContextDetach, UnlistedPersonIsStillExcluded) {
  auto context = calendarContext();
  EXPECT_TRUE(context.detach("Zoe Park <Zoe@Elsewhere.org>"));
  EXPECT_EQ(context.participants, calendarContext().participants);
  EXPECT_EQ(context.excluded, (Strings{"zoe@elsewhere.org"}));
  EXPECT_TRUE(context.detach("zoe@elsewhere.org"));
  EXPECT_EQ(context.excluded, (Strings{"zoe@elsewhere.org"}));
  EXPECT_FALSE(context.detach(""));
  EXPECT_FALSE(context.detach(" \r\n "));
  EXPECT_FALSE(context.detach("<>"));
  EXPECT_EQ(context.excluded, (Strings{"zoe@elsewhere.org"}));
}

TEST(SessionContextAbsorb, ReceiverWinsFieldsAndGapsAreFilled) {
  SessionContext receiver;
  receiver.title = "Mine";
  receiver.accountEmail = "me@acme.io";
  receiver.agenda = "";
  receiver.revision = 4;
  SessionContext other;
  other.title = "Theirs";
  other.accountEmail = "them@acme.io";
  other.startDate = std::chrono::system_clock::time_point{std::chrono::seconds(1'780'000'000)};
  other.agenda = "Agenda";
  other.organizer = "Org";
  other.attachmentTitles = {"a.pdf"};
  other.revision = 9;
  receiver.absorb(other);
  EXPECT_EQ(receiver.title, "Mine");
  EXPECT_EQ(receiver.accountEmail, "me@acme.io");
  EXPECT_EQ(receiver.startDate, other.startDate);
  EXPECT_EQ(receiver.agenda, "");  // present but empty stays
  EXPECT_EQ(receiver.organizer, "Org");
  EXPECT_EQ(receiver.attachmentTitles, (Strings{"a.pdf"}));
  EXPECT_EQ(receiver.revision, 4);

  SessionContext empty;
  empty.absorb(other);
  EXPECT_EQ(empty.title, "Theirs");
  EXPECT_EQ(empty.accountEmail, "them@acme.io");
}

TEST(SessionContextAbsorb, SourcesAreAddedOncePerKindAndEvent) {
  SessionContext receiver;
  receiver.sources = {ContextSource{calendar, "evt-1", "a@x.io", std::nullopt},
                      ContextSource{manual, std::nullopt, std::nullopt, std::nullopt}};
  SessionContext other;
  other.sources = {ContextSource{calendar, "evt-1", "other@x.io", std::nullopt},
                   ContextSource{manual, std::nullopt, std::nullopt,
                                 std::chrono::system_clock::time_point{std::chrono::seconds(5)}},
                   ContextSource{calendar, "evt-2", std::nullopt, std::nullopt},
                   ContextSource{calendar, std::nullopt, std::nullopt, std::nullopt}};
  receiver.absorb(other);
  ASSERT_EQ(receiver.sources.size(), 4u);
  EXPECT_EQ(receiver.sources[0].accountEmail, "a@x.io");
  EXPECT_EQ(receiver.sources[2].eventId, "evt-2");
  EXPECT_EQ(receiver.sources[3].eventId, std::nullopt);
}

TEST(SessionContextAbsorb, ExclusionsFromEitherSideKeepPeopleOut) {
  SessionContext receiver;
  receiver.participants = {person("Ana", "ana@x.io"), person("Bo", std::nullopt)};
  receiver.excluded = {"cy@x.io"};
  SessionContext other;
  other.participants = {person("Cy", "CY@x.io"), person("Dee", std::nullopt)};
  other.excluded = {"bo", "cy@x.io"};
  receiver.absorb(other);
  EXPECT_EQ(receiver.participants, (People{person("Ana", "ana@x.io"), person("Dee", std::nullopt)}));
  ASSERT_EQ(receiver.excluded.size(), 2u);
  EXPECT_TRUE(receiver.excludes(person("Bo", std::nullopt)));
  EXPECT_TRUE(receiver.excludes(person(std::nullopt, "cy@x.io")));
}

TEST(SessionContextAbsorb, TwoIncomingEntriesForOnePersonEndAsOne) {
  SessionContext receiver;
  SessionContext other;
  other.participants = {person("Ana", "ana@x.io", unknown, calendar),
                        person(std::nullopt, "ANA@x.io", internal)};
  receiver.absorb(other);
  EXPECT_EQ(receiver.participants, (People{person("Ana", "ANA@x.io", internal, calendar)}));
}

TEST(SessionContextAbsorb, NameOnlyEntryReconcilesWithTheOneFittingAddress) {
  SessionContext receiver;
  receiver.participants = {person(std::nullopt, "ana.lima@acme.io", internal, calendar),
                           person(std::nullopt, "luis@other.org", external, calendar)};
  SessionContext other;
  other.participants = {person("Ana Lima", std::nullopt, unknown, manual)};
  receiver.absorb(other);
  EXPECT_EQ(receiver.participants, (People{person("Ana Lima", "ana.lima@acme.io", internal, calendar),
                                           person(std::nullopt, "luis@other.org", external, calendar)}));

  // With two fitting addresses it is appended instead.
  SessionContext twoFits;
  twoFits.participants = {person(std::nullopt, "ana.lima@acme.io"), person(std::nullopt, "alima@other.org")};
  twoFits.absorb(other);
  EXPECT_EQ(twoFits.participants.size(), 3u);
  EXPECT_EQ(twoFits.participants.back(), person("Ana Lima", std::nullopt));
}

TEST(SessionContextAbsorb, AddressOnlyEntryReconcilesWithTheOneFittingName) {
  SessionContext receiver;
  receiver.participants = {person("Ana Lima", std::nullopt, unknown, manual)};
  SessionContext other;
  other.participants = {person(std::nullopt, "alima@acme.io", internal, calendar)};
  receiver.absorb(other);
  EXPECT_EQ(receiver.participants, (People{person("Ana Lima", "alima@acme.io", internal, calendar)}));
}

TEST(SessionContextAbsorb, SharedFirstNameDoesNotReconcileWithALocalPart) {
  // An address that carries only the first name fits "Ana Lima" while no one else is called Ana.
  SessionContext receiver;
  receiver.participants = {person(std::nullopt, "ana@acme.io")};
  SessionContext other;
  other.participants = {person("Ana Lima", std::nullopt)};
  SessionContext unique = receiver;
  unique.absorb(other);
  EXPECT_EQ(unique.participants, (People{person("Ana Lima", "ana@acme.io")}));

  // With an "Ana Souza" among the names, the first name counts twice and the two stay apart.
  SessionContext shared = receiver;
  shared.participants.push_back(person("Ana Souza", "souza@x.io"));
  shared.absorb(other);
  EXPECT_EQ(shared.participants,
            (People{person(std::nullopt, "ana@acme.io"), person("Ana Souza", "souza@x.io"),
                    person("Ana Lima", std::nullopt)}));

  // The same counts hold when the address comes in and the name is held.
  SessionContext heldNames;
  heldNames.participants = {person("Ana Lima", std::nullopt), person("Ana Souza", std::nullopt)};
  SessionContext incoming;
  incoming.participants = {person(std::nullopt, "ana@acme.io")};
  heldNames.absorb(incoming);
  EXPECT_EQ(heldNames.participants.size(), 3u);
}

TEST(SessionContextAbsorb, BothOrNeitherFieldIsNeverReconciled) {
  SessionContext receiver;
  receiver.participants = {person(std::nullopt, "ana.lima@acme.io")};
  SessionContext other;
  other.participants = {person("Ana Lima", "ana@other.io"), person(std::nullopt, std::nullopt)};
  receiver.absorb(other);
  EXPECT_EQ(receiver.participants.size(), 3u);
}

TEST(SessionContext, AdoptAccountEmailOnlyFillsAGap) {
  SessionContext context;
  context.participants = {person("Ana", "ana@acme.io"), person("Luis", "luis@other.org"),
                          person("Bo", std::nullopt), person("Cy", "cy@other.org", internal)};
  context.adoptAccountEmail(" \n");
  EXPECT_EQ(context.accountEmail, std::nullopt);
  context.adoptAccountEmail(std::nullopt);
  EXPECT_EQ(context.accountEmail, std::nullopt);
  context.adoptAccountEmail(" me@ACME.io\n");
  EXPECT_EQ(context.accountEmail, "me@ACME.io");
  EXPECT_EQ(context.participants,
            (People{person("Ana", "ana@acme.io", internal), person("Luis", "luis@other.org", external),
                    person("Bo", std::nullopt), person("Cy", "cy@other.org", internal)}));
  context.adoptAccountEmail("someone@else.io");
  EXPECT_EQ(context.accountEmail, "me@ACME.io");
}

TEST(SessionContext, ReclassifyAtAFreeMailAccountMakesEveryoneExternal) {
  SessionContext context;
  context.accountEmail = "me@gmail.com";
  context.participants = {person("Ana", "ana@gmail.com"), person("Bo", "bo@acme.io"), person("Cy", "cy@")};
  context.reclassifyUnknownAffiliations();
  EXPECT_EQ(context.participants,
            (People{person("Ana", "ana@gmail.com", external), person("Bo", "bo@acme.io", external),
                    person("Cy", "cy@", unknown)}));

  SessionContext noDomain = context;
  noDomain.accountEmail = "me";
  noDomain.participants = {person("Ana", "ana@gmail.com")};
  noDomain.reclassifyUnknownAffiliations();
  EXPECT_EQ(noDomain.participants.front().affiliation, unknown);
}

TEST(SessionContext, RemovingCalendarContributions) {
  auto context = calendarContext();
  context.startDate = std::chrono::system_clock::time_point{std::chrono::seconds(1'780'000'000)};
  context.agenda = "Agenda";
  context.organizer = "Org";
  context.attachmentTitles = {"a.pdf"};
  context.revision = 5;
  context.excluded = {"zoe"};
  context.upsert(person("Bo", std::nullopt, unknown, manual));
  const auto stripped = context.removingCalendarContributions();
  EXPECT_EQ(stripped.title, "");
  EXPECT_EQ(stripped.accountEmail, std::nullopt);
  EXPECT_EQ(stripped.startDate, std::nullopt);
  EXPECT_EQ(stripped.agenda, std::nullopt);
  EXPECT_EQ(stripped.organizer, std::nullopt);
  EXPECT_TRUE(stripped.attachmentTitles.empty());
  EXPECT_EQ(stripped.participants, (People{person("Bo", std::nullopt, unknown, manual)}));
  ASSERT_EQ(stripped.sources.size(), 1u);
  EXPECT_EQ(stripped.sources.front().kind, manual);
  EXPECT_EQ(stripped.revision, 5);
  EXPECT_EQ(stripped.excluded, (Strings{"zoe"}));

  // Without a calendar source the details were typed by hand and stay.
  SessionContext handMade = stripped;
  handMade.title = "Mine";
  handMade.accountEmail = "me@x.io";
  handMade.agenda = "A";
  handMade.organizer = "O";
  handMade.attachmentTitles = {"b.pdf"};
  handMade.startDate = context.startDate;
  EXPECT_EQ(handMade.removingCalendarContributions(), handMade);
}

TEST(SessionContext, CalendarRelinkKeepsHandEditsAndTheRevision) {
  // The tool's calendar link: strip, build from the event, absorb, reclassify.
  auto stored = calendarContext();
  stored.revision = 3;
  stored.upsert(person("Bo Berg", "bo@acme.io", internal, manual));
  stored.detach("ana@acme.io");
  auto fresh =
      SessionContext::fromCalendar("New title", "me@acme.io", {"Ana Lima <ana@acme.io>", "Zed <zed@acme.io>"},
                                   std::nullopt, "evt-2", std::nullopt, std::nullopt, {});
  fresh.absorb(stored.removingCalendarContributions());
  fresh.reclassifyUnknownAffiliations();
  EXPECT_EQ(fresh.title, "New title");
  EXPECT_EQ(fresh.revision, 1);  // storing counts on from the stored revision
  EXPECT_EQ(fresh.participants, (People{person("Zed", "zed@acme.io", internal, calendar),
                                        person("Bo Berg", "bo@acme.io", internal, manual)}));
  EXPECT_EQ(fresh.excluded, (Strings{"ana@acme.io"}));
  ASSERT_EQ(fresh.sources.size(), 2u);
  EXPECT_EQ(fresh.sources[0].eventId, "evt-2");
  EXPECT_EQ(fresh.sources[1].kind, manual);
}

}  // namespace
