// The usage of one AI run: tokens, the model entry it used, its time and, where the provider has
// them, the reasoning effort and service tier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/recap/AIModelInfo.h"

namespace murmelvane {

struct AIUsageMetadata {
  std::int64_t promptTokens = 0;
  std::int64_t responseTokens = 0;
  std::int64_t totalTokens = 0;
  AIModelInfo model;
  std::optional<double> processingTimeSeconds;
  std::optional<std::string> reasoningEffort;
  std::optional<std::string> serviceTier;
  bool operator==(const AIUsageMetadata&) const = default;
};

}  // namespace murmelvane
