// Which variables agent children keep.
#include "core/agents/AgentEnvironment.h"

#include <array>

namespace murmelvane {

namespace {

std::string asciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

bool AgentEnvironment::isCredential(std::string_view name) {
  const std::string upper = asciiUpper(name);
  static constexpr std::array<std::string_view, 7> suffixes{
      "_API_KEY", "_TOKEN", "_SECRET", "_SECRET_KEY", "_ACCESS_KEY", "_PASSWORD", "_CREDENTIALS"};
  for (const std::string_view suffix : suffixes) {
    if (upper.ends_with(suffix)) return true;
  }
  return upper == "GEMINI_API_KEY" || upper == "OPENAI_API_KEY" || upper == "ANTHROPIC_API_KEY";
}

bool AgentEnvironment::isOwnCredential(AgentKind kind, std::string_view name) {
  switch (kind) {
    case AgentKind::codex:
      return name == "OPENAI_API_KEY" || name == "CODEX_API_KEY";
    case AgentKind::claude:
      return name == "CLAUDE_CODE_OAUTH_TOKEN";
    case AgentKind::antigravity:
      return false;
  }
  return false;
}

std::map<std::string, std::string> AgentEnvironment::reduced(
    AgentKind kind, const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> kept;
  for (const auto& [name, value] : environment) {
    if (isCredential(name) && !isOwnCredential(kind, name)) continue;
    kept.emplace(name, value);
  }
  return kept;
}

}  // namespace murmelvane
