// The readiness checks of the Codex and Claude Code agents, shared by both programs: the version
// probe, then the login (Codex) or the billing guard and sign-in (Claude Code), each judged the same
// way whoever runs the probes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/agents/ClaudeVerificationResult.h"
#include "core/agents/CodexProcessResult.h"
#include "core/agents/CodexVerificationResult.h"

namespace murmelvane {

struct AgentReadiness {
  AgentReadiness() = delete;

  // Runs the agent with these arguments, no standard input; throws when it cannot start it.
  using Run = std::function<CodexProcessResult(const std::vector<std::string>& arguments)>;

  // "--version", then "login status". Ready means logged in; the message says so, or why not. A
  // probe that throws gives its error's text and no version.
  static CodexVerificationResult codex(const std::string& executablePath, const Run& run);
  // "--version", the billing guard on `environment`, then "auth status".
  static ClaudeVerificationResult claude(const std::string& executablePath, const Run& run,
                                         const std::map<std::string, std::string>& environment);
};

}  // namespace murmelvane
