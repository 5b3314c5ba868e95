// label: unit
// Calendar API events to calendar events: the filters, titles, attendees, the user's own response,
// meeting links and the description clean-up of the application, and the tool's own rules.
#include <gtest/gtest.h>

#include "core/calendar/CalendarEventConversion.h"
#include "platform/Dates.h"
#include "platform/Text.h"

using murmelvane::CalendarEvent;
using murmelvane::CalendarEventConversion;
using murmelvane::platform::Json;
using APIEvent = murmelvane::platform::GoogleCalendarAPIEvent;
using Reading = APIEvent::Reading;

namespace {

using Opt = std::optional<std::string>;

Json timed(Json extra = Json::object()) {
  Json event = {{"id", "evt"},
                {"start", {{"dateTime", "2026-03-09T14:00:00+01:00"}}},
                {"end", {{"dateTime", "2026-03-09T15:00:00.500Z"}}}};
  event.update(extra);
  return event;
}

std::optional<CalendarEvent> app(const Json& json, const std::string& calendarId = "primary") {
  return CalendarEventConversion::applicationEvent(APIEvent::fromJson(json, Reading::strict), "me@acme.io",
                                                   calendarId, "#4285F4");
}

std::optional<CalendarEvent> tool(const Json& json, bool byId = false,
                                  const std::string& calendarId = "primary") {
  return CalendarEventConversion::commandLineEvent(APIEvent::fromJson(json, Reading::lenient), "me@acme.io",
                                                   calendarId, byId);
}

TEST(CalendarEventConversionFilters, DroppedEventsInBothPrograms) {
  const Json dropped[] = {
      timed({{"status", "CANCELLED"}}),
      timed({{"eventType", "  FocusTime "}}),
      timed({{"eventType", "outOfOffice"}}),
      timed({{"eventType", "workingLocation"}}),
      timed({{"eventType", "birthday"}}),
      timed({{"transparency", "Transparent"}}),
      Json{{"id", "allday"}, {"start", {{"date", "2026-03-09"}}}, {"end", {{"date", "2026-03-10"}}}},
      timed({{"end", {{"date", "2026-03-10"}}}}),
  };
  for (const auto& json : dropped) {
    EXPECT_FALSE(app(json)) << json.dump();
    EXPECT_FALSE(tool(json)) << json.dump();
  }
  EXPECT_TRUE(app(timed({{"eventType", "default"}})));
  EXPECT_TRUE(app(timed({{"eventType", "fromGmail"}})));
  // The application never reads a bare date as a date-time.
  EXPECT_FALSE(app(timed({{"start", {{"dateTime", "2026-03-09"}}}})));
}

TEST(CalendarEventConversionFilters, ToolFetchByIdKeepsAllDayAndNonMeetingEvents) {
  const Json allDay = {
      {"id", "allday"}, {"start", {{"date", "2026-03-09"}}}, {"end", {{"date", "2026-03-10"}}}};
  const auto event = tool(allDay, true);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->startDate, murmelvane::platform::Dates::parse("2026-03-09", "yyyy-MM-dd"));
  EXPECT_TRUE(tool(timed({{"status", "cancelled"}, {"transparency", "transparent"}}), true));
  // A date-time text that does not parse is final: its "date" is not consulted.
  EXPECT_FALSE(tool(timed({{"start", {{"dateTime", "soon"}, {"date", "2026-03-09"}}}}), true));
}

TEST(CalendarEventConversionFields, TitlesDatesAndLocation) {
  const auto untitled = app(timed());
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->title, "Untitled Event");
  EXPECT_EQ(tool(timed())->title, "Untitled meeting");
  EXPECT_EQ(app(timed({{"summary", ""}}))->title, "");
  EXPECT_EQ(app(timed({{"summary", "  Sync  "}}))->title, "  Sync  ");
  EXPECT_EQ(murmelvane::platform::Dates::iso8601(untitled->startDate), "2026-03-09T13:00:00Z");
  EXPECT_EQ(murmelvane::platform::Dates::iso8601(untitled->endDate, true), "2026-03-09T15:00:00.500Z");
  EXPECT_EQ(untitled->calendarColor, "#4285F4");
  EXPECT_EQ(untitled->accountEmail, "me@acme.io");
  EXPECT_FALSE(app(timed({{"location", "  "}}))->location);
  EXPECT_EQ(app(timed({{"location", " Room 4 "}}))->location, "Room 4");
}

