// The Gemini title request.
#include "core/recap/GeminiTitleRequest.h"

#include <chrono>

namespace murmelvane {

using namespace std::chrono_literals;
using platform::GeminiClient;
using platform::GeminiClientError;

GeminiTitleRequest::Outcome GeminiTitleRequest::send(const GeminiClient& client, const std::string& prompt,
                                                     const std::string& apiKey, std::stop_token stop) {
  Outcome outcome;
  try {
    const auto body = GeminiClient::textRequestBody(prompt, GeminiClient::generationConfig(0.3, 100));
    const auto response = client.generateContent(model, body, apiKey, 15s, stop);
    if (response.status != 200) return outcome;
    outcome.text = GeminiClient::parseReply(response.body, false).text;
  } catch (const GeminiClientError& error) {
    if (error.code() == GeminiClientError::notJSON) outcome.failure = error.description();
  } catch (const std::exception& error) {
    outcome.failure = error.what();
  }
  return outcome;
}

}  // namespace murmelvane
