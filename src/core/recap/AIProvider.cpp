// Raw values and names of the recap providers.
#include "core/recap/AIProvider.h"

namespace murmelvane {

const std::vector<AIProvider>& AIProviders::allCases() {
  static const std::vector<AIProvider> cases{AIProvider::codex, AIProvider::claude, AIProvider::antigravity,
                                             AIProvider::gemini, AIProvider::openai};
  return cases;
}

std::string AIProviders::rawValue(AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      return "codex";
    case AIProvider::claude:
      return "claude";
    case AIProvider::antigravity:
      return "antigravity";
    case AIProvider::gemini:
      return "gemini";
    case AIProvider::openai:
      return "openai";
  }
  return "codex";
}

std::optional<AIProvider> AIProviders::fromRawValue(std::string_view raw) {
  for (const AIProvider provider : allCases()) {
    if (rawValue(provider) == raw) return provider;
  }
  return std::nullopt;
}

std::string AIProviders::displayName(AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      return "Codex";
    case AIProvider::claude:
      return "Claude Code";
    case AIProvider::antigravity:
      return "Antigravity";
    case AIProvider::gemini:
      return "Gemini";
    case AIProvider::openai:
      return "OpenAI";
  }
  return "Codex";
}

}  // namespace murmelvane