TEST(CalendarEventConversionFields, AttendeesAndOrganizer) {
  const Json attendees = Json::array({
      {{"email", "room@resource.calendar.google.com"}},
      {{"email", "desk@x.io"}, {"resource", true}},
      {{"email", "gone@x.io"}, {"responseStatus", "Declined"}},
      {{"email", "team@group.calendar.google.com"}},
      {{"displayName", "Only Name"}},
      {{"email", "same@x.io"}, {"displayName", "SAME@x.io"}},
      {{"email", "ana@x.io"}, {"displayName", "Ana Lima"}},
      Json::object(),
  });
  const auto event = app(timed({{"attendees", attendees}}));
  EXPECT_EQ(event->attendees, (std::vector<std::string>{"Only Name", "same@x.io", "Ana Lima <ana@x.io>"}));
  EXPECT_EQ(tool(timed({{"attendees", attendees}}))->attendees, event->attendees);

  struct Case {
    Json organizer;
    Opt display;
  };
  const Case cases[] = {
      {{{"email", "boss@x.io"}, {"displayName", "Boss"}}, "Boss <boss@x.io>"},
      {{{"email", "r@resource.calendar.google.com"}, {"displayName", "Room"}}, std::nullopt},
      {{{"displayName", " Only "}}, "Only"},
      {{{"email", "b@x.io"}, {"displayName", "B@X.IO"}}, "b@x.io"},
  };
  for (const auto& c : cases) EXPECT_EQ(app(timed({{"organizer", c.organizer}}))->organizer, c.display);
}

TEST(CalendarEventConversionFields, AttachmentTitles) {
  Json attachments = Json::array({{{"title", "Doc"}}, {{"title", "doc "}}, {{"title", ""}}});
  for (const char* title : {"A", "B", "C", "D", "E", "F"}) attachments.push_back({{"title", title}});
  EXPECT_EQ(app(timed({{"attachments", attachments}}))->attachmentTitles,
            (std::vector<std::string>{"Doc", "A", "B", "C", "D", "E"}));
}

TEST(CalendarEventConversionResponse, ApplicationRules) {
  struct Case {
    Json extra;
    std::string calendarId;
    Opt status;
  };
  const Case cases[] = {
      {{{"organizer", {{"self", true}}}}, "primary", "accepted"},
      {{{"organizer", {{"self", true}}}, {"attendees", {{{"self", true}, {"responseStatus", "tentative"}}}}},
       "primary",
       "accepted"},
      {{{"organizer", {{"self", true}}},
        {"attendees", {{{"self", true}, {"responseStatus", "  Declined "}}}}},
       "primary",
       "Declined"},
      {{{"attendees", {{{"self", true}, {"organizer", true}}}}}, "primary", "accepted"},
      {{{"attendees", {{{"self", true}, {"responseStatus", " needsAction "}}}}}, "primary", "needsAction"},
      {{{"attendees", {{{"email", " ME@acme.io "}, {"responseStatus", "tentative"}}}}},
       "primary",
       "tentative"},
      {{{"attendees", {{{"email", "me@acme.io"}, {"responseStatus", "tentative"}}}}},
       "team@acme.io",
       std::nullopt},
      {{{"attendees", {{{"email", "me@acme.io"}, {"responseStatus", "accepted"}}}}},
       "ME@acme.io",
       "accepted"},
      {Json::object(), "primary", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app(timed(c.extra), c.calendarId)->selfResponseStatus, c.status) << c.extra.dump();
  }
}

