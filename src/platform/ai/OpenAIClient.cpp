// The OpenAI chat completions client over platform HttpClient.
#include "platform/ai/OpenAIClient.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/ai/JsonFields.h"

namespace murmelvane::platform {

OpenAIClientError::OpenAIClientError(Code code, std::string description)
    : Error(domainName, code, std::move(description)) {}

std::string OpenAIClient::configuredBaseURL() {
  return HttpClient::baseURL(baseURLEnvironmentKey, defaultBaseURL);
}

OpenAIClient::OpenAIClient(std::string baseURL, std::shared_ptr<HttpClient> http)
    : baseURL_(std::move(baseURL)), http_(std::move(http)) {
  while (baseURL_.ends_with("/")) baseURL_.pop_back();
}

std::string OpenAIClient::chatCompletionsURL() const {
  return baseURL_ + "/v1/chat/completions";
}

bool OpenAIClient::isReasoningModel(std::string_view model) {
  const std::string id = Text::lowercased(Text::trim(model));
  for (const char* prefix : {"gpt-5", "o1", "o3", "o4"}) {
    if (id.starts_with(prefix)) return true;
  }
  return false;
}

Json OpenAIClient::chatBody(const std::string& model, const std::string& prompt, std::int64_t outputLimit,
                            double temperature, std::int64_t maxTokensCap) {
  Json body{{"model", model}, {"messages", Json::array({Json{{"role", "user"}, {"content", prompt}}})}};
  if (isReasoningModel(model)) {
    body["max_completion_tokens"] = outputLimit;
  } else {
    body["max_tokens"] = std::min(outputLimit, maxTokensCap);
    body["temperature"] = temperature;
  }
  return body;
}

HttpResponse OpenAIClient::chatCompletions(const Json& body, const std::string& apiKey,
                                           std::chrono::milliseconds timeout, std::stop_token stop) const {
  HttpRequest request;
  request.method = "POST";
  request.url = chatCompletionsURL();
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + apiKey}};
  request.body = JsonFile::compact(body);
  request.idleTimeout = timeout;
  return http_->send(request, stop);
}

OpenAIReply OpenAIClient::parseReply(std::string_view body) {
  const Json reply = JsonFile::parse(body);
  if (reply.is_discarded())
    throw OpenAIClientError(OpenAIClientError::notJSON, "The OpenAI answer is not JSON.");
  const Json* choices = JsonFields::member(reply, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty() || !choices->front().is_object()) {
    throw OpenAIClientError(OpenAIClientError::wrongShape, "The OpenAI answer has no choice.");
  }
  const Json& choice = choices->front();
  const Json* message = JsonFields::member(choice, "message");
  const Json* content = message == nullptr ? nullptr : JsonFields::member(*message, "content");
  if (content == nullptr || !content->is_string()) {
    throw OpenAIClientError(OpenAIClientError::wrongShape, "The OpenAI answer has no message content.");
  }
  OpenAIReply result;
  result.content = content->get<std::string>();
  if (const Json* reason = JsonFields::member(choice, "finish_reason");
      reason != nullptr && reason->is_string()) {
    result.finishReason = reason->get<std::string>();
  }
  const Json* usage = JsonFields::member(reply, "usage");
  if (usage != nullptr && !usage->is_object()) usage = nullptr;
  result.promptTokens = JsonFields::count(usage, "prompt_tokens");
  result.completionTokens = JsonFields::count(usage, "completion_tokens");
  result.totalTokens = JsonFields::count(usage, "total_tokens");
  return result;
}

}  // namespace murmelvane::platform
