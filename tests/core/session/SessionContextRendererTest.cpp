// The calendar section of the recap prompt and the recap header, against their exact text.
#include <gtest/gtest.h>

#include "core/session/SessionContextRenderer.h"
#include "support/TestEnvironment.h"

using murmelvane::ContextSource;
using murmelvane::MeetingParticipant;
using murmelvane::ParticipantAffiliation;
using murmelvane::ParticipantSource;
using murmelvane::SessionContext;
using murmelvane::SessionContextRenderer;
using murmelvane::testing::ScopedEnvironment;
using LocalSpeaker = murmelvane::SpeakerAttribution::LocalSpeaker;

namespace {

using Opt = std::optional<std::string>;

MeetingParticipant calendarPerson(Opt name, Opt email, ParticipantAffiliation affiliation) {
  return MeetingParticipant{std::move(name), std::move(email), affiliation, ParticipantSource::calendar};
}

const std::string guidanceLine =
    "- Organization guidance: Murmelvane does not know the user's company. Infer company/client names only "
    "from "
    "explicit transcript text, event title, attendee emails, or email domains. If the company is unclear, "
    "leave it "
    "unnamed.";

SessionContext fullContext() {
  SessionContext context;
  context.title = "Q3  Planning";
  context.accountEmail = "maria.garcia@acme.io";
  context.participants = {calendarPerson("Ana Lima", "ana@acme.io", ParticipantAffiliation::internal),
                          calendarPerson(std::nullopt, "luis@other.org", ParticipantAffiliation::external),
                          calendarPerson("Bo", std::nullopt, ParticipantAffiliation::unknown),
                          calendarPerson(std::nullopt, "cy@acme.io", ParticipantAffiliation::internal)};
  context.sources = {ContextSource{ParticipantSource::calendar, "e1", "maria.garcia@acme.io", std::nullopt}};
  context.organizer = "\nAna\r\nLima ";
  context.attachmentTitles = {" Budget.xlsx\n", " \n", "Notes"};
  context.agenda = "\n1. Numbers\n2. Hiring\r\n\n";
  return context;
}

TEST(SessionContextRenderer, PromptSectionWithEveryLine) {
  EXPECT_EQ(SessionContextRenderer::promptSection(fullContext(), std::nullopt), R"(<calendar_event_info>
- Event title: Q3  Planning
- Calendar account domain: acme.io
- Same-domain attendees: Ana Lima <ana@acme.io>, cy@acme.io
- Other attendees: luis@other.org, Bo
- Organization guidance: Murmelvane does not know the user's company. Infer company/client names only from explicit transcript text, event title, attendee emails, or email domains. If the company is unclear, leave it unnamed.
- Speaker naming: `Local` is Maria Garcia <maria.garcia@acme.io>. Write Maria Garcia wherever that speaker is referred to; never write "Local" as if it were a person's name.
- Organizer: Ana  Lima
- Attached documents: Budget.xlsx, Notes
- Scheduled agenda (from invite; treat as pre-meeting context only and verify against the transcript before stating it was discussed): 1. Numbers 2. Hiring
</calendar_event_info>)");
}

TEST(SessionContextRenderer, PromptSectionWithOnlyTheFixedLines) {
  SessionContext context;
  context.participants = {calendarPerson("Bo", std::nullopt, ParticipantAffiliation::unknown)};
  context.organizer = "";
  context.agenda = " \n\t";
  context.attachmentTitles = {"", "\r\n"};
  const std::string expected =
      "<calendar_event_info>\n"
      "- Event title: \n"
      "- Calendar account domain: unknown\n"
      "- Same-domain attendees: \n"
      "- Other attendees: Bo\n" +
      guidanceLine +
      "\n"
      "- Speaker naming: The recording account is unknown, so `Local` cannot be named. Use "
      "the name they are called in the conversation if one is used, otherwise a neutral "
      "phrasing such as \"the speaker\" \u2014 never write \"Local\" as if it were a person's "
      "name.\n"
      "</calendar_event_info>";
  EXPECT_EQ(SessionContextRenderer::promptSection(context, std::nullopt), expected);
}

TEST(SessionContextRenderer, PassedLocalSpeakerNamesLocal) {
  const std::string section =
      SessionContextRenderer::promptSection(fullContext(), LocalSpeaker{"Zoe", "zoe@acme.io"});
  EXPECT_NE(section.find("\n- Speaker naming: `Local` is Zoe <zoe@acme.io>. Write Zoe wherever"),
            std::string::npos);
}

TEST(SessionContextRenderer, RecapHeader) {
  ScopedEnvironment tz("TZ", "Europe/Berlin");
  const auto lateEvening = murmelvane::platform::Dates::parseISO8601("2026-03-05T23:30:00Z");
  EXPECT_EQ(SessionContextRenderer::recapHeader(fullContext(), lateEvening, "Fallback"), R"(# Q3  Planning

- Date: 2026-03-06
- Internal: Ana Lima <ana@acme.io>, cy@acme.io
- External: luis@other.org, Bo

---)");

  SessionContext untitled;
  EXPECT_EQ(SessionContextRenderer::recapHeader(untitled, std::nullopt, "Call with Ana"), R"(# Call with Ana

- Date: not listed
- Internal: none listed
- External: none listed

---)");
  const std::string bare = SessionContextRenderer::recapHeader(untitled, std::nullopt, std::nullopt);
  EXPECT_EQ(bare.substr(0, bare.find('\n')), "# ");
  EXPECT_NE(bare.back(), '\n');
}

TEST(SessionContextRenderer, HeaderDateFollowsTheCurrentZone) {
  const auto date = murmelvane::platform::Dates::parseISO8601("2026-03-05T23:30:00Z");
  ASSERT_TRUE(date);
  {
    ScopedEnvironment tz("TZ", "UTC");
    EXPECT_EQ(SessionContextRenderer::headerDateText(date), "2026-03-05");
  }
  ScopedEnvironment tz("TZ", "Asia/Tokyo");
  EXPECT_EQ(SessionContextRenderer::headerDateText(date), "2026-03-06");
  EXPECT_EQ(SessionContextRenderer::headerDateText(std::nullopt), "not listed");
}

}  // namespace
