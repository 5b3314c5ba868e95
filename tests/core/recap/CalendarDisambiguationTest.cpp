// The calendar choice prompt, its transcript excerpt and candidate blocks, and the reading of the
// reply.
#include "core/recap/CalendarDisambiguation.h"

#include <gtest/gtest.h>

namespace murmelvane {
namespace {

CalendarEvent event(const std::string& id) {
  CalendarEvent candidate;
  candidate.id = id;
  candidate.title = "Budget\nReview";
  candidate.accountEmail = "me@acme.test";
  candidate.calendarId = "primary";
  candidate.startDate = platform::TimePoint(std::chrono::milliseconds(1'773'820'800'500));
  candidate.endDate = platform::TimePoint(std::chrono::seconds(1'773'824'400));
  candidate.attendees = {"Ana <ana@acme.test>", "Bo\nB"};
  return candidate;
}

TEST(CalendarDisambiguation, CandidateBlocks) {
  CalendarEvent plain = event("evt-1");
  EXPECT_EQ(CalendarDisambiguation::candidateBlock(0, plain),
            "Candidate 1:\n- eventId: evt-1\n- title: Budget Review\n- accountEmail: me@acme.test\n"
            "- calendarId: primary\n- start: 2026-03-18T08:00:00Z\n- end: 2026-03-18T09:00:00Z\n"
            "- attendees: Ana <ana@acme.test>, Bo B\n- hasMeetingLink: false");

  CalendarEvent full = event("evt-2");
  full.meetingLink = "";
  full.selfResponseStatus = "";
  full.organizer = "  ";
  full.attachmentTitles = {"Plan.pdf"};
  full.description = std::string(1000, 'd');
  const std::string block = CalendarDisambiguation::candidateBlock(1, full);
  EXPECT_NE(
      block.find("- hasMeetingLink: true\n- selfResponseStatus: \n- organizer: \n- attachments: Plan.pdf\n"),
      std::string::npos)
      << block;
  EXPECT_EQ(block.find("- meetingLink:"), std::string::npos);
  EXPECT_TRUE(block.ends_with("- agenda: " + std::string(400, 'd')));
}

TEST(CalendarDisambiguation, PromptAndTranscriptExcerpt) {
  std::vector<CalendarEvent> seven;
  for (int i = 0; i < 7; ++i) seven.push_back(event("evt-" + std::to_string(i)));
  const std::string prompt = CalendarDisambiguation::prompt("  words  ", seven);
  EXPECT_TRUE(
      prompt.starts_with("You are matching one recorded meeting transcript to one Google Calendar event.\n"));
  EXPECT_NE(prompt.find("Candidate 6:"), std::string::npos);
  EXPECT_EQ(prompt.find("Candidate 7:"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("\n</calendar_candidates>\n\n<transcript>\nwords\n</transcript>"));
  EXPECT_NE(CalendarDisambiguation::prompt("t", {}).find("<calendar_candidates>\n\n</calendar_candidates>"),
            std::string::npos);

  const std::string exact(16000, 'a');
  EXPECT_EQ(CalendarDisambiguation::matchingTranscript("\n\n" + exact + "\n"), exact);
  const std::string longer = std::string(10000, 'h') + std::string(500, 'm') + std::string(5501, 't');
  EXPECT_EQ(CalendarDisambiguation::matchingTranscript(longer),
            std::string(10000, 'h') + CalendarDisambiguation::omissionMarker + std::string(5500, 't'));
}

TEST(CalendarDisambiguation, ReadingReplies) {
  EXPECT_EQ(
      CalendarDisambiguation::parse("```json\n{\"selectedEventId\": \" e1 \", \"confidence\": \"0.8\"}\n```"),
      (CalendarMatchReply{std::string("e1"), 0.8, "No reason provided."}));
  EXPECT_EQ(CalendarDisambiguation::parse(
                "Sure! {\"selectedEventId\": \"NULL\", \"confidence\": -0.2, \"reason\": \" r \"} bye"),
            (CalendarMatchReply{std::nullopt, 0, "r"}));
  EXPECT_EQ(CalendarDisambiguation::parse(R"({"selectedEventId": 3, "confidence": 1.7})").confidence, 1.0);
  EXPECT_EQ(CalendarDisambiguation::parse(R"({"selectedEventId": "  "})").selectedEventId, std::nullopt);
  EXPECT_THROW(CalendarDisambiguation::parse("no object"), CalendarDisambiguation::ReplyError);
  EXPECT_THROW(CalendarDisambiguation::parse("} before {"), CalendarDisambiguation::ReplyError);
  EXPECT_THROW(CalendarDisambiguation::parse("{not json}"), CalendarDisambiguation::ReplyError);
}

TEST(CalendarDisambiguation, OnlyAnOfferedCandidateIsAccepted) {
  std::vector<CalendarEvent> seven;
  for (int i = 0; i < 7; ++i) seven.push_back(event("evt-" + std::to_string(i)));
  const CalendarMatchReply offered{std::string("evt-5"), 0.9, "r"};
  EXPECT_EQ(CalendarDisambiguation::acceptingOfferedCandidates(offered, seven), offered);
  const CalendarMatchReply notShown{std::string("evt-6"), 0.9, "r"};
  EXPECT_EQ(CalendarDisambiguation::acceptingOfferedCandidates(notShown, seven).selectedEventId, std::nullopt)
      << "the seventh candidate was never in the prompt";
  const CalendarMatchReply none{std::nullopt, 0.2, "r"};
  EXPECT_EQ(CalendarDisambiguation::acceptingOfferedCandidates(none, seven), none);
}

}  // namespace
}  // namespace murmelvane
