// Names of the command-line agents.
#include "core/agents/AgentKind.h"

namespace murmelvane {

std::string AgentKinds::commandName(AgentKind kind) {
  switch (kind) {
    case AgentKind::codex:
      return "codex";
    case AgentKind::claude:
      return "claude";
    case AgentKind::antigravity:
      return "agy";
  }
  return "codex";
}

std::string AgentKinds::displayName(AgentKind kind) {
  switch (kind) {
    case AgentKind::codex:
      return "Codex";
    case AgentKind::claude:
      return "Claude Code";
    case AgentKind::antigravity:
      return "Antigravity";
  }
  return "Codex";
}

std::string AgentKinds::tempFilePrefix(AgentKind kind) {
  switch (kind) {
    case AgentKind::codex:
      return "murmelvane-codex";
    case AgentKind::claude:
      return "murmelvane-claude";
    case AgentKind::antigravity:
      return "murmelvane-antigravity";
  }
  return "murmelvane-agent";
}

}  // namespace murmelvane
