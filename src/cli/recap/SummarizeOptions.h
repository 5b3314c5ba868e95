// The recap command's options as parsed, and the provider choice of --provider.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::cli {

enum class SummaryProvider { automatic, codex, claude, antigravity, gemini };

struct SummaryProviders {
  // "auto", "codex", "claude", "antigravity", "gemini".
  static std::string rawValue(SummaryProvider provider);
  // Exactly one of the raw values, case included.
  static std::optional<SummaryProvider> fromRawValue(std::string_view raw);
  static const std::vector<std::string>& rawValues();
  // "Auto", "Codex", "Claude Code", "Antigravity", "Gemini".
  static std::string displayName(SummaryProvider provider);
};

// One property per command-line input, in declaration order.
struct SummarizeOptions {
  std::string session;
  std::optional<std::string> text;
  std::optional<std::string> templateName;
  SummaryProvider provider = SummaryProvider::automatic;
  std::optional<std::string> apiKey;
  std::optional<std::string> codexModel;
  std::optional<std::string> codexReasoningEffort;
  std::optional<std::string> codexServiceTier;
  std::optional<std::string> codexPath;
  std::optional<std::string> claudeModel;
  std::optional<std::string> claudeEffort;
  std::optional<std::string> claudePath;
  std::optional<std::string> antigravityModel;
  std::optional<std::string> antigravityPath;
  std::optional<std::string> category;
  bool fromAudio = false;
  bool printPrompt = false;
  bool ifStale = false;
  bool json = false;
};

}  // namespace murmelvane::cli
