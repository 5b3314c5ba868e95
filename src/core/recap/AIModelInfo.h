// One model of the AI model catalogue, as the recap providers and the run record use it.
#pragma once

#include <cstdint>
#include <string>

namespace murmelvane {

struct AIModelInfo {
  std::string id;
  std::string displayName;
  // "gemini" or "openai" for catalogue models; "codex", "claude" or "antigravity" for agent runs.
  std::string provider;
  double audioInputPricePerMillion = 0;  // US dollars per million prompt tokens
  double outputPricePerMillion = 0;      // US dollars per million response tokens
  double temperature = 0;
  std::int64_t maxOutputTokens = 0;
  bool operator==(const AIModelInfo&) const = default;
};

}  // namespace murmelvane
