// The recap command's provider values.
#include "cli/recap/SummarizeOptions.h"

namespace murmelvane::cli {

std::string SummaryProviders::rawValue(SummaryProvider provider) {
  switch (provider) {
    case SummaryProvider::automatic:
      return "auto";
    case SummaryProvider::codex:
      return "codex";
    case SummaryProvider::claude:
      return "claude";
    case SummaryProvider::antigravity:
      return "antigravity";
    case SummaryProvider::gemini:
      return "gemini";
  }
  return "auto";
}

std::optional<SummaryProvider> SummaryProviders::fromRawValue(std::string_view raw) {
  for (auto provider : {SummaryProvider::automatic, SummaryProvider::codex, SummaryProvider::claude,
                        SummaryProvider::antigravity, SummaryProvider::gemini}) {
    if (rawValue(provider) == raw) return provider;
  }
  return std::nullopt;
}

const std::vector<std::string>& SummaryProviders::rawValues() {
  static const std::vector<std::string> values{"auto", "codex", "claude", "antigravity", "gemini"};
  return values;
}

std::string SummaryProviders::displayName(SummaryProvider provider) {
  switch (provider) {
    case SummaryProvider::automatic:
      return "Auto";
    case SummaryProvider::codex:
      return "Codex";
    case SummaryProvider::claude:
      return "Claude Code";
    case SummaryProvider::antigravity:
      return "Antigravity";
    case SummaryProvider::gemini:
      return "Gemini";
  }
  return "Auto";
}

}  // namespace murmelvane::cli
