// label: unit
// Matching a recording to a calendar event on tables of recordings and events: overlap measures,
// rejections, scores, the meeting-URL and alert shortcuts, the orders, statuses and the result.
#include <gtest/gtest.h>

#include "core/calendar/CalendarMatchScoring.h"

using murmelvane::CalendarEvent;
using murmelvane::CalendarMatchScoring;
using murmelvane::platform::TimePoint;

namespace {

using Opt = std::optional<std::string>;
constexpr double minute = 60;
const TimePoint base{std::chrono::seconds(1'800'000'000)};

TimePoint scoringAt(double seconds) {
  return base + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

CalendarEvent scoringEvent(std::string id, double start, double end, Opt link = std::nullopt,
                    Opt status = std::nullopt) {
  CalendarEvent e;
  e.id = std::move(id);
  e.accountEmail = "me@acme.io";
  e.calendarId = "primary";
  e.title = "Meeting " + e.id;
  e.startDate = scoringAt(start);
  e.endDate = scoringAt(end);
  e.meetingLink = std::move(link);
  e.selfResponseStatus = std::move(status);
  return e;
}

std::vector<std::string> order(const CalendarMatchScoring::Scored& scored) {
  std::vector<std::string> ids;
  for (const auto& c : scored.candidates) ids.push_back(c.eventId + ":" + c.rejectedReason.value_or("ok"));
  return ids;
}

TEST(CalendarMatchScoringMeasures, TableOfOverlaps) {
  struct Case {
    double recordingStart, recordingEnd, eventStart, eventEnd;
    double overlap, recordingOverlap, eventOverlap;
    Opt reason;
  };
  const Case cases[] = {
      // A 0.5 s event inside a 10-minute recording: its length counts as 1 s.
      {0, 600, 100, 100.5, 0.5, 0.5 / 600, 0.5, std::nullopt},
      // A 0.5 s recording counts as 1 s long.
      {0, 0.5, -60, 60, 0.5, 0.5, 0.5 / 120, std::nullopt},
      {0, 600, -600, 0, 0, 0, 0, "no_overlap"},
      {0, 3600, -3600, 7 * 3600, 3600, 1, 0.125, "workday_block_low_coverage"},
      {0, 30 * minute, 20 * minute, 80 * minute, 10 * minute, 1.0 / 3, 1.0 / 6, std::nullopt},
      {0, 60 * minute, 50 * minute, 110 * minute, 10 * minute, 1.0 / 6, 1.0 / 6, "below_overlap_threshold"},
  };
  for (const auto& c : cases) {
    const auto m = CalendarMatchScoring::overlapMeasures(scoringEvent("e", c.eventStart, c.eventEnd),
                                                         scoringAt(c.recordingStart), scoringAt(c.recordingEnd));
    EXPECT_NEAR(m.overlapSeconds, c.overlap, 1e-6);
    EXPECT_NEAR(m.recordingOverlap, c.recordingOverlap, 1e-6);
    EXPECT_NEAR(m.eventOverlap, c.eventOverlap, 1e-6);
    EXPECT_EQ(m.rejectedReason, c.reason) << c.eventStart;
  }
}

TEST(CalendarMatchScoringNormalPath, ScoresBonusesAndTies) {
  // A 30-minute recording and an event that started 100 s before it and ends 10 minutes in, with a link.
  const auto scored = CalendarMatchScoring::scoreEvents({scoringEvent("a", -100, 10 * minute, "https://x.io")},
                                                        scoringAt(0), scoringAt(30 * minute), std::nullopt, std::nullopt);
  ASSERT_TRUE(scored.chosen);
  EXPECT_NEAR(scored.candidates[0].score, (600.0 / 1800) + 0.35 * (600.0 / 700) + 0.1 + 0.2, 1e-9);

  const auto tie = CalendarMatchScoring::scoreEvents({scoringEvent("first", 0, 1800), scoringEvent("second", 0, 1800)},
                                                     scoringAt(0), scoringAt(1800), std::nullopt, std::nullopt);
  EXPECT_EQ(tie.chosen->id, "first");
  EXPECT_EQ(CalendarMatchScoring::status(tie, {{}, false, false}), "matched");
  const auto result =
      CalendarMatchScoring::result({{scoringEvent("first", 0, 1800), scoringEvent("second", 0, 1800)}, false, false}, scoringAt(0),
                                   scoringAt(1800), std::nullopt, std::nullopt, 1, 1, 1, {});
  EXPECT_TRUE(result.isAmbiguous());
  EXPECT_EQ(result.diagnostics.reason, "matched");
}

TEST(CalendarMatchScoringNormalPath, DeclinedAndLinkMismatch) {
  const auto mixed = CalendarMatchScoring::scoreEvents(
      {scoringEvent("declined", 0, 1800, std::nullopt, "declined"), scoringEvent("kept", 0, 1800)}, scoringAt(0), scoringAt(1800),
      std::nullopt, std::nullopt);
  EXPECT_EQ(order(mixed), (std::vector<std::string>{"kept:ok", "declined:declined_in_calendar"}));

  const auto allDeclined = CalendarMatchScoring::scoreEvents(
      {scoringEvent("a", 0, 1800, std::nullopt, "Declined"), scoringEvent("b", 0, 1700, std::nullopt, "declined")}, scoringAt(0),
      scoringAt(1800), std::nullopt, std::nullopt);
  EXPECT_EQ(allDeclined.acceptedCandidateCount, 2);
  EXPECT_EQ(allDeclined.chosen->id, "a");

  const auto mismatch = CalendarMatchScoring::scoreEvents(
      {scoringEvent("meet", 0, 1800, "https://meet.google.com/aaa-bbbb-ccc"),
       scoringEvent("zoom", 0, 1800, "https://zoom.us/j/123456789"),
       scoringEvent("teams", 0, 1800, "https://teams.microsoft.com/l/x"), scoringEvent("none", 0, 1800)},
      scoringAt(0), scoringAt(1800), "https://meet.google.com/zzz-zzzz-zzz", std::nullopt);
  EXPECT_EQ(mismatch.acceptedCandidateCount, 2);
  EXPECT_EQ(mismatch.candidates[0].eventId, "teams");  // the link bonus puts it first
  EXPECT_EQ(mismatch.candidates.back().rejectedReason, "meeting_link_mismatch");
}

TEST(CalendarMatchScoringMeetingURL, LinkWinsWhateverItsOverlap) {
  const auto scored = CalendarMatchScoring::scoreEvents(
      {scoringEvent("overlapping", 0, 1800), scoringEvent("linked", 7200, 9000, "https://meet.google.com/abc-defg-hij")},
      scoringAt(0), scoringAt(1800), "HTTPS://MEET.GOOGLE.COM/abc-defg-hij?pli=1", std::nullopt);
  EXPECT_EQ(scored.status, "matched_meeting_url");
  EXPECT_EQ(scored.chosen->id, "linked");
  EXPECT_EQ(scored.acceptedCandidateCount, 1);
  EXPECT_EQ(order(scored), (std::vector<std::string>{"linked:ok", "overlapping:other_meeting_url_matched"}));
  EXPECT_DOUBLE_EQ(scored.candidates[0].score, 3);

  // Of two URL matches the one not declined wins, then the larger overlap.
  const auto two = CalendarMatchScoring::scoreEvents(
      {scoringEvent("declined", 0, 1800, "https://zoom.us/j/123456789", "declined"),
       scoringEvent("small", 1500, 1800, "https://zoom.us/j/123456789"),
       scoringEvent("large", 0, 1800, "https://zoom.us/j/123456789")},
      scoringAt(0), scoringAt(1800), "https://zoom.us/j/123456789", std::nullopt);
  EXPECT_EQ(two.chosen->id, "large");
}

TEST(CalendarMatchScoringHint, OnlyAmongSeveralAcceptedEvents) {
  const auto a = scoringEvent("a", 0, 1800);
  const auto b = scoringEvent("b", 0, 1700);
  auto hint = b;
  hint.calendarId = "other";  // found by id and account, whatever the calendar
  const auto hinted = CalendarMatchScoring::scoreEvents({a, b}, scoringAt(0), scoringAt(1800), std::nullopt, hint);
  EXPECT_EQ(hinted.status, "matched_alert_hint");
  EXPECT_EQ(hinted.chosen->id, "b");
  EXPECT_EQ(order(hinted), (std::vector<std::string>{"b:ok", "a:alert_hinted_event_selected"}));

  const auto alone = CalendarMatchScoring::scoreEvents({a}, scoringAt(0), scoringAt(1800), std::nullopt, a);
  EXPECT_FALSE(alone.status);
  EXPECT_EQ(alone.chosen->id, "a");

  const auto rejected = scoringEvent("far", 9000, 9600);
  const auto ignored =
      CalendarMatchScoring::scoreEvents({a, b, rejected}, scoringAt(0), scoringAt(1800), std::nullopt, rejected);
  EXPECT_FALSE(ignored.status);
  EXPECT_EQ(ignored.chosen->id, "a");

  auto byUID = scoringEvent("copy", 0, 1700);
  byUID.iCalUID = "uid-1";
  auto hintUID = scoringEvent("elsewhere", 0, 0);
  hintUID.accountEmail = "other@acme.io";
  hintUID.iCalUID = "uid-1";
  EXPECT_EQ(CalendarMatchScoring::scoreEvents({a, byUID}, scoringAt(0), scoringAt(1800), std::nullopt, hintUID).chosen->id,
            "copy");
}

TEST(CalendarMatchScoringOrder, FullOrderBreaksScoreTiesByOverlap) {
  // Same score (both rejected with 0), the larger overlap first among rejected ones.
  const auto scored = CalendarMatchScoring::scoreEvents(
      {scoringEvent("small", 3500, 7200), scoringEvent("none", 5000, 6000), scoringEvent("ok", 0, 3600)}, scoringAt(0), scoringAt(3600),
      std::nullopt, std::nullopt);
  EXPECT_EQ(scored.candidates[0].eventId, "ok");
  EXPECT_EQ(scored.candidates[1].eventId, "small");
}

TEST(CalendarMatchScoringStatus, WhenNothingIsChosen) {
  const CalendarMatchScoring::Scored nothing;
  EXPECT_EQ(CalendarMatchScoring::status(nothing, {{}, true, true}), "calendar_fetch_error");
  EXPECT_EQ(CalendarMatchScoring::status(nothing, {{}, false, true}), "calendar_temporarily_unavailable");
  EXPECT_EQ(CalendarMatchScoring::status(nothing, {{}, false, false}), "no_events_found");
  CalendarMatchScoring::Scored overlapping;
  overlapping.eventsWithOverlap = 1;
  EXPECT_EQ(CalendarMatchScoring::status(overlapping, {{scoringEvent("a", 0, 1)}, false, false}),
            "no_events_passed_overlap_threshold");
  EXPECT_EQ(CalendarMatchScoring::status(nothing, {{scoringEvent("a", 0, 1)}, false, false}),
            "no_events_with_overlap");
}

TEST(CalendarMatchScoringResult, TenCandidatesButEveryAcceptedEvent) {
  std::vector<CalendarEvent> events;
  for (int i = 0; i < 12; ++i) events.push_back(scoringEvent("e" + std::to_string(i), 0, 1800 + i));
  const auto result = CalendarMatchScoring::result({events, false, false}, scoringAt(0), scoringAt(1800), std::nullopt,
                                                   std::nullopt, 1, 2, 2, {"x"});
  EXPECT_EQ(result.diagnostics.candidates.size(), 10u);
  EXPECT_EQ(result.candidateEvents.size(), 12u);
  EXPECT_EQ(result.diagnostics.eventsFetched, 12);
  EXPECT_EQ(result.diagnostics.searchStart, scoringAt(-1800));
  EXPECT_EQ(result.diagnostics.searchEnd, scoringAt(2700));
  EXPECT_EQ(result.diagnostics.errors, (std::vector<std::string>{"x"}));

  const auto skipped = CalendarMatchScoring::notAttempted("no_calendar_accounts", true, scoringAt(0), scoringAt(60), 0, 0);
  EXPECT_FALSE(skipped.diagnostics.attempted);
  EXPECT_FALSE(skipped.diagnostics.searchStart);
  EXPECT_TRUE(skipped.diagnostics.candidates.empty());
}

}  // namespace
