// label: unit
// The stored calendar records: the linked event with its meeting context, and the match
// diagnostics with its candidates and AI choice, in both written styles.
#include <gtest/gtest.h>

#include "core/calendar/CalendarMatchResult.h"
#include "core/calendar/CalendarRecordError.h"
#include "core/calendar/LinkedCalendarEvent.h"
#include "core/session/SessionMetadata.h"

using murmelvane::CalendarEvent;
using murmelvane::CalendarMatchDiagnostics;
using murmelvane::CalendarMatchDisambiguation;
using murmelvane::CalendarMatchResult;
using murmelvane::CalendarRecordError;
using murmelvane::LinkedCalendarEvent;
using murmelvane::platform::Json;
using murmelvane::platform::TimePoint;

namespace {

TimePoint recordAt(long long seconds) {
  return TimePoint{std::chrono::seconds(seconds)};
}

LinkedCalendarEvent linked() {
  LinkedCalendarEvent event;
  event.eventId = "evt1";
  event.accountEmail = "ana@acme.io";
  event.calendarId = "primary";
  event.title = "Weekly sync";
  event.startDate = recordAt(1'773'064'800);
  event.endDate = recordAt(1'773'068'400);
  event.attendees = {"Ana Lima <ana@acme.io>", "bo@partner.com"};
  event.linkedAt = recordAt(1'773'070'000);
  event.linkMethod = std::string(LinkedCalendarEvent::automatic);
  return event;
}

TEST(LinkedCalendarEvent, OptionalKeysStayAbsentThroughARoundTrip) {
  const auto event = linked();
  const Json json = event.toJson();
  for (const char* key :
       {"iCalUID", "description", "organizer", "location", "meetingLink", "attachmentTitles"}) {
    EXPECT_FALSE(json.contains(key)) << key;
  }
  EXPECT_EQ(json["startDate"], murmelvane::SessionMetadata::formatDate(event.startDate));
  EXPECT_EQ(LinkedCalendarEvent::fromJson(json), event);

  auto withEmpty = event;
  withEmpty.attachmentTitles = std::vector<std::string>{};
  withEmpty.location = "";
  EXPECT_EQ(withEmpty.toJson()["attachmentTitles"], Json::array());
  EXPECT_EQ(withEmpty.toJson()["location"], "");
}

TEST(LinkedCalendarEvent, RequiredKeysAreChecked) {
  for (const char* key : {"eventId", "accountEmail", "calendarId", "title", "startDate", "endDate",
                          "attendees", "linkedAt", "linkMethod"}) {
    Json json = linked().toJson();
    json.erase(key);
    EXPECT_THROW(LinkedCalendarEvent::fromJson(json), CalendarRecordError) << key;
  }
  Json badDate = linked().toJson();
  badDate["startDate"] = "yesterday";
  EXPECT_THROW(LinkedCalendarEvent::fromJson(badDate), CalendarRecordError);
}

TEST(LinkedCalendarEvent, MeetingContextFromTheEvent) {
  EXPECT_FALSE(LinkedCalendarEvent::sessionContext(std::nullopt));
  auto event = linked();
  event.description = "Agenda\nline";
  const auto context = LinkedCalendarEvent::sessionContext(event);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->title, "Weekly sync");
  EXPECT_EQ(context->accountEmail, "ana@acme.io");
  EXPECT_EQ(context->participants.size(), 2u);
  EXPECT_TRUE(context->attachmentTitles.empty());
  EXPECT_EQ(context->sources.size(), 1u);
  EXPECT_EQ(context->sources[0].eventId, "evt1");

  event.attendees.clear();
  EXPECT_TRUE(event.sessionContext().participants.empty());
}

CalendarMatchDiagnostics::Candidate candidate(std::string id, std::optional<std::string> rejected) {
  CalendarEvent event;
  event.id = std::move(id);
  event.accountEmail = "ana@acme.io";
  event.calendarId = "primary";
  event.title = "Sync";
  event.startDate = recordAt(1000);
  event.endDate = recordAt(2000);
  auto c = CalendarMatchDiagnostics::Candidate::from(event);
  c.rejectedReason = std::move(rejected);
  return c;
}

TEST(CalendarMatchDiagnostics, ApplicationStyleLeavesAbsentValuesOut) {
  CalendarMatchDiagnostics diagnostics;
  diagnostics.attempted = true;
  diagnostics.calendarConfigured = true;
  diagnostics.reason = "no_events_found";
  diagnostics.recordingStart = recordAt(1000);
  diagnostics.recordingEnd = recordAt(1600);
  const Json json = diagnostics.toJson();
  for (const char* key : {"searchStart", "searchEnd", "selectedEvent", "disambiguation"}) {
    EXPECT_FALSE(json.contains(key)) << key;
  }
  EXPECT_EQ(json["errors"], Json::array());
  EXPECT_EQ(json["candidates"], Json::array());
  EXPECT_EQ(CalendarMatchDiagnostics::fromJson(json), diagnostics);

  auto noAttendees = candidate("a", std::nullopt);
  noAttendees.attendees.reset();
  auto emptyAttendees = candidate("b", std::nullopt);
  diagnostics.candidates = {noAttendees, emptyAttendees};
  const Json withCandidates = diagnostics.toJson();
  EXPECT_FALSE(withCandidates["candidates"][0].contains("attendees"));
  EXPECT_EQ(withCandidates["candidates"][1]["attendees"], Json::array());
  EXPECT_EQ(CalendarMatchDiagnostics::fromJson(withCandidates), diagnostics);

  CalendarMatchDisambiguation choice;
  choice.status = "skipped";
  EXPECT_EQ(choice.toJson(), (Json{{"attempted", false}, {"status", "skipped"}}));
}

TEST(CalendarMatchDiagnostics, ReadingNeedsErrorsButNotDisambiguation) {
  CalendarMatchDiagnostics diagnostics;
  diagnostics.reason = "matched";
  Json json = diagnostics.toJson();
  EXPECT_NO_THROW(CalendarMatchDiagnostics::fromJson(json));
  json.erase("errors");
  EXPECT_THROW(CalendarMatchDiagnostics::fromJson(json), CalendarRecordError);

  auto notFinite = diagnostics;
  notFinite.candidates = {candidate("a", std::nullopt)};
  notFinite.candidates[0].score = std::nan("");
  EXPECT_THROW(notFinite.toJson(), CalendarRecordError);
}

TEST(CalendarMatchDiagnostics, CommandLineStyleWritesItsNullsAndDates) {
  CalendarMatchDiagnostics diagnostics;
  diagnostics.attempted = true;
  diagnostics.calendarConfigured = true;
  diagnostics.reason = "matched_manual_cli";
  diagnostics.recordingStart = recordAt(1'773'064'800);
  diagnostics.recordingEnd = recordAt(1'773'068'400);
  diagnostics.searchStart = recordAt(1'773'057'600);
  diagnostics.searchEnd = recordAt(1'773'075'600);
  auto c = candidate("evt", std::nullopt);
  c.selfResponseStatus = "accepted";
  diagnostics.selectedEvent = c;
  diagnostics.candidates = {c};
  const Json json = diagnostics.toJson(CalendarMatchDiagnostics::Style::commandLine);
  EXPECT_EQ(json.size(), 17u);
  EXPECT_TRUE(json["disambiguation"].is_null());
  EXPECT_EQ(json["recordingStart"], "2026-03-09T14:00:00Z");
  const Json& entry = json["candidates"][0];
  EXPECT_EQ(entry.size(), 14u);
  EXPECT_TRUE(entry["iCalUID"].is_null());
  EXPECT_TRUE(entry["rejectedReason"].is_null());
  EXPECT_FALSE(entry.contains("selfResponseStatus"));
  // The application reads what the tool wrote.
  const auto read = CalendarMatchDiagnostics::fromJson(json);
  EXPECT_EQ(read.recordingStart, diagnostics.recordingStart);
  EXPECT_FALSE(read.disambiguation);
}

TEST(CalendarMatchResult, AmbiguityNeedsTwoAcceptedCandidatesAndEvents) {
  CalendarMatchResult result;
  result.diagnostics.candidates = {candidate("a", std::nullopt), candidate("b", std::nullopt)};
  result.candidateEvents.resize(1);
  EXPECT_FALSE(result.isAmbiguous());
  result.candidateEvents.resize(2);
  EXPECT_TRUE(result.isAmbiguous());
  result.diagnostics.candidates = {candidate("a", std::nullopt), candidate("b", "no_overlap"),
                                   candidate("c", "no_overlap")};
  EXPECT_FALSE(result.isAmbiguous());
}

}  // namespace
