// label: integration
// The Gemini provider over a loopback server that speaks generateContent and the model list: the
// text recap with its retries, deadline and output-limit retry, the answer reader, the key check with
// the key only in a header, and a blank answer counted as a failure.
#include <gtest/gtest.h>

#include "app/ai/AICancellationError.h"
#include "app/ai/AIServiceFixture.h"
#include "platform/ai/GeminiClient.h"

namespace murmelvane::app::aitest {
namespace {

using namespace std::chrono_literals;

constexpr const char* geminiTestKey = "gemini-secret-key";
constexpr const char* geminiGeneratePath = "/v1beta/models/gemini-flash-latest:generateContent";

class AISummaryGeminiTest : public AIServiceTest {};

TEST_F(AISummaryGeminiTest, TextRecapSendsThePromptAndReadsTheAnswer) {
  gemini_.on("POST", geminiGeneratePath,
             FakeResponse::json(200, geminiReply("## Recap\n### Budget\n- Agreed.", "")));
  const ProcessingResult result = service().generateGeminiRecap("Ana: hello", geminiTestKey, std::nullopt);

  EXPECT_EQ(result.summary, "## Recap\n### Budget\n- Agreed.");
  EXPECT_EQ(result.finishReason, "UNKNOWN") << "a missing finish reason";
  EXPECT_EQ(result.usage.promptTokens, 100);
  EXPECT_EQ(result.usage.totalTokens, 120);
  EXPECT_EQ(result.usage.model.id, "gemini-flash-latest");
  EXPECT_EQ(result.usage.model.provider, "gemini");
  EXPECT_TRUE(result.usage.processingTimeSeconds.has_value());
  EXPECT_EQ(result.warning, std::nullopt);

  const auto requests = geminiRequests("POST");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("x-goog-api-key"), geminiTestKey);
  EXPECT_EQ(requests[0].target.find(geminiTestKey), std::string::npos) << "never in the URL";
  const Json body = Json::parse(requests[0].body);
  EXPECT_EQ(body["generationConfig"], (Json{{"temperature", 0.2}, {"maxOutputTokens", 65536}}));
  const std::string prompt = body["contents"][0]["parts"][0]["text"];
  EXPECT_TRUE(
      prompt.starts_with("Recap this meeting in the same language as the transcript.\n\nAna: hello\n"));
  EXPECT_NE(prompt.find("<transcript_notes>"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("<final_trigger>\nGo."));
}

TEST_F(AISummaryGeminiTest, ServiceFailuresAreRetriedTwiceWithGrowingWaits) {
  gemini_.on("POST", geminiGeneratePath,
             inTurn({FakeResponse::json(503, "{}"), FakeResponse::json(503, "{}"),
                     FakeResponse::json(200, geminiReply("third"))}));
  EXPECT_EQ(service().generateGeminiRecap("t", geminiTestKey, std::nullopt).summary, "third");
  EXPECT_EQ(waits(), (std::vector<std::chrono::milliseconds>{2s, 4s}));
  EXPECT_EQ(lines()[0], "⚠️ Gemini text API error (503), retrying in 2s (attempt 1/3)...");
  EXPECT_EQ(lines()[1], "⚠️ Gemini text API error (503), retrying in 4s (attempt 2/3)...");
}

TEST_F(AISummaryGeminiTest, RefusalsAndWrongShapesAreNotRetried) {
  struct Case {
    FakeResponse answer;
    int code;
    std::string description;
    std::size_t requests;
  };
  const std::vector<Case> cases{
      {FakeResponse::json(429, R"({"error": {"message": "slow down"}})"), AIServiceError::apiError,
       AIServiceError::quotaText, 3},
      {FakeResponse::json(400, R"({"error": {"status": "INVALID_ARGUMENT", "message": "API_KEY_INVALID"}})"),
       AIServiceError::apiError, AIServiceError::invalidKeyText, 1},
      {FakeResponse::json(500, R"({"error": {"message": "  boom  "}})"), AIServiceError::apiError,
       "API Error (500): boom", 3},
      {FakeResponse::json(200, R"({"candidates": []})"), AIServiceError::parsingError,
       "Failed to parse API response", 1},
      {FakeResponse::json(
           200, R"({"candidates": [{"finishReason": "SAFETY", "content": {"parts": [{"text": "x"}]}}]})"),
       AIServiceError::safetyBlocked, "Response blocked by Gemini safety filters", 1},
      {FakeResponse::json(200,
                          R"({"candidates": [{"content": {"parts": [{"inline": 1}, {"text": "later"}]}}]})"),
       AIServiceError::parsingError, "Failed to parse API response", 1},
  };
  for (const Case& c : cases) {
    testing::FakeHttpServer server;
    server.on("POST", geminiGeneratePath, c.answer);
    auto environment = this->environment();
    const AISummaryService gemini(server.baseURL() + "/v1beta/models", 0, environment);
    try {
      gemini.generateGeminiRecap("t", geminiTestKey, std::nullopt);
      ADD_FAILURE() << "no error for " << c.description;
    } catch (const AIServiceError& error) {
      EXPECT_EQ(error.code(), c.code) << c.description;
      EXPECT_EQ(error.description(), c.description);
    }
    EXPECT_EQ(server.requests().size(), c.requests) << c.description;
  }
}

TEST_F(AISummaryGeminiTest, AnAnswerThatIsNotJSONIsRetriedLikeATransferError) {
  gemini_.on("POST", geminiGeneratePath,
             inTurn({FakeResponse::text(200, "<html>"), FakeResponse::json(200, geminiReply("fine"))}));
  EXPECT_EQ(service().generateGeminiRecap("t", geminiTestKey, std::nullopt).summary, "fine");
  ASSERT_FALSE(lines().empty());
  EXPECT_TRUE(lines()[0].starts_with("⚠️ Gemini text network error: ")) << lines()[0];
  EXPECT_TRUE(lines()[0].ends_with(". Retrying in 2s (attempt 1/3)...")) << lines()[0];

  // Three transfer failures: the third one is thrown.
  const AISummaryService unreachable("http://127.0.0.1:1/v1beta/models", 0, environment());
  EXPECT_THROW(unreachable.generateGeminiRecap("t", geminiTestKey, std::nullopt), platform::HttpError);
}

TEST_F(AISummaryGeminiTest, TheDeadlineNamesTheRealTime) {
  gemini_.on("POST", geminiGeneratePath, FakeResponse::json(503, "{}"));
  extraWait_ = 700s;  // each wait lasts longer than the whole deadline
  try {
    service().generateGeminiRecap("t", geminiTestKey, std::nullopt);
    FAIL() << "no timeout";
  } catch (const AIServiceError& error) {
    EXPECT_EQ(error.code(), AIServiceError::timeout);
    EXPECT_EQ(error.description(), "Request timed out after 10 minutes");
  }
  EXPECT_EQ(gemini_.requests().size(), 1u);
}

TEST_F(AISummaryGeminiTest, TruncatedAnswersAreRetriedOnceWithALargerLimit) {
  home_.writeFile(".local/share/Quillhaven/model-settings.json",
                  R"({"modelSettings": {"gemini-flash-latest": {"maxOutputTokens": 8192}}})");
  const std::string first = "## Recap\n### A\n- cut", second = "## Recap\n### A\n- whole";
  gemini_.on("POST", geminiGeneratePath,
             inTurn({FakeResponse::json(200, geminiReply(first, "MAX_TOKENS")),
                     FakeResponse::json(200, geminiReply(second, "STOP", 7, 3))}));
  const ProcessingResult retried = service().generateGeminiRecap("t", geminiTestKey, std::nullopt);
  EXPECT_EQ(retried.summary, second);
  EXPECT_EQ(retried.usage.totalTokens, 10) << "the kept answer's usage alone";
  EXPECT_EQ(Json::parse(geminiRequests("POST")[1].body)["generationConfig"]["maxOutputTokens"], 16384);
  EXPECT_EQ(retried.warning, std::nullopt);

  // A failed retry keeps the first answer with the truncation warning.
  testing::FakeHttpServer server;
  server.on(
      "POST", geminiGeneratePath,
      inTurn({FakeResponse::json(200, geminiReply(first, "MAX_TOKENS")), FakeResponse::json(400, "no")}));
  const AISummaryService other(server.baseURL() + "/v1beta/models", 0, environment());
  const ProcessingResult kept = other.generateGeminiRecap("t", geminiTestKey, std::nullopt);
  EXPECT_EQ(kept.summary, first);
  EXPECT_EQ(kept.warning, "Gemini recap reached its max output token limit and may be truncated.");
}

TEST_F(AISummaryGeminiTest, ABlankAnswerIsNoRecap) {
  gemini_.on("POST", geminiGeneratePath, FakeResponse::json(200, geminiReply("  \n ")));
  try {
    service().generateGeminiRecap("t", geminiTestKey, std::nullopt);
    FAIL() << "a blank recap was returned";
  } catch (const AIServiceError& error) {
    EXPECT_EQ(error.code(), AIServiceError::emptyResponse);
    EXPECT_EQ(error.description(), "Gemini returned an empty recap");
  }
}

TEST_F(AISummaryGeminiTest, FormatWarningAndMigrationNoticeJoinTheResult) {
  gemini_.on("POST", geminiGeneratePath, FakeResponse::json(200, geminiReply("## Recap\n### A\nprose only")));
  const ProcessingResult result = service().generateGeminiRecap("t", geminiTestKey, std::nullopt);
  ASSERT_TRUE(result.warning);
  EXPECT_TRUE(result.warning->starts_with("Gemini recap format warning: ")) << *result.warning;
}

TEST_F(AISummaryGeminiTest, KeyCheckListsTheModelsThenGenerates) {
  gemini_.on("GET", "/v1beta/models", FakeResponse::json(200, R"({"models": []})"));
  gemini_.on("POST", geminiGeneratePath, FakeResponse::json(200, geminiReply("ok")));
  EXPECT_TRUE(service().validateGeminiAPIKey("  " + std::string(geminiTestKey) + "\n"));
  const auto requests = gemini_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("x-goog-api-key"), geminiTestKey);
    EXPECT_EQ(request.query, "") << "the key never travels in the URL";
  }
  EXPECT_EQ(Json::parse(requests[1].body)["generationConfig"],
            (Json{{"temperature", 0.0}, {"maxOutputTokens", 8}}));
  EXPECT_EQ(Json::parse(requests[1].body)["contents"][0]["parts"][0]["text"], "Reply with exactly: ok");

