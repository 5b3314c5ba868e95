// Where the recap command's settings come from besides its options: the preferences of both
// domains and the user's Codex configuration.
#pragma once

#include <optional>
#include <string>

namespace murmelvane::cli {

struct RecapSettings {
  // Trimmed of white space and line breaks; nullopt when absent or blank.
  static std::optional<std::string> nonEmpty(const std::optional<std::string>& text);
  // The option when it is not blank, else the preference (both trimmed).
  static std::optional<std::string> setting(const std::optional<std::string>& option, const std::string& key);
  // A text preference: the application's domain first, then the tool's; the first that is not
  // blank, trimmed. settings.json is not consulted.
  static std::optional<std::string> defaultString(const std::string& key);
  // A top-level key of ~/.codex/config.toml (always that file), as CodexConfig reads it.
  static std::optional<std::string> codexConfigString(const std::string& key);
};

}  // namespace murmelvane::cli
