// Attendee text rules: single-line form, e-mail domains, classification, calendar cleaning,
// joining, name tokens, name-to-address matching and attendee display text.
#include <gtest/gtest.h>

#include "core/people/MeetingParticipants.h"

using murmelvane::CalendarAttendeeFormatting;
using murmelvane::MeetingParticipants;

namespace {

using Strings = std::vector<std::string>;

TEST(MeetingParticipants, SingleLineTurnsEachLineBreakCharacterIntoOneSpace) {
  EXPECT_EQ(MeetingParticipants::singleLine("\r\n  Weekly\r\nSync \n"), "Weekly  Sync");
  EXPECT_EQ(MeetingParticipants::singleLine("a\n\nb"), "a  b");
  EXPECT_EQ(MeetingParticipants::singleLine("\u2028 x \t"), "x");
  EXPECT_EQ(MeetingParticipants::singleLine(" \n "), "");
}

TEST(MeetingParticipants, EmailDomain) {
  struct Case {
    const char* text;
    std::optional<std::string> domain;
  };
  const Case cases[] = {
      {"ana@EXAMPLE.COM", "example.com"},
      {"Ana Lima <ana@example.com>", "example.com"},
      {"ana@example.com luis@other.org", "example.com"},
      {"ana@sub-domain.example.co.uk,", "sub-domain.example.co.uk"},
      {"ana@localhost", "localhost"},
      {"ana@bücher.de", "bücher.de"},
      {"ana@b\u0065\u0301cher.de", "b\u0065\u0301cher.de"},  // a decomposed accent stays with its letter
      {"@example.com", std::nullopt},
      {"ana@", std::nullopt},
      {"ana", std::nullopt},
      {"ana@>", std::nullopt},
      {"ana@@example.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeetingParticipants::emailDomain(c.text), c.domain) << c.text;
  }
}

TEST(MeetingParticipants, InternalNeedsAnOwnNonFreeMailDomain) {
  EXPECT_TRUE(MeetingParticipants::isInternal("Bo <bo@acme.io>", "acme.io"));
  EXPECT_FALSE(MeetingParticipants::isInternal("bo@other.io", "acme.io"));
  EXPECT_FALSE(MeetingParticipants::isInternal("bo@acme.io", std::nullopt));
  EXPECT_FALSE(MeetingParticipants::isInternal("bo", "acme.io"));
  // At a free-mail provider colleagues cannot be told from strangers.
  EXPECT_FALSE(MeetingParticipants::isInternal("bo@gmail.com", "gmail.com"));
  EXPECT_FALSE(MeetingParticipants::isInternal("bo@gmail.com", "GMail.com"));
  EXPECT_EQ(MeetingParticipants::consumerEmailDomains().size(), 21u);
  for (const auto& domain : MeetingParticipants::consumerEmailDomains()) {
    EXPECT_EQ(domain, MeetingParticipants::emailDomain("x@" + domain)) << domain;
  }
}

TEST(MeetingParticipants, GroupedKeepsOrderAndPutsEveryAttendeeSomewhere) {
  const Strings attendees = {"Ana <ana@acme.io>", "luis@other.org", "Bo", "cy@acme.io"};
  auto grouped = MeetingParticipants::grouped(attendees, "me@ACME.io");
  EXPECT_EQ(grouped.internalAttendees, (Strings{"Ana <ana@acme.io>", "cy@acme.io"}));
  EXPECT_EQ(grouped.externalAttendees, (Strings{"luis@other.org", "Bo"}));

  grouped = MeetingParticipants::grouped(attendees, std::nullopt);
  EXPECT_TRUE(grouped.internalAttendees.empty());
  EXPECT_EQ(grouped.externalAttendees, attendees);

  grouped = MeetingParticipants::grouped({"x@gmail.com"}, "me@gmail.com");
  EXPECT_EQ(grouped.externalAttendees, (Strings{"x@gmail.com"}));
}

TEST(MeetingParticipants, VisibleCleansDropsResourcesAndCaseDuplicates) {
  const Strings attendees = {
      "  Ana Lima <ana@acme.io>\n",
      "",
      " \t ",
      "Room 4 <c_1888@resource.calendar.google.com>",
      "Team <team@GROUP.calendar.google.com>",
      "ANA LIMA <ANA@ACME.IO>",
      "luis@other.org",
      "Luis@Other.org",
  };
  EXPECT_EQ(MeetingParticipants::visible(attendees), (Strings{"Ana Lima <ana@acme.io>", "luis@other.org"}));
}

TEST(MeetingParticipants, Joined) {
  EXPECT_EQ(MeetingParticipants::joined({}), "none listed");
  EXPECT_EQ(MeetingParticipants::joined({"Ana"}), "Ana");
  EXPECT_EQ(MeetingParticipants::joined({"Ana", " Luis "}), "Ana,  Luis ");
}

TEST(MeetingParticipants, NormalizedNameTokens) {
  EXPECT_EQ(MeetingParticipants::normalizedNameTokens("Café-Crème Déjà'Vu"),
            (Strings{"cafe", "creme", "deja", "vu"}));
  EXPECT_EQ(MeetingParticipants::normalizedNameTokens("  José\nÁlvarez  "), (Strings{"jose", "alvarez"}));
  EXPECT_EQ(MeetingParticipants::normalizedNameTokens("O'Neil, Ann (PM) 2"),
            (Strings{"o", "neil", "ann", "pm", "2"}));
  EXPECT_TRUE(MeetingParticipants::normalizedNameTokens(" \n ").empty());
  EXPECT_TRUE(MeetingParticipants::normalizedNameTokens("--- !!").empty());
}

TEST(MeetingParticipants, NameMatchesEmailLocalPart) {
  struct Case {
    const char* name;
    const char* email;
    bool allowSingleFirstName;
    bool expected;
  };
  const Case cases[] = {
      {"First Last", "first.last@x.io", false, true},
      {"First Last", "firstlast@x.io", false, true},
      {"First Middle Last", "first.last@x.io", false, true},
      {"First Last", "flast@x.io", false, true},
      {"First Last", "firstl@x.io", false, true},
      {"Firstname Lastname", "firstname.last@x.io", false, true},
      {"Firstname Last", "firstname.lastname@x.io", false, true},
      {"First Last", "first@x.io", false, false},
      {"First Last", "first@x.io", true, true},
      {"Ab Cd", "abcd@x.io", false, true},
      {"Ab Cd", "a.cd@x.io", false, false},
      {"First Xy", "fxy@x.io", false, false},         // a two-character last name never matches by initial
      {"Ab Last", "abl@x.io", false, false},          // nor a two-character first name with an initial
      {"First Last", "first.la@x.io", false, false},  // the shortened last token needs three characters
      {"Ana", "ana@x.io", false, true},               // one token equal to the whole local part
      {"Ana", "ana.b@x.io", true, false},
      {"Bo", "bo@x.io", true, true},  // rule on equal tokens needs no length
      {"José Álvarez", "JOSE.ALVAREZ@x.io", false, true},
      {"First Last", "first_last@x.io", false, true},
      {"First Last", "first-last@x.io", false, true},
      {"First Last", "first+last@x.io", false, false},
      {"First Last", "first.last", false, false},
      {"First Last", "._-@x.io", false, false},
      {"First Last", "@x.io", false, false},
      {"!!", "first@x.io", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeetingParticipants::nameMatchesEmailLocalPart(c.name, c.email, c.allowSingleFirstName),
              c.expected)
        << c.name << " / " << c.email << " / " << c.allowSingleFirstName;
  }
}

TEST(MeetingParticipants, TextComparisonFollowsUnicodeEquivalence) {
  EXPECT_TRUE(MeetingParticipants::textsEqual("Jos\u00e9", "Jose\u0301"));
  EXPECT_FALSE(MeetingParticipants::textsEqual("Ana", "ana"));
  EXPECT_TRUE(MeetingParticipants::textsEqualIgnoringCase("ANA@X.IO", "ana@x.io"));
  EXPECT_TRUE(MeetingParticipants::textsEqualIgnoringCase("JOS\u00c9", "jose\u0301"));
  EXPECT_FALSE(MeetingParticipants::textsEqualIgnoringCase("Jose", "Jos\u00e9"));
  EXPECT_EQ(MeetingParticipants::canonicalForm("Jose\u0301"), "Jos\u00e9");
}

TEST(CalendarAttendeeFormatting, Display) {
  using Opt = std::optional<std::string>;
  struct Case {
    Opt email, name, expected;
  };
  const Case cases[] = {
      {"ana@x.io", "Ana Lima", "Ana Lima <ana@x.io>"},
      {" ana@x.io\n", "\nAna Lima ", "Ana Lima <ana@x.io>"},
      {"ana@x.io", "ANA@X.IO", "ana@x.io"},
      {"ana@x.io", "Ana <ana@x.io>", "ana@x.io"},
      {"ana@x.io", "Ana >", "ana@x.io"},
      {"ana@x.io", " ", "ana@x.io"},
      {"ana@x.io", std::nullopt, "ana@x.io"},
      {" \n", "Ana", "Ana"},
      {std::nullopt, "Ana", "Ana"},
      {" ", "\t", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalendarAttendeeFormatting::display(c.email, c.name), c.expected)
        << c.email.value_or("-") << " / " << c.name.value_or("-");
  }
}

}  // namespace
