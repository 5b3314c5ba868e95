// The meeting context model: participant text forms, identity, parsing, merging of two entries,
// the calendar construction and the read-only views.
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

TEST(ParticipantEnumerations, RawValuesMatchExactly) {
  EXPECT_EQ(murmelvane::rawValue(internal), "internal");
  EXPECT_EQ(murmelvane::rawValue(external), "external");
  EXPECT_EQ(murmelvane::rawValue(unknown), "unknown");
  EXPECT_EQ(murmelvane::rawValue(calendar), "calendar");
  EXPECT_EQ(murmelvane::rawValue(manual), "manual");
  EXPECT_EQ(murmelvane::participantAffiliation("external"), external);
  EXPECT_EQ(murmelvane::participantAffiliation("Internal"), std::nullopt);
  EXPECT_EQ(murmelvane::participantSource("manual"), manual);
  EXPECT_EQ(murmelvane::participantSource("Manual"), std::nullopt);
  EXPECT_EQ(murmelvane::participantSource(""), std::nullopt);
}

TEST(MeetingParticipant, DisplayValueAndIdentityKey) {
  struct Case {
    Opt name, email;
    std::string display, key;
  };
  const Case cases[] = {
      {"Ana Lima", "Ana@Acme.io", "Ana Lima <Ana@Acme.io>", "ana@acme.io"},
      {"", "ana@acme.io", " <ana@acme.io>", "ana@acme.io"},
      {"Ana Lima", std::nullopt, "Ana Lima", "ana lima"},
      {std::nullopt, "ANA@acme.io", "ANA@acme.io", "ana@acme.io"},
      {std::nullopt, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    const auto p = person(c.name, c.email);
    EXPECT_EQ(p.displayValue(), c.display);
    EXPECT_EQ(p.identityKey(), c.key);
  }
}

TEST(MeetingParticipant, SamePersonComparesAddressesFirst) {
  EXPECT_TRUE(person("Ana", "ANA@x.io").isSamePerson(person("Someone Else", "ana@X.io")));
  EXPECT_FALSE(person("Ana", "ana@x.io").isSamePerson(person("Ana", "ana@y.io")));
  EXPECT_TRUE(person("Ana Lima", "ana@x.io").isSamePerson(person("ANA LIMA", std::nullopt)));
  EXPECT_TRUE(person("Ana Lima", std::nullopt).isSamePerson(person("ana lima", std::nullopt)));
  EXPECT_FALSE(person(std::nullopt, "ana@x.io").isSamePerson(person("ana@x.io", std::nullopt)));
  EXPECT_FALSE(person(std::nullopt, std::nullopt).isSamePerson(person(std::nullopt, std::nullopt)));
}

TEST(MeetingParticipant, MatchesTypedText) {
  const auto ana = person("Ana Lima", "Ana@Acme.io");
  for (const char* text :
       {"ana@acme.io", "ANA LIMA", " ana lima <ana@acme.io>\n", "Ana Lima <ANA@ACME.IO>"}) {
    EXPECT_TRUE(ana.matches(text)) << text;
  }
  for (const char* text : {"", " \n ", "ana", "lima", "<ana@acme.io>"}) {
    EXPECT_FALSE(ana.matches(text)) << text;
  }
  EXPECT_FALSE(person(std::nullopt, std::nullopt).matches(""));
}

TEST(MeetingParticipant, MergingPrefersNewerValuesAndKeepsCalendarOrigin) {
  const auto held = person("Ana", "ana@x.io", internal, manual);
  auto merged = held.merging(person(std::nullopt, "ANA@x.io", unknown, calendar));
  EXPECT_EQ(merged, person("Ana", "ANA@x.io", internal, calendar));

  merged =
      person("Ana", std::nullopt, unknown, calendar).merging(person("Ana Lima", "a@x.io", external, manual));
  EXPECT_EQ(merged, person("Ana Lima", "a@x.io", external, calendar));

  merged = person("Ana", std::nullopt, external, manual)
               .merging(person(std::nullopt, std::nullopt, unknown, manual));
  EXPECT_EQ(merged, person("Ana", std::nullopt, external, manual));
}

TEST(MeetingParticipant, Parse) {
  struct Case {
    std::string text;
    Opt accountDomain;
    std::optional<ParticipantAffiliation> affiliation;
    std::optional<MeetingParticipant> expected;
  };
  const Case cases[] = {
      {"Ana Lima <ana@acme.io>", "acme.io", std::nullopt, person("Ana Lima", "ana@acme.io", internal)},
      {"Ana Lima <ana@other.io> (guest)", "acme.io", std::nullopt,
       person("Ana Lima", "ana@other.io", external)},
      {"\n Ana\r\nLima <  ana@ACME.io > ", "acme.io", std::nullopt,
       person("Ana  Lima", "ana@ACME.io", internal)},
      {"<>", "acme.io", std::nullopt, std::nullopt},
      {" < > ", std::nullopt, internal, std::nullopt},
      {"Ana <>", "acme.io", std::nullopt, person("Ana", std::nullopt, unknown)},
      {"Ana <>", "acme.io", external, person("Ana", std::nullopt, external)},
      {"<ana@acme.io>", "acme.io", std::nullopt, person(std::nullopt, "ana@acme.io", internal)},
      {"Ana <not an address>", "acme.io", std::nullopt, person("Ana", "not an address", unknown)},
      // Not in bracket form: taken whole.
      {"Ana > ana@acme.io <", "acme.io", std::nullopt, person(std::nullopt, "Ana > ana@acme.io <", internal)},
      {"Ana <ana@acme.io", "acme.io", std::nullopt, person(std::nullopt, "Ana <ana@acme.io", internal)},
      {"Ana Lima ana@acme.io", "acme.io", std::nullopt,
       person(std::nullopt, "Ana Lima ana@acme.io", internal)},
      {"Ana > Lima", "acme.io", std::nullopt, person("Ana > Lima", std::nullopt, unknown)},
      // Affiliation by domain.
      {"ana@acme.io", "acme.io", std::nullopt, person(std::nullopt, "ana@acme.io", internal)},
      {"ana@gmail.com", "gmail.com", std::nullopt, person(std::nullopt, "ana@gmail.com", external)},
      {"ANA@ACME.IO", "acme.io", std::nullopt, person(std::nullopt, "ANA@ACME.IO", internal)},
      {"ana@acme.io", std::nullopt, std::nullopt, person(std::nullopt, "ana@acme.io", unknown)},
      {"ana@acme.io", std::nullopt, external, person(std::nullopt, "ana@acme.io", external)},
      {"ana@acme.io", "acme.io", external, person(std::nullopt, "ana@acme.io", external)},
      {"Ana Lima", "acme.io", std::nullopt, person("Ana Lima", std::nullopt, unknown)},
      {"Ana Lima", "acme.io", internal, person("Ana Lima", std::nullopt, internal)},
      {"  \r\n", "acme.io", internal, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeetingParticipant::parse(c.text, c.accountDomain, c.affiliation, manual), c.expected)
        << c.text;
  }
  auto fromCalendar = MeetingParticipant::parse("ana@acme.io", "acme.io", std::nullopt, calendar);
  ASSERT_TRUE(fromCalendar);
  EXPECT_EQ(fromCalendar->source, calendar);
}

TEST(SessionContext, FromCalendarCleansTextsAndParsesAttendees) {
  const auto start = std::chrono::system_clock::time_point{std::chrono::seconds(1'780'000'000)};
  const auto context = SessionContext::fromCalendar(
      "Weekly\r\nSync ", " me@acme.io\n",
      {"Ana Lima <ana@acme.io>", "ANA LIMA <ANA@ACME.IO>", "luis@other.org",
       "Room <r@resource.calendar.google.com>", "<>", " ", "Bo"},
      start, "evt-1", "\n  1. Intro\n  2. Budget \n", " \t\n", {" Plan.pdf ", ""});
  EXPECT_EQ(context.title, "Weekly  Sync");
  EXPECT_EQ(context.accountEmail, "me@acme.io");
  EXPECT_EQ(context.startDate, start);
  EXPECT_EQ(context.agenda, "1. Intro\n  2. Budget");
  EXPECT_EQ(context.organizer, std::nullopt);
  EXPECT_EQ(context.attachmentTitles, (Strings{" Plan.pdf ", ""}));
  EXPECT_EQ(context.participants, (std::vector<MeetingParticipant>{
                                      person("Ana Lima", "ana@acme.io", internal, calendar),
                                      person(std::nullopt, "luis@other.org", external, calendar),
                                      person("Bo", std::nullopt, unknown, calendar),
                                  }));
  EXPECT_EQ(context.sources, (std::vector<ContextSource>{{calendar, "evt-1", "me@acme.io", std::nullopt}}));
  EXPECT_EQ(context.revision, 1);
  EXPECT_TRUE(context.excluded.empty());

  const auto blank =
      SessionContext::fromCalendar("", " ", {}, std::nullopt, std::nullopt, " ", "Org\nName", {});
  EXPECT_EQ(blank.accountEmail, std::nullopt);
  EXPECT_EQ(blank.agenda, std::nullopt);
  EXPECT_EQ(blank.organizer, "Org Name");
  EXPECT_EQ(blank.sources,
            (std::vector<ContextSource>{{calendar, std::nullopt, std::nullopt, std::nullopt}}));
  EXPECT_TRUE(blank.isEmpty());
}

TEST(SessionContext, Views) {
  SessionContext context;
  context.title = "Sync";
  context.accountEmail = "me@Acme.io";
  context.participants = {person("Ana", "ana@acme.io", internal), person("Luis", "luis@x.io", external),
                          person("Bo", std::nullopt, unknown), person(std::nullopt, "cy@acme.io", internal)};
  EXPECT_EQ(context.accountDomain(), "acme.io");
  EXPECT_EQ(context.internalParticipants(), (Strings{"Ana <ana@acme.io>", "cy@acme.io"}));
  EXPECT_EQ(context.externalParticipants(), (Strings{"Luis <luis@x.io>", "Bo"}));
  EXPECT_FALSE(context.isEmpty());

  SessionContext noAccount;
  EXPECT_EQ(noAccount.accountDomain(), std::nullopt);
  EXPECT_TRUE(noAccount.isEmpty());
  noAccount.participants.push_back(person("Bo", std::nullopt));
  EXPECT_FALSE(noAccount.isEmpty());
}

TEST(SessionContext, EquivalenceIgnoresOnlyTheRevision) {
  SessionContext a;
  a.title = "Sync";
  a.participants = {person("Ana", "ana@x.io")};
  SessionContext b = a;
  b.revision = 7;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.isEquivalent(b));
  EXPECT_TRUE(b.isEquivalent(a));
  b.excluded.push_back("bo");
  EXPECT_FALSE(a.isEquivalent(b));
  // Texts compare as Unicode text: composed and decomposed accents are the same title.
  SessionContext c = a;
  c.title = "Caf\u00e9";
  SessionContext d = a;
  d.title = "Cafe\u0301";
  EXPECT_TRUE(c == d);
}

}  // namespace
