// label: unit
// Calendar events: meeting keys of links, the event under way, linkable attendees, duplicate
// collapse, cache merges and the JSON form.
#include <gtest/gtest.h>

#include "core/calendar/CalendarEvent.h"
#include "core/calendar/CalendarRecordError.h"

using murmelvane::CalendarEvent;
using murmelvane::platform::Json;
using murmelvane::platform::TimePoint;

namespace {

using Opt = std::optional<std::string>;

TimePoint at(double seconds) {
  return TimePoint{std::chrono::milliseconds(static_cast<long long>(seconds * 1000))};
}

CalendarEvent event(std::string id, double start, double end, Opt status = std::nullopt) {
  CalendarEvent e;
  e.id = std::move(id);
  e.accountEmail = "ana@acme.io";
  e.calendarId = "primary";
  e.title = "Sync";
  e.startDate = at(start);
  e.endDate = at(end);
  e.selfResponseStatus = std::move(status);
  return e;
}

std::vector<std::string> ids(const std::vector<CalendarEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.id);
  return out;
}

TEST(CalendarEventMeetingKey, TableOfLinks) {
  struct Case {
    Opt link;
    Opt key;
  };
  const Case cases[] = {
      {"  HTTPS://MEET.GOOGLE.COM/ABC-DEFG-HIJ?authuser=1  ", "meet:abc-defg-hij"},
      {"abc-defg-hij", "meet:abc-defg-hij"},
      {"abcd-defg-hij", std::nullopt},
      // Four letters before the first hyphen: the search finds the last three and what follows.
      {"https://meet.google.com/wabc-defg-hij", "meet:abc-defg-hij"},
      {"https://meet.google.com/lookup/abcdef", std::nullopt},
      {"https://us02web.zoom.us/j/12345678901?pwd=x", "zoom:12345678901"},
      {"https://zoom.us/wc/12345678901/join", "zoom:12345678901"},
      {"https://zoom.us/s/12345678901", "zoom:12345678901"},
      {"https://zoom.us/x/12345678901", std::nullopt},
      {"https://zoom.us/j/12345678", std::nullopt},
      {"https://zoom.us/j/123456789012345", "zoom:1234567890123"},
      {"https://teams.microsoft.com/l/meetup-join/abc", std::nullopt},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \n\t ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalendarEvent::meetingKey(c.link), c.key) << c.link.value_or("<none>");
  }
}

TEST(CalendarEventOngoing, BoundsAndDeclinedEvents) {
  const auto e = event("a", 100, 200);
  EXPECT_TRUE(e.isUnderWay(at(100)));
  EXPECT_FALSE(e.isUnderWay(at(200)));

  const std::vector<CalendarEvent> mixed = {event("declined", 0, 500, "DECLINED"), event("kept", 0, 500)};
  EXPECT_EQ(CalendarEvent::ongoingAcceptedEvent(mixed, at(10))->id, "kept");
  EXPECT_EQ(CalendarEvent::ongoingEvent(mixed, at(10))->id, "kept");

  const std::vector<CalendarEvent> allDeclined = {event("first", 0, 500, "declined"),
                                                  event("second", 0, 500, "Declined")};
  EXPECT_FALSE(CalendarEvent::ongoingAcceptedEvent(allDeclined, at(10)));
  EXPECT_EQ(CalendarEvent::ongoingEvent(allDeclined, at(10))->id, "first");
  EXPECT_FALSE(CalendarEvent::ongoingEvent(allDeclined, at(600)));
}

TEST(CalendarEventLinkableAttendees, LongEventsNeedAcceptance) {
  auto longEvent = event("a", 0, 5 * 3600);
  longEvent.attendees = {"Ana <ana@acme.io>", "bo@acme.io"};
  EXPECT_TRUE(longEvent.linkableAttendees().empty());
  longEvent.selfResponseStatus = "ACCEPTED";
  EXPECT_EQ(longEvent.linkableAttendees(), longEvent.attendees);

  auto hour = event("b", 0, 3600, "tentative");
  hour.attendees = {"bo@acme.io"};
  EXPECT_EQ(hour.linkableAttendees(), hour.attendees);
  hour.selfResponseStatus = "declined";
  EXPECT_TRUE(hour.linkableAttendees().empty());
}

TEST(CalendarEventDeduplicated, PreferredCopyKeepsFirstPosition) {
  auto declined = event("copy1", 600, 1200, "declined");
  declined.iCalUID = "UID-1";
  auto plain = event("copy2", 600, 1200);
  plain.iCalUID = " uid-1 ";
  plain.calendarId = "team@acme.io";
  auto other = event("other", 0, 60);
  const auto result = CalendarEvent::deduplicated({declined, other, plain});
  EXPECT_EQ(ids(result), (std::vector<std::string>{"copy2", "other"}));
}

