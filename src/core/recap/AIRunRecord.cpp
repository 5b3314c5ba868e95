// The AI run record of metadata.json.
#include "core/recap/AIRunRecord.h"

namespace murmelvane {

bool AIRunRecord::isAPIProvider(std::string_view provider) {
  return provider == "gemini" || provider == "openai";
}

std::string AIRunRecord::execution(std::string_view provider) {
  return isAPIProvider(provider) ? "api" : "cli";
}

std::string AIRunRecord::billing(std::string_view provider) {
  return isAPIProvider(provider) ? "api_estimated" : "not_applicable_local_cli_or_subscription";
}

double AIRunRecord::estimatedCostUSD(const AIUsageMetadata& usage) {
  return static_cast<double>(usage.promptTokens) * usage.model.audioInputPricePerMillion / 1'000'000.0 +
         static_cast<double>(usage.responseTokens) * usage.model.outputPricePerMillion / 1'000'000.0;
}

SessionMetadata::AIMetadata AIRunRecord::metadata(const AIUsageMetadata& usage,
                                                  std::optional<std::int64_t> contextRevision) {
  const std::string& provider = usage.model.provider;
  const bool api = isAPIProvider(provider);
  SessionMetadata::AIMetadata ai;
  ai.provider = provider;
  ai.model = usage.model.id;
  ai.execution = execution(provider);
  ai.billing = billing(provider);
  ai.processingTimeSeconds = usage.processingTimeSeconds;
  if (provider == "codex" || provider == "claude") ai.reasoningEffort = usage.reasoningEffort;
  if (provider == "codex") ai.serviceTier = usage.serviceTier;
  if (api || usage.totalTokens > 0) {
    ai.promptTokens = usage.promptTokens;
    ai.responseTokens = usage.responseTokens;
    ai.totalTokens = usage.totalTokens;
  }
  if (api) ai.estimatedCostUSD = estimatedCostUSD(usage);
  ai.contextRevision = contextRevision;
  return ai;
}

}  // namespace murmelvane
