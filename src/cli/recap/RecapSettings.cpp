// The recap command's preference, Codex configuration and Claude Code sign-in helpers.
#include "cli/recap/RecapSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "cli/Config.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

namespace murmelvane::cli {

using platform::Json;
using platform::Text;

namespace {

std::string stripQuotes(std::string text) {
  const auto isQuote = [](char c) { return c == '"' || c == '\''; };
  std::size_t begin = 0;
  while (begin < text.size() && isQuote(text[begin])) ++begin;
  std::size_t end = text.size();
  while (end > begin && isQuote(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::optional<std::string> environmentValue(const std::map<std::string, std::string>& environment,
                                            const std::string& name) {
  const auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return RecapSettings::nonEmpty(found->second);
}

std::optional<std::string> optionalString(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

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
  std::ifstream file(Config::homeDirectory() / ".codex" / "config.toml", std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return codexConfigString(key, text.str());
}

std::optional<std::string> RecapSettings::codexConfigString(const std::string& key,
                                                            std::string_view configText) {
  for (const auto& rawLine : Text::splitLines(configText)) {
    const std::string line = Text::trim(rawLine);
    if (line.starts_with("[")) break;
    if (line.empty() || line.starts_with("#")) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (name.empty() || value.empty()) continue;
    if (Text::trim(name) != key) continue;
    std::string stripped = stripQuotes(Text::trim(value));
    if (stripped.empty()) return std::nullopt;
    return stripped;
  }
  return std::nullopt;
}

std::int64_t RecapSettings::jsonInt(const Json* value) {
  if (value == nullptr) return 0;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned()) {
      const auto unsignedValue = value->get<std::uint64_t>();
      return unsignedValue > static_cast<std::uint64_t>(INT64_MAX) ? 0
                                                                   : static_cast<std::int64_t>(unsignedValue);
    }
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double number = std::trunc(value->get<double>());
    // Beyond the integer range there is no sensible count.
    if (!std::isfinite(number) || number >= 9.2233720368547758e18 || number < -9.2233720368547758e18)
      return 0;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_string()) {
    const std::string text = value->get<std::string>();
    std::size_t index = 0;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) ++index;
    if (index == text.size()) return 0;
    for (std::size_t digit = index; digit < text.size(); ++digit) {
      if (text[digit] < '0' || text[digit] > '9') return 0;
    }
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE) return 0;
    return parsed;
  }
  return 0;
}

std::optional<std::string> RecapSettings::claudeBillingEnvironmentIssue(
    const std::map<std::string, std::string>& environment) {
  if (environmentValue(environment, "ANTHROPIC_API_KEY")) {
    return "ANTHROPIC_API_KEY is set. Claude Code would use API billing instead of the Claude subscription, "
           "so "
           "Murmelvane will not run Claude Code.";
  }
  for (const char* name : {"CLAUDE_CODE_USE_BEDROCK", "CLAUDE_CODE_USE_VERTEX"}) {
    if (environmentValue(environment, name)) {
      return std::string(name) + " is set. Murmelvane requires " + claudeSubscriptionAuthMethod +
             " subscription auth for Claude Code recaps.";
    }
  }
  return std::nullopt;
}

ClaudeAuthReadiness RecapSettings::claudeAuthReadiness(std::string_view output) {
  const Json parsed = platform::JsonFile::parse(output);
  if (parsed.is_discarded() || !parsed.is_object()) {
    ClaudeAuthReadiness result;
    if (!output.empty()) result.loginStatus = std::string(output);
    result.message = "Claude Code auth status was not valid JSON.";
    return result;
  }
  const auto loggedInValue = parsed.find("loggedIn");
  const bool loggedIn =
      loggedInValue != parsed.end() && loggedInValue->is_boolean() && loggedInValue->get<bool>();
  const std::string authMethod = optionalString(parsed, "authMethod").value_or("unknown");
  const std::string apiProvider = optionalString(parsed, "apiProvider").value_or("unknown");
  const auto email = optionalString(parsed, "email");
  const auto subscription = optionalString(parsed, "subscriptionType");

  std::vector<std::string> parts;
  if (email) parts.push_back("email=" + *email);
  parts.push_back("authMethod=" + authMethod);
  parts.push_back("apiProvider=" + apiProvider);
  if (subscription) parts.push_back("subscription=" + *subscription);

  ClaudeAuthReadiness result;
  result.loginStatus = Text::join(parts, ", ");
  const std::string service = claudeSubscriptionAuthMethod;
  if (!loggedIn) {
    result.message = "Claude Code is installed, but not logged in.";
  } else if (authMethod == service && apiProvider == "firstParty") {
    result.isReady = true;
    result.message = "Claude Code is ready with " + service + " subscription auth.";
  } else {
    result.message =
        "Claude Code is not using " + service +
        " subscription auth. Run claude auth login and avoid API-key/Console auth for Murmelvane.";
  }
  return result;
}

}  // namespace murmelvane::cli
