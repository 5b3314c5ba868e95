// The error of the web-API providers (Gemini text, audio and upload, OpenAI), with the text the user
// sees for each case, and the readers of the services' error bodies behind those texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace murmelvane {

class AIServiceError : public Error {
 public:
  static constexpr const char* domainName = "AISummaryService.AIServiceError";
  enum Code {
    apiError = 1,
    uploadFailed = 2,
    invalidURL = 3,
    invalidResponse = 4,
    parsingError = 5,
    safetyBlocked = 6,
    timeout = 7,
    emptyResponse = 8,
  };
  // Which service answered; the Gemini texts are given only for Gemini's own refusals.
  enum class Service { gemini, openAI };

  // A service answered with a status that is not success; `message` is its body as text.
  static AIServiceError api(int statusCode, std::string message, Service service = Service::gemini);
  static AIServiceError upload(std::string message);
  static AIServiceError invalidAddress();
  static AIServiceError notHTTP();
  static AIServiceError parsing();
  static AIServiceError safety();
  // The deadline that passed, in seconds, is named in the text.
  static AIServiceError timedOut(int deadlineSeconds);
  // A success answer without any text: nothing to save as a recap.
  static AIServiceError empty(std::string providerName);

  int statusCode() const { return statusCode_; }
  const std::string& message() const { return message_; }

  // The texts of Gemini's refusals.
  static constexpr const char* invalidKeyText =
      "Gemini API key is invalid. Open Settings > AI > Gemini API Key, paste a valid key, then retry this "
      "recording.";
  static constexpr const char* quotaText =
      "Gemini quota or rate limit was reached. Check the Google AI Studio quota for this key or try again "
      "later.";
  static constexpr const char* rejectedText =
      "Gemini rejected this request. Check that the API key has access to the Generative Language API and "
      "the "
      "selected model.";

  // The apiError text: the invalid-key, quota or rejected-request text when the collapsed body (or
  // the status) says so, else "API Error (<status>): " and the body's error message or excerpt.
  static std::string geminiAPIErrorMessage(int statusCode, std::string_view body);
  // "api_key_invalid" or "api key not valid", ignoring case.
  static bool isInvalidGeminiKeyMessage(std::string_view text);
  // "resource_exhausted" or "quota", ignoring case.
  static bool isGeminiQuotaMessage(std::string_view text);
  // The trimmed "error"."message" of a JSON body; nullopt when there is none or it is blank.
  static std::optional<std::string> geminiErrorDetail(std::string_view body);
  // The lines trimmed, empty ones dropped, joined by blanks, cut to maxLength - 3 characters and
  // "..." when longer.
  static std::string condensedErrorText(std::string_view text, std::size_t maxLength);

 private:
  AIServiceError(Code code, std::string description, int statusCode, std::string message);
  int statusCode_ = 0;
  std::string message_;
};

}  // namespace murmelvane
