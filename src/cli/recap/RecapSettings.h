// Where the recap command's settings come from besides its options: the preferences of both
// domains, the user's Codex configuration, numbers in agents' JSON replies, and the Claude Code
// billing environment and sign-in checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace murmelvane::cli {

struct ClaudeAuthReadiness {
  bool isReady = false;
  std::optional<std::string> loginStatus;
  std::string message;
  bool operator==(const ClaudeAuthReadiness&) const = default;
};

struct RecapSettings {
  // The value Claude Code's "auth status" reports as authMethod for a subscription sign-in; also
  // the service name the messages use.
  static constexpr const char* claudeSubscriptionAuthMethod = "claude.ai";

  // Trimmed of white space and line breaks; nullopt when absent or blank.
  static std::optional<std::string> nonEmpty(const std::optional<std::string>& text);
  // The option when it is not blank, else the preference (both trimmed).
  static std::optional<std::string> setting(const std::optional<std::string>& option, const std::string& key);
  // A text preference: the application's domain first, then the tool's; the first that is not
  // blank, trimmed. settings.json is not consulted.
  static std::optional<std::string> defaultString(const std::string& key);
  // A top-level key of ~/.codex/config.toml (always that file); quotes stripped; nullopt when
  // missing or empty. The search stops at the first line naming the key.
  static std::optional<std::string> codexConfigString(const std::string& key);
  static std::optional<std::string> codexConfigString(const std::string& key, std::string_view configText);
  // An integer as is, a float truncated toward zero, a decimal text with an optional sign; 0 for
  // anything else.
  static std::int64_t jsonInt(const platform::Json* value);

  static std::optional<std::string> claudeBillingEnvironmentIssue(
      const std::map<std::string, std::string>& environment);
  static ClaudeAuthReadiness claudeAuthReadiness(std::string_view output);
};

}  // namespace murmelvane::cli
