// label: integration
// The short questions of the AI recap service over loopback Gemini and OpenAI servers and a fake
// Claude Code: which candidate calendar event a recording was (a choice outside the candidates is
// refused) and the session title (small current models, reasoning rules for OpenAI models).
#include <gtest/gtest.h>

#include "app/ai/AIServiceFixture.h"
#include "core/recap/CalendarDisambiguation.h"

namespace murmelvane::app::aitest {
namespace {

using namespace std::chrono_literals;

constexpr const char* choicesTestKey = "secret-key";

CalendarEvent event(const std::string& id, const std::string& title) {
  CalendarEvent candidate;
  candidate.id = id;
  candidate.title = title;
  candidate.accountEmail = "me@acme.test";
  candidate.calendarId = "primary";
  candidate.startDate = platform::TimePoint(std::chrono::seconds(1'773'820'800));
  candidate.endDate = candidate.startDate + std::chrono::hours(1);
  return candidate;
}

class AISummaryChoicesTest : public AIServiceTest {
 protected:
  std::vector<CalendarEvent> candidates_{event("evt-1", "Budget"), event("evt-2", "Hiring")};
};

TEST_F(AISummaryChoicesTest, GeminiChoosesAmongTheCandidates) {
  gemini_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(
                 200, geminiReply("```json\n{\"selectedEventId\": \"evt-2\", \"confidence\": \"0.8\", "
                                  "\"reason\": \" hiring talk \"}\n```")));
  const CalendarMatchReply reply =
      service().resolveCalendarMatchWithGemini("We hire two people.", candidates_, choicesTestKey);
  EXPECT_EQ(reply, (CalendarMatchReply{std::string("evt-2"), 0.8, "hiring talk"}));
  const auto request = gemini_.requests().at(0);
  EXPECT_EQ(request.header("x-goog-api-key"), choicesTestKey);
  const Json body = Json::parse(request.body);
  EXPECT_EQ(body["generationConfig"], (Json{{"temperature", 0}, {"maxOutputTokens", 512}}));
  const std::string prompt = body["contents"][0]["parts"][0]["text"];
  EXPECT_EQ(prompt, CalendarDisambiguation::prompt("We hire two people.", candidates_));
}

TEST_F(AISummaryChoicesTest, AChoiceThatIsNoCandidateIsRefused) {
  gemini_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(
                 200, geminiReply(R"({"selectedEventId": "evt-999", "confidence": 0.95, "reason": "x"})")));
  const CalendarMatchReply reply = service().resolveCalendarMatchWithGemini("t", candidates_, choicesTestKey);
  EXPECT_EQ(reply.selectedEventId, std::nullopt);
  EXPECT_EQ(reply.confidence, 0);
  EXPECT_TRUE(
      reply.reason.starts_with("The reply named an event that was not among the candidates (evt-999)"));

  gemini_.on("POST", "/v1beta/models/gemini-flash-latest:generateContent",
             FakeResponse::json(200, geminiReply("no json here")));
  try {
    service().resolveCalendarMatchWithGemini("t", candidates_, choicesTestKey);
    FAIL();
  } catch (const AIServiceError& error) {
    EXPECT_EQ(error.message(), "Calendar match AI returned invalid JSON");
  }
}

TEST_F(AISummaryChoicesTest, OpenAIQuestionsFollowTheReasoningRules) {
  openAI_.on("POST", "/v1/chat/completions",
             FakeResponse::json(
                 200, openAIReply(R"({"selectedEventId": "evt-1", "confidence": 1.7, "reason": ""})")));
  const CalendarMatchReply reply =
      service().resolveCalendarMatchWithOpenAI("t", candidates_, choicesTestKey, "gpt-5.4-nano");
  EXPECT_EQ(reply, (CalendarMatchReply{std::string("evt-1"), 1.0, "No reason provided."}));
  const Json reasoning = Json::parse(openAI_.requests().at(0).body);
  EXPECT_FALSE(reasoning.contains("max_tokens"));
  EXPECT_FALSE(reasoning.contains("temperature"));
  EXPECT_GE(reasoning["max_completion_tokens"].get<int>(), 4096) << "room to reason before the answer";
  EXPECT_EQ(reasoning["response_format"], (Json{{"type", "json_object"}}));

  openAI_.on("POST", "/v1/chat/completions",
             FakeResponse::json(200, openAIReply("\"Acme - Budget\"\nbecause")));
  EXPECT_EQ(service().generateSessionTitleWithOpenAI("t", std::nullopt, choicesTestKey, "o4-mini"), "Acme - Budget");
  const Json title = Json::parse(openAI_.requests().at(1).body);
  EXPECT_FALSE(title.contains("max_tokens"));
  EXPECT_FALSE(title.contains("temperature"));

  service().generateSessionTitleWithOpenAI("t", std::nullopt, choicesTestKey, "gpt-4o");
  const Json classic = Json::parse(openAI_.requests().at(2).body);
  EXPECT_EQ(classic["max_tokens"], 100);
  EXPECT_EQ(classic["temperature"], 0.2);
}

TEST_F(AISummaryChoicesTest, GeminiTitlesUseTheCurrentSmallModel) {
  gemini_.on("POST", "/v1beta/models/gemini-flash-lite-latest:generateContent",
             FakeResponse::json(200, geminiReply("\" Acme - Kickoff \"")));
  SessionContext context;
  context.title = "Kickoff";
  context.revision = 1;
  EXPECT_EQ(service().generateSessionTitleWithGemini("We kick off.", context, choicesTestKey), " Acme - Kickoff ");
  const Json body = Json::parse(gemini_.requests().at(0).body);
  EXPECT_EQ(body["generationConfig"], (Json{{"temperature", 0.3}, {"maxOutputTokens", 100}}));
  const std::string prompt = body["contents"][0]["parts"][0]["text"];
  EXPECT_NE(prompt.find("Calendar event title: Kickoff\nCalendar account domain: unknown\n"),
            std::string::npos);

  gemini_.on("POST", "/v1beta/models/gemini-flash-lite-latest:generateContent",
             FakeResponse::json(500, "{}"));
  EXPECT_EQ(service().generateSessionTitleWithGemini("t", std::nullopt, choicesTestKey), std::nullopt);
  EXPECT_TRUE(lines().empty()) << "a refusal is silent";
}

}  // namespace
}  // namespace murmelvane::app::aitest
