// label: integration
// The OpenAI provider over a loopback server that speaks chat completions with its error bodies:
// the body per model class, retries, refusals, the answer reader, the truncation warning and a blank
// answer counted as a failure.
#include <gtest/gtest.h>

#include "app/ai/AIServiceFixture.h"

namespace murmelvane::app::aitest {
namespace {

using namespace std::chrono_literals;

constexpr const char* openAITestKey = "sk-test-key";
constexpr const char* path = "/v1/chat/completions";
constexpr const char* recap = "## Recap\n### A\n- done";

class AISummaryOpenAITest : public AIServiceTest {};

TEST_F(AISummaryOpenAITest, AReasoningModelGetsItsOwnLimitAndNoTemperature) {
  openAI_.on("POST", path, FakeResponse::json(200, openAIReply(recap)));
  const ProcessingResult result = service().generateOpenAIRecap("Ana: hi", openAITestKey, "GPT-5-mini ", std::nullopt);
  EXPECT_EQ(result.summary, recap);
  EXPECT_EQ(result.finishReason, "stop");
  EXPECT_EQ(result.usage.promptTokens, 50);
  EXPECT_EQ(result.usage.responseTokens, 10);
  EXPECT_EQ(result.usage.totalTokens, 60);
  EXPECT_EQ(result.usage.model.id, "gemini-flash-latest")
      << "an unknown model takes the catalogue's first entry";

  const auto request = openAI_.requests().at(0);
  EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + openAITestKey);
  EXPECT_EQ(request.query, "");
  const Json body = Json::parse(request.body);
  EXPECT_EQ(body["model"], "GPT-5-mini ") << "sent as passed";
  EXPECT_EQ(body["max_completion_tokens"], 65536);
  EXPECT_FALSE(body.contains("max_tokens"));
  EXPECT_FALSE(body.contains("temperature"));
  ASSERT_EQ(body["messages"].size(), 1u);
  EXPECT_EQ(body["messages"][0]["role"], "user");
}

TEST_F(AISummaryOpenAITest, OtherModelsAreCappedAndGetTheTemperature) {
  home_.writeFile(".local/share/Quillhaven/model-settings.json",
                  R"({"customModels": {"gpt-4o": {"provider": "openai", "temperature": 0.4}}})");
  openAI_.on("POST", path, FakeResponse::json(200, openAIReply(recap)));
  service().generateOpenAIRecap("t", openAITestKey, "gpt-4o", std::nullopt);
  const Json body = Json::parse(openAI_.requests().at(0).body);
  EXPECT_EQ(body["max_tokens"], 16384);
  EXPECT_EQ(body["temperature"], 0.4);
  EXPECT_FALSE(body.contains("max_completion_tokens"));
}

TEST_F(AISummaryOpenAITest, RetriesRefusalsAndAnswersOfTheWrongShape) {
  openAI_.on("POST", path,
             inTurn({FakeResponse::json(503, "{}"), FakeResponse::json(429, "{}"),
                     FakeResponse::json(200, openAIReply(recap, "length"))}));
  const ProcessingResult truncated = service().generateOpenAIRecap("t", openAITestKey, "gpt-5.4-nano", std::nullopt);
  EXPECT_EQ(waits(), (std::vector<std::chrono::milliseconds>{2s, 4s}));
  EXPECT_EQ(lines().at(0), "⚠️ OpenAI API error (503), retrying in 2s (attempt 1/3)...");
  EXPECT_EQ(truncated.warning,
            "OpenAI recap reached its max output token limit (finish_reason=length) and may be truncated.");

  struct Case {
    FakeResponse answer;
    std::string description;
  };
  const std::vector<Case> cases{
      {FakeResponse::json(
           401, R"({"error": {"message": "Incorrect API key provided.", "type": "invalid_request_error"}})"),
       "OpenAI API Error (401): Incorrect API key provided."},
      {FakeResponse::json(429, R"({"error": {"message": "Rate limit reached", "type": "requests"}})"),
       "OpenAI API Error (429): Rate limit reached"},
      {FakeResponse::json(200, R"({"choices": []})"), "Failed to parse API response"},
      {FakeResponse::json(200, openAIReply("  ")), "OpenAI returned an empty recap"},
  };
  for (const Case& c : cases) {
    testing::FakeHttpServer server;
    server.on("POST", path, c.answer);
    auto environment = this->environment();
    environment.openAIBaseURL = server.baseURL();
    try {
      AISummaryService(gemini_.baseURL(), 0, environment)
          .generateOpenAIRecap("t", openAITestKey, "gpt-5.4-nano", std::nullopt);
      ADD_FAILURE() << c.description;
    } catch (const AIServiceError& error) {
      EXPECT_EQ(error.description(), c.description);
    }
  }

  // A success body that is not JSON is not retried.
  testing::FakeHttpServer html;
  html.on("POST", path, FakeResponse::text(200, "<html>"));
  auto environment = this->environment();
  environment.openAIBaseURL = html.baseURL();
  EXPECT_THROW(
      AISummaryService(gemini_.baseURL(), 0, environment).generateOpenAIRecap("t", openAITestKey, "o3", std::nullopt),
      platform::OpenAIClientError);
  EXPECT_EQ(html.requests().size(), 1u);
}

}  // namespace
}  // namespace murmelvane::app::aitest
