// The web-API providers' error and its texts.
#include "core/recap/AIServiceError.h"

#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Json;
using platform::Text;

namespace {

std::string collapsedWhitespace(std::string_view text) {
  std::u32string result;
  bool inSpace = false;
  for (const char32_t c : Text::toUtf32(text)) {
    if (Text::isWhitespaceOrLineBreak(c)) {
      if (!inSpace) result += U' ';
      inSpace = true;
    } else {
      result += c;
      inSpace = false;
    }
  }
  return Text::fromUtf32(result);
}

std::string detailOf(std::string_view body) {
  if (auto detail = AIServiceError::geminiErrorDetail(body)) return *detail;
  return AIServiceError::condensedErrorText(body, 360);
}

std::string uploadDescription(const std::string& message) {
  const std::string lower = Text::lowercased(message);
  if (AIServiceError::isInvalidGeminiKeyMessage(message)) return AIServiceError::invalidKeyText;
  if (AIServiceError::isGeminiQuotaMessage(message)) return AIServiceError::quotaText;
  if (Text::contains(lower, "permission_denied")) return AIServiceError::rejectedText;
  return "File upload failed: " + detailOf(message);
}

std::string durationText(int seconds) {
  if (seconds > 0 && seconds % 60 == 0) {
    const int minutes = seconds / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

AIServiceError::AIServiceError(Code code, std::string description, int statusCode, std::string message)
    : Error(domainName, code, std::move(description)),
      statusCode_(statusCode),
      message_(std::move(message)) {}

AIServiceError AIServiceError::api(int statusCode, std::string message, Service service) {
  std::string description = service == Service::gemini ? geminiAPIErrorMessage(statusCode, message)
                                                       : "OpenAI API Error (" + std::to_string(statusCode) +
                                                             "): " + detailOf(message);
  return AIServiceError(apiError, std::move(description), statusCode, std::move(message));
}

AIServiceError AIServiceError::upload(std::string message) {
  std::string description = uploadDescription(message);
  return AIServiceError(uploadFailed, std::move(description), 0, std::move(message));
}

AIServiceError AIServiceError::invalidAddress() {
  return AIServiceError(invalidURL, "Invalid API URL", 0, "");
}

AIServiceError AIServiceError::notHTTP() {
  return AIServiceError(invalidResponse, "Invalid response from server", 0, "");
}

AIServiceError AIServiceError::parsing() {
  return AIServiceError(parsingError, "Failed to parse API response", 0, "");
}

AIServiceError AIServiceError::safety() {
  return AIServiceError(safetyBlocked, "Response blocked by Gemini safety filters", 0, "");
}

AIServiceError AIServiceError::timedOut(int deadlineSeconds) {
  return AIServiceError(timeout, "Request timed out after " + durationText(deadlineSeconds), 0, "");
}

AIServiceError AIServiceError::empty(std::string providerName) {
  return AIServiceError(emptyResponse, providerName + " returned an empty recap", 0, "");
}

std::string AIServiceError::geminiAPIErrorMessage(int statusCode, std::string_view body) {
  const std::string collapsed = collapsedWhitespace(body);
  if (isInvalidGeminiKeyMessage(collapsed)) return invalidKeyText;
  if (isGeminiQuotaMessage(collapsed) || statusCode == 429) return quotaText;
  if (Text::contains(Text::lowercased(collapsed), "permission_denied") || statusCode == 403)
    return rejectedText;
  return "API Error (" + std::to_string(statusCode) + "): " + detailOf(body);
}

bool AIServiceError::isInvalidGeminiKeyMessage(std::string_view text) {
  const std::string lower = Text::lowercased(text);
  return Text::contains(lower, "api_key_invalid") || Text::contains(lower, "api key not valid");
}

bool AIServiceError::isGeminiQuotaMessage(std::string_view text) {
  const std::string lower = Text::lowercased(text);
  return Text::contains(lower, "resource_exhausted") || Text::contains(lower, "quota");
}

std::optional<std::string> AIServiceError::geminiErrorDetail(std::string_view body) {
  const Json parsed = platform::JsonFile::parse(body);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  const auto error = parsed.find("error");
  if (error == parsed.end() || !error->is_object()) return std::nullopt;
  const auto message = error->find("message");
  if (message == error->end() || !message->is_string()) return std::nullopt;
  std::string trimmed = Text::trim(message->get<std::string>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string AIServiceError::condensedErrorText(std::string_view text, std::size_t maxLength) {
  std::vector<std::string> lines;
  for (const std::string& line : Text::splitLines(text)) {
    std::string trimmed = Text::trim(line, Text::Set::whitespace);
    if (!trimmed.empty()) lines.push_back(std::move(trimmed));
  }
  const std::string joined = Text::join(lines, " ");
  if (Text::graphemeCount(joined) <= maxLength) return joined;
  return Text::graphemePrefix(joined, maxLength - 3) + "...";
}

}  // namespace murmelvane
