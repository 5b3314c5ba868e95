// The environment an agent child gets: this program's own, without the credentials of other
// services, so that an agent that echoes its environment (or is steered into doing so by meeting
// text) cannot hand on a Gemini, Anthropic or cloud key it never needed.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/agents/AgentKind.h"

namespace murmelvane {

// Pure; callable from any thread.
struct AgentEnvironment {
  AgentEnvironment() = delete;

  // Whether a variable looks like a credential: its name, upper-cased, ends in "_API_KEY",
  // "_TOKEN", "_SECRET", "_SECRET_KEY", "_ACCESS_KEY", "_PASSWORD" or "_CREDENTIALS", or it is one
  // of the secrets this program itself reads (GEMINI_API_KEY, OPENAI_API_KEY, ANTHROPIC_API_KEY).
  static bool isCredential(std::string_view name);
  // The credentials the agent itself signs in with: Codex's OPENAI_API_KEY and CODEX_API_KEY,
  // Claude Code's CLAUDE_CODE_OAUTH_TOKEN; none for Antigravity, which keeps its Google sign-in
  // in its own files.
  static bool isOwnCredential(AgentKind kind, std::string_view name);

  // `environment` without the credentials the agent does not need; everything else (PATH, HOME,
  // locale, proxies, the agent's own configuration variables) is kept unchanged.
  static std::map<std::string, std::string> reduced(AgentKind kind,
                                                    const std::map<std::string, std::string>& environment);
};

}  // namespace murmelvane
