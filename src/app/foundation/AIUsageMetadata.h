// One AI run as the recap providers report it: the model entry it used and its token usage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace murmelvane::app {

// One model of the provider catalogue.
struct AIModelInfo {
  std::string id;
  std::string displayName;
  std::string provider;                  // "gemini", "openai", "codex", "claude" or "antigravity"
  double audioInputPricePerMillion = 0;  // US dollars per million prompt tokens
  double outputPricePerMillion = 0;      // US dollars per million response tokens
  double temperature = 0;
  std::int64_t maxOutputTokens = 0;
};

struct AIUsageMetadata {
  std::int64_t promptTokens = 0;
  std::int64_t responseTokens = 0;
  std::int64_t totalTokens = 0;
  AIModelInfo model;
  std::optional<double> processingTimeSeconds;
  std::optional<std::string> reasoningEffort;
  std::optional<std::string> serviceTier;
};

}  // namespace murmelvane::app
