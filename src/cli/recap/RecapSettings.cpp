// The recap command's preference and Codex configuration helpers.
#include "cli/recap/RecapSettings.h"

#include "core/agents/CodexConfig.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

namespace murmelvane::cli {

using platform::Text;

std::optional<std::string> RecapSettings::nonEmpty(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = Text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> RecapSettings::setting(const std::optional<std::string>& option,
                                                  const std::string& key) {
  if (auto value = nonEmpty(option)) return value;
  return defaultString(key);
}

std::optional<std::string> RecapSettings::defaultString(const std::string& key) {
  for (const char* domain : {platform::Preferences::appDomain, platform::Preferences::cliDomain}) {
    try {
      platform::Preferences preferences(domain);
      if (auto value = nonEmpty(preferences.stringValue(key))) return value;
    } catch (...) {
      // An unreadable preferences file counts as holding nothing.
    }
  }
  return std::nullopt;
}

std::optional<std::string> RecapSettings::codexConfigString(const std::string& key) {
  const auto config = CodexConfig::fileText(platform::Paths::home());
  if (!config) return std::nullopt;
  return CodexConfig::string(key, *config);
}

}  // namespace murmelvane::cli
