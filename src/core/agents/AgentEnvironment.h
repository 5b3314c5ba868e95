// The environment an agent child gets: this program's own, without the secrets of other services,
// so that an agent that echoes its environment (or is steered into doing so by meeting text)
// cannot hand on a Gemini, Anthropic or cloud key it never needed. Which variables hold a secret
// is platform::ChildEnvironment's rule; which of them an agent signs in with is said here.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/agents/AgentKind.h"

namespace murmelvane {

// Pure; callable from any thread.
struct AgentEnvironment {
  AgentEnvironment() = delete;

  // The credentials the agent itself signs in with: Codex's OPENAI_API_KEY and CODEX_API_KEY,
  // Claude Code's CLAUDE_CODE_OAUTH_TOKEN; none for Antigravity, which keeps its Google sign-in
  // in its own files.
  static bool isOwnCredential(AgentKind kind, std::string_view name);

  // `environment` as an agent of `kind` gets it (platform::ChildEnvironment::Kind::agent): without
  // the secrets but its own credentials; everything else (PATH, HOME, locale, proxies, the agent's
  // own configuration variables) is kept unchanged.
  static std::map<std::string, std::string> reduced(AgentKind kind,
                                                    const std::map<std::string, std::string>& environment);
};

}  // namespace murmelvane
