// The outcome of one AI run that produced a recap: its text, usage, finish reason and warnings.
#pragma once

#include <optional>
#include <string>

#include "core/recap/AIUsageMetadata.h"

namespace murmelvane {

struct ProcessingResult {
  std::string summary;
  AIUsageMetadata usage;
  // As the provider names it: "MAX_TOKENS" from Gemini, "length" from OpenAI, "stop" from agents.
  std::string finishReason;
  // Warnings for the user, several joined by line breaks; absent when there is none.
  std::optional<std::string> warning;
  bool operator==(const ProcessingResult&) const = default;

  // A copy whose usage has these seconds as its processing time.
  ProcessingResult withProcessingTime(double seconds) const {
    ProcessingResult copy = *this;
    copy.usage.processingTimeSeconds = seconds;
    return copy;
  }
};

}  // namespace murmelvane
