// The user's choice of recap provider, stored as its raw value under the preference "ai_provider".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/preferences/PreferenceKeys.h"

namespace murmelvane {

enum class AIProvider { codex, claude, antigravity, gemini, openai };

struct AIProviders {
  AIProviders() = delete;
  static constexpr const char* preferenceKey = PreferenceKeys::aiProvider;

  // The five providers in the order the list of all providers gives them.
  static const std::vector<AIProvider>& allCases();
  // "codex", "claude", "antigravity", "gemini", "openai".
  static std::string rawValue(AIProvider provider);
  // Exactly one of the raw values, case included; nullopt for any other text.
  static std::optional<AIProvider> fromRawValue(std::string_view raw);
  // "Codex", "Claude Code", "Antigravity", "Gemini", "OpenAI".
  static std::string displayName(AIProvider provider);
};

}  // namespace murmelvane