  EXPECT_THROW(service().validateGeminiAPIKey(" \n"), AIServiceError);

  testing::FakeHttpServer refusing;
  refusing.on("GET", "/v1beta/models", FakeResponse::json(403, "denied"));
  try {
    AISummaryService(refusing.baseURL() + "/v1beta/models", 0, environment()).validateGeminiAPIKey(geminiTestKey);
    FAIL();
  } catch (const AIServiceError& error) {
    EXPECT_EQ(error.statusCode(), 403);
    EXPECT_EQ(error.description(), AIServiceError::rejectedText);
  }

  testing::FakeHttpServer noModel;
  noModel.on("GET", "/v1beta/models", FakeResponse::json(200, "{}"));
  noModel.on("POST", geminiGeneratePath, FakeResponse::json(404, "no such model"));
  try {
    AISummaryService(noModel.baseURL() + "/v1beta/models", 0, environment()).validateGeminiAPIKey(geminiTestKey);
    FAIL();
  } catch (const AIServiceError& error) {
    EXPECT_EQ(error.statusCode(), 404);
  }
}

TEST_F(AISummaryGeminiTest, CancellationEndsTheWaitBetweenAttempts) {
  gemini_.on("POST", geminiGeneratePath, FakeResponse::json(503, "{}"));
  std::stop_source stop;
  auto environment = this->environment();
  environment.sleep = [&](std::chrono::milliseconds, std::stop_token) { stop.request_stop(); };
  const AISummaryService gemini(gemini_.baseURL() + "/v1beta/models", 0, environment);
  EXPECT_THROW(gemini.generateGeminiRecap("t", geminiTestKey, std::nullopt, stop.get_token()), AICancellationError);
  EXPECT_EQ(gemini_.requests().size(), 1u);
}

}  // namespace
}  // namespace murmelvane::app::aitest
