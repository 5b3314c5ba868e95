// OpenAI chat completions as the application speaks them: one user message, the reasoning-model
// rules for the output limit and temperature, and the reader of an answer. One attempt per call:
// retries, deadlines and the texts the user sees belong to the callers. The key travels in the
// Authorization header only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"

namespace murmelvane::platform {

// An answer the client cannot use.
class OpenAIClientError : public Error {
 public:
  static constexpr const char* domainName = "OpenAIClient";
  enum Code { notJSON = 1, wrongShape = 2 };
  OpenAIClientError(Code code, std::string description);
};

// The first choice of a chat completion and the usage counts.
struct OpenAIReply {
  std::string content;  // unchanged, not trimmed
  std::string finishReason = "stop";
  std::int64_t promptTokens = 0;
  std::int64_t completionTokens = 0;
  std::int64_t totalTokens = 0;
  bool operator==(const OpenAIReply&) const = default;
};

// Thread-safe: each call builds its own request; the HTTP client may be shared.
class OpenAIClient {
 public:
  static constexpr const char* defaultBaseURL = "https://api.openai.com";
  // Accepted only when it names a loopback address (tests).
  static constexpr const char* baseURLEnvironmentKey = "MURMELVANE_OPENAI_BASE_URL";
  // A reasoning model may spend part of its budget on reasoning: an answer of a few hundred
  // tokens needs this many in all.
  static constexpr std::int64_t smallReasoningBudget = 4096;

  static std::string configuredBaseURL();

  explicit OpenAIClient(std::string baseURL = configuredBaseURL(),
                        std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>());

  const std::string& baseURL() const { return baseURL_; }
  std::string chatCompletionsURL() const;

  // Trimmed and lower-cased, it begins with "gpt-5", "o1", "o3" or "o4".
  static bool isReasoningModel(std::string_view model);

  // {"model", "messages": [{"role": "user", "content": prompt}]} with the output limit the model
  // accepts: "max_completion_tokens" for a reasoning model (no temperature, which it refuses),
  // else "max_tokens" capped at `maxTokensCap` and the temperature.
  static Json chatBody(const std::string& model, const std::string& prompt, std::int64_t outputLimit,
                       double temperature, std::int64_t maxTokensCap = 16384);

  // One POST; any status is a response. Throws HttpError for transfer failures.
  HttpResponse chatCompletions(const Json& body, const std::string& apiKey, std::chrono::milliseconds timeout,
                               std::stop_token stop = {}) const;

  // Reads a status-200 body: notJSON when it is not JSON, wrongShape without a first choice with a
  // message whose content is a text.
  static OpenAIReply parseReply(std::string_view body);

 private:
  std::string baseURL_;
  std::shared_ptr<HttpClient> http_;
};

}  // namespace murmelvane::platform
