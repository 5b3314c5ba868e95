// The texts the user sees for the web-API providers' errors.
#include "core/recap/AIServiceError.h"

#include <gtest/gtest.h>

namespace murmelvane {
namespace {

TEST(AIServiceError, GeminiRefusalTexts) {
  EXPECT_EQ(AIServiceError::geminiAPIErrorMessage(
                400, R"({"error": {"status": "INVALID_ARGUMENT", "details": "API_KEY_INVALID"}})"),
            AIServiceError::invalidKeyText);
  EXPECT_EQ(AIServiceError::geminiAPIErrorMessage(403, "unrelated"), AIServiceError::rejectedText);
  EXPECT_EQ(AIServiceError::geminiAPIErrorMessage(429, "x"), AIServiceError::quotaText);
  EXPECT_EQ(AIServiceError::geminiAPIErrorMessage(500, R"({"error": {"message": "  Boom  "}})"),
            "API Error (500): Boom");
  EXPECT_EQ(AIServiceError::geminiAPIErrorMessage(500, std::string(1000, 'x')),
            "API Error (500): " + std::string(357, 'x') + "...");
  EXPECT_EQ(AIServiceError::api(500, "API key\nnot   valid").description(), AIServiceError::invalidKeyText)
      << "white space is collapsed first";
}

TEST(AIServiceError, UploadTexts) {
  EXPECT_EQ(AIServiceError::upload(R"({"error": {"status": "RESOURCE_EXHAUSTED"}})").description(),
            AIServiceError::quotaText);
  EXPECT_EQ(AIServiceError::upload(R"({"error": {"message": "  a few words  "}})").description(),
            "File upload failed: a few words");
  EXPECT_EQ(AIServiceError::upload(std::string(400, 'y')).description(),
            "File upload failed: " + std::string(357, 'y') + "...");
  EXPECT_EQ(AIServiceError::upload("one\n\n  two  \n").description(), "File upload failed: one two");
}

TEST(AIServiceError, FixedTextsAndTheDeadlineThatPassed) {
  EXPECT_EQ(AIServiceError::invalidAddress().description(), "Invalid API URL");
  EXPECT_EQ(AIServiceError::notHTTP().description(), "Invalid response from server");
  EXPECT_EQ(AIServiceError::parsing().description(), "Failed to parse API response");
  EXPECT_EQ(AIServiceError::safety().description(), "Response blocked by Gemini safety filters");
  EXPECT_EQ(AIServiceError::timedOut(1200).description(), "Request timed out after 20 minutes");
  EXPECT_EQ(AIServiceError::timedOut(600).description(), "Request timed out after 10 minutes");
  EXPECT_EQ(AIServiceError::timedOut(45).description(), "Request timed out after 45 seconds");
  EXPECT_EQ(AIServiceError::api(401, R"({"error": {"message": "Incorrect API key provided."}})",
                                AIServiceError::Service::openAI)
                .description(),
            "OpenAI API Error (401): Incorrect API key provided.")
      << "an OpenAI refusal never speaks of Gemini";
}

}  // namespace
}  // namespace murmelvane