TEST(CalendarEventConversionResponse, ToolRules) {
  const Json declinedSelf = {
      {"attendees", {{{"email", "me@acme.io"}, {"responseStatus", "declined"}}, {{"email", "bo@x.io"}}}}};
  const auto event = tool(timed(declinedSelf));
  EXPECT_EQ(event->selfResponseStatus, "declined");
  EXPECT_EQ(event->attendees, (std::vector<std::string>{"bo@x.io"}));

  const Json twoSelves = {
      {"attendees", {{{"self", true}}, {{"self", true}, {"responseStatus", "accepted"}}}}};
  EXPECT_EQ(tool(timed(twoSelves))->selfResponseStatus, "accepted");
  const Json calendarAddress = {
      {"attendees", {{{"email", "Team@acme.io"}, {"responseStatus", "tentative"}}}}};
  EXPECT_EQ(tool(timed(calendarAddress), false, "team@acme.io")->selfResponseStatus, "tentative");
}

TEST(CalendarEventConversionLinks, ApplicationOrder) {
  struct Case {
    Json extra;
    Opt link;
  };
  const Json entryPoints = {
      {"entryPoints",
       {{{"entryPointType", "phone"}, {"uri", "tel:+1"}},
        {{"entryPointType", "video"}, {"uri", "https://meet.google.com/abc-defg-hij"}}}}};
  const Case cases[] = {
      {{{"conferenceData", entryPoints}, {"hangoutLink", "https://meet.google.com/zzz-zzzz-zzz"}},
       "https://meet.google.com/abc-defg-hij"},
      {{{"conferenceData", {{"entryPoints", {{{"entryPointType", "Video"}, {"uri", "https://x.io/v"}}}}}}},
       std::nullopt},
      {{{"conferenceData", {{"entryPoints", {{{"entryPointType", "video"}}}}}}, {"hangoutLink", ""}}, ""},
      {{{"location", "Teams https://teams.microsoft.com/l/meetup-join/1"},
        {"description", "https://zoom.us/j/12345678901"}},
       "https://teams.microsoft.com/l/meetup-join/1"},
      {{{"location", "https://meet.google.com/abc-defg-hij then https://acme.zoom.us/j/123456789"}},
       "https://acme.zoom.us/j/123456789"},
      {{{"location", "Room 4"}, {"description", "Join (https://whereby.com/team). Thanks"}},
       "https://whereby.com/team)."},
      {{{"description", "<p>Meeting link: https://meet.jit.si/standup</p>"}}, "https://meet.jit.si/standup"},
      {Json::object(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(app(timed(c.extra))->meetingLink, c.link) << c.extra.dump();
}

TEST(CalendarEventConversionLinks, ToolOrder) {
  const Json both = {
      {"conferenceData", {{"entryPoints", {{{"entryPointType", "VIDEO"}, {"uri", "https://v.io/a"}}}}}},
      {"hangoutLink", "https://meet.google.com/abc-defg-hij"}};
  EXPECT_EQ(tool(timed(both))->meetingLink, "https://v.io/a");
  EXPECT_EQ(tool(timed({{"hangoutLink", "https://meet.google.com/abc-defg-hij"}}))->meetingLink,
            "https://meet.google.com/abc-defg-hij");
  const Json phoneOnly = {
      {"conferenceData", {{"entryPoints", {{{"entryPointType", "phone"}, {"uri", "tel:+1"}}}}}}};
  EXPECT_FALSE(tool(timed(phoneOnly))->meetingLink);
  const Json webLink = {{"conferenceData",
                         {{"entryPoints",
                           {{{"entryPointType", "phone"}, {"uri", "tel:+1"}},
                            {{"entryPointType", "more"}, {"uri", "HTTPS://Example.io/More"}}}}}}};
  EXPECT_EQ(tool(timed(webLink))->meetingLink, "HTTPS://Example.io/More");
  // The tool never searches the location or the description.
  EXPECT_FALSE(tool(timed({{"location", "https://zoom.us/j/12345678901"}}))->meetingLink);
}

TEST(CalendarEventConversionDescription, MarkupEntitiesAndBoilerplate) {
  struct Case {
    Opt description;
    Opt cleaned;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {" \n ", std::nullopt},
      {"Agenda<br>one<BR/>two</p>three<li class=x>item</li><b>bold</b>",
       "Agenda\none\ntwo\nthree- item\nbold"},
      {"a &amp;lt;b&amp;gt; &amp;nbsp; &quot;q&quot; &#39;s&apos;", "a <b> &nbsp; \"q\" 's'"},
      {"&lt;i&gt;kept&lt;/i&gt;", "<i>kept</i>"},
      {"Notes\n-::~:~::~\nJoin with Google Meet", "Notes"},
      {"Notes\nmicrosoft teams NEED HELP?\nrest", "Notes"},
      {"JOIN ZOOM MEETING\nhttps://meet.google.com/abc-defg-hij\nhttps://meet.google.com/abc-defg-hij now\n"
       "https://example.com/doc\nMeeting ID: 1",
       "https://meet.google.com/abc-defg-hij now\nhttps://example.com/doc"},
      {"<br><br>https://zoom.us/j/1<br>", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalendarEventConversion::cleanedDescription(c.description), c.cleaned)
        << c.description.value_or("-");
  }
}

TEST(CalendarEventConversionDescription, LengthLimitInCharacters) {
  const std::string exact(1200, 'x');
  EXPECT_EQ(CalendarEventConversion::cleanedDescription(exact), exact);
  std::string longer = std::string(1199, 'x') + " y";
  EXPECT_EQ(CalendarEventConversion::cleanedDescription(longer), std::string(1199, 'x') + "\u2026");
  std::string accents;
  for (int i = 0; i < 1201; ++i) accents += "e\u0301";
  const auto cut = CalendarEventConversion::cleanedDescription(accents);
  EXPECT_EQ(murmelvane::platform::Text::graphemeCount(*cut), 1201u);  // 1200 and the ellipsis
}

TEST(CalendarAPIEventReading, StrictPagesFailLenientPagesSkip) {
  const std::string badSelf = R"({"items":[{"id":"a","attendees":[{"self":"yes"}]}]})";
  EXPECT_THROW(murmelvane::platform::GoogleCalendarEventsPage::fromBody(badSelf, Reading::strict),
               murmelvane::platform::GoogleCalendarPageError);
  const auto lenient = murmelvane::platform::GoogleCalendarEventsPage::fromBody(badSelf, Reading::lenient);
  ASSERT_EQ(lenient.items.size(), 1u);
  EXPECT_FALSE((*lenient.items[0].attendees)[0].isSelf);

  EXPECT_THROW(murmelvane::platform::GoogleCalendarEventsPage::fromBody(R"({"items":[{"summary":"x"}]})",
                                                                        Reading::strict),
               murmelvane::platform::GoogleCalendarPageError);
  EXPECT_TRUE(murmelvane::platform::GoogleCalendarEventsPage::fromBody(R"({"items":[{"summary":"x"}, 3]})",
                                                                       Reading::lenient)
                  .items.empty());
  EXPECT_TRUE(
      murmelvane::platform::GoogleCalendarEventsPage::fromBody("[1]", Reading::lenient).items.empty());
  EXPECT_THROW(murmelvane::platform::GoogleCalendarEventsPage::fromBody("{", Reading::lenient),
               murmelvane::platform::GoogleCalendarPageError);
  const auto withNulls = murmelvane::platform::GoogleCalendarEventsPage::fromBody(
      R"({"items":[{"id":"a","summary":null,"extra":{"x":1}}],"nextPageToken":"t2"})", Reading::strict);
  EXPECT_EQ(withNulls.nextPageToken, "t2");
  EXPECT_FALSE(withNulls.items[0].summary);
}

}  // namespace
