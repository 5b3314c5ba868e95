// Which variables agent children keep.
#include "core/agents/AgentEnvironment.h"

#include "platform/ChildEnvironment.h"

namespace murmelvane {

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
  return platform::ChildEnvironment::of(
      platform::ChildEnvironment::Kind::agent, environment,
      [kind](std::string_view name) { return isOwnCredential(kind, name); });
}

}  // namespace murmelvane
