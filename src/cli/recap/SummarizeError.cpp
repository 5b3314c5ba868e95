// The recap command's provider error.
#include "cli/recap/SummarizeError.h"

#include "platform/Log.h"
#include "platform/Text.h"

namespace murmelvane::cli {

SummarizeError::SummarizeError(Code code, std::string description, std::string message)
    : Error(domainName, code, std::move(description)), message_(std::move(message)) {}

SummarizeError SummarizeError::api(std::string message) {
  // Redacted before it is cut: a cut through a secret would leave its start for the rule to miss.
  message = platform::Log::redact(message);
  return SummarizeError(apiError, "AI provider error: " + platform::Text::graphemePrefix(message, 200),
                        message);
}

SummarizeError SummarizeError::parse() {
  return SummarizeError(parseError, "Failed to parse Gemini response", "");
}

SummarizeError SummarizeError::upload() {
  return SummarizeError(uploadFailed, "Failed to upload audio file", "");
}

}  // namespace murmelvane::cli
