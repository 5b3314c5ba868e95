// How an AI run is booked in a session's metadata.json: whether it ran through a web API or a local
// agent, its billing kind, its estimated cost, and the "ai" section the application writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/recap/AIUsageMetadata.h"
#include "core/session/SessionMetadata.h"

namespace murmelvane {

// Pure; callable from any thread.
struct AIRunRecord {
  AIRunRecord() = delete;

  // "gemini" and "openai", compared exactly; every other provider text is an agent run.
  static bool isAPIProvider(std::string_view provider);
  // "api" or "cli".
  static std::string execution(std::string_view provider);
  // "api_estimated" or "not_applicable_local_cli_or_subscription".
  static std::string billing(std::string_view provider);
  // Prompt tokens at the model's input price plus response tokens at its output price, each per
  // million tokens.
  static double estimatedCostUSD(const AIUsageMetadata& usage);

  // The "ai" section of a run: API runs with their tokens (0 included) and cost; agent runs with
  // tokens only when their total is above 0; the effort for Codex and Claude Code, the tier for
  // Codex; the context revision when given.
  static SessionMetadata::AIMetadata metadata(const AIUsageMetadata& usage,
                                              std::optional<std::int64_t> contextRevision);
};

}  // namespace murmelvane