TEST(CalendarEventDeduplicated, StartMinutesRoundHalvesUp) {
  auto a = event("a", 60 * 1000, 60 * 1000 + 1800);
  a.iCalUID = "uid";
  auto b = a;
  b.id = "b";
  b.startDate = at(60 * 1000 + 29);
  auto c = a;
  c.id = "c";
  c.startDate = at(60 * 1000 + 30);
  EXPECT_EQ(ids(CalendarEvent::deduplicated({a, b})), (std::vector<std::string>{"a"}));
  EXPECT_EQ(ids(CalendarEvent::deduplicated({a, c})), (std::vector<std::string>{"a", "c"}));
}

TEST(CalendarEventDeduplicated, TiesKeepFirstAndEventsWithoutUIDStay) {
  auto a = event("a", 0, 60);
  a.iCalUID = "uid";
  auto b = a;
  b.id = "b";
  EXPECT_EQ(ids(CalendarEvent::deduplicated({a, b})), (std::vector<std::string>{"a"}));

  auto x = event("x", 0, 60);
  auto y = event("x", 0, 60);
  auto blank = event("z", 0, 60);
  blank.iCalUID = "  ";
  EXPECT_EQ(CalendarEvent::deduplicated({x, y, blank}).size(), 3u);
}

TEST(CalendarEventDeduplicated, PreferenceOrder) {
  auto base = event("a", 0, 60);
  base.iCalUID = "uid";
  auto withLink = base;
  withLink.id = "link";
  withLink.meetingLink = "";
  auto moreAttendees = base;
  moreAttendees.id = "more";
  moreAttendees.attendees = {"x@acme.io"};
  EXPECT_EQ(ids(CalendarEvent::deduplicated({base, moreAttendees, withLink})),
            (std::vector<std::string>{"link"}));
  auto accepted = base;
  accepted.id = "accepted";
  accepted.selfResponseStatus = "accepted";
  EXPECT_EQ(ids(CalendarEvent::deduplicated({withLink, accepted})), (std::vector<std::string>{"accepted"}));
}

TEST(CalendarEventMerge, BoundsAccountsAndKnownKeys) {
  std::vector<CalendarEvent> list = {event("present", 0, 100)};
  auto duplicate = event("present", 0, 100);
  auto otherAccount = event("other", 0, 100);
  otherAccount.accountEmail = "bo@acme.io";
  auto endedEarly = event("early", 0, 49);
  auto startsLate = event("late", 201, 300);
  auto endsAtBound = event("edge", 0, 50);
  auto fresh = event("fresh", 10, 100);
  auto freshAgain = event("fresh", 20, 120);
  CalendarEvent::mergeCachedEvents(
      {duplicate, otherAccount, endedEarly, startsLate, endsAtBound, fresh, freshAgain}, list,
      {"ana@acme.io"}, at(50), at(200), std::nullopt);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"present", "edge", "fresh"}));
  EXPECT_EQ(list.back().startDate, at(10));

  std::vector<CalendarEvent> upcoming;
  CalendarEvent::mergeCachedEvents({endsAtBound, fresh}, upcoming, {"ana@acme.io"}, std::nullopt,
                                   std::nullopt, at(50));
  EXPECT_EQ(ids(upcoming), (std::vector<std::string>{"fresh"}));

  std::vector<CalendarEvent> none;
  CalendarEvent::mergeCachedEvents({fresh}, none, {}, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(none.empty());
}

TEST(CalendarEventGrouping, ByIdentityInListOrder) {
  auto a1 = event("a", 0, 60);
  auto a2 = event("a", 5, 60);
  auto b = event("a", 0, 60);
  b.calendarId = "work";
  const auto groups = CalendarEvent::groupedByIdentity({a1, b, a2});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups.at("ana@acme.io|primary|a").size(), 2u);
  EXPECT_EQ(groups.at("ana@acme.io|primary|a")[1].startDate, at(5));
  EXPECT_EQ(groups.at("ana@acme.io|work|a").size(), 1u);
}

TEST(CalendarEventJson, RoundTripAndStrictReading) {
  auto e = event("a", 1'700'000'000.25, 1'700'003'600);
  e.iCalUID = "uid";
  e.attendees = {"Ana <ana@acme.io>"};
  e.meetingLink = "https://meet.google.com/abc-defg-hij";
  const Json json = e.toJson();
  EXPECT_FALSE(json.contains("description"));
  EXPECT_EQ(json["attachmentTitles"], Json::array());
  EXPECT_EQ(CalendarEvent::fromJson(json), e);

  Json withoutTitles = json;
  withoutTitles.erase("attachmentTitles");
  EXPECT_TRUE(CalendarEvent::fromJson(withoutTitles).attachmentTitles.empty());
  withoutTitles["organizer"] = nullptr;
  withoutTitles["unknown"] = 3;
  EXPECT_FALSE(CalendarEvent::fromJson(withoutTitles).organizer);

  Json missing = json;
  missing.erase("calendarId");
  EXPECT_THROW(CalendarEvent::fromJson(missing), murmelvane::CalendarRecordError);
  Json wrongType = json;
  wrongType["attendees"] = "ana@acme.io";
  EXPECT_THROW(CalendarEvent::fromJson(wrongType), murmelvane::CalendarRecordError);
}

}  // namespace
