// The three command-line agents the programs run, with the names each one's files and commands use.
#pragma once

#include <string>

namespace murmelvane {

enum class AgentKind { codex, claude, antigravity };

struct AgentKinds {
  AgentKinds() = delete;
  // "codex", "claude", "agy": the agent's program name.
  static std::string commandName(AgentKind kind);
  // "Codex", "Claude Code", "Antigravity".
  static std::string displayName(AgentKind kind);
  // "murmelvane-codex", "murmelvane-claude", "murmelvane-antigravity": the start of every
  // temporary file and folder of the agent's runs.
  static std::string tempFilePrefix(AgentKind kind);
};

}  // namespace murmelvane
