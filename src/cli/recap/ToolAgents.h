// How the tool reaches its Codex and Claude Code agents: the executable each one uses (the command's
// option, the agent's path variable, its path preference, then the usual places) and one run
// through the shared agent runner, with the recap command's error for folders it cannot create.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/agents/AgentKind.h"
#include "core/agents/AgentRunner.h"
#include "core/agents/AgentSearch.h"

namespace murmelvane::cli {

struct ToolAgents {
  ToolAgents() = delete;

  // The option, CODEX_CLI_PATH or CLAUDE_CLI_PATH, the codex_cli_path or claude_cli_path
  // preference, then the fixed places; blank values are left out.
  static std::vector<std::string> candidates(AgentKind kind, const std::optional<std::string>& pathOption,
                                             const std::optional<std::string>& pathPreference,
                                             const std::map<std::string, std::string>& environment,
                                             const std::filesystem::path& homeDirectory);
  // The first candidate that is an executable file, else the agent's name through /usr/bin/env.
  static AgentInvocation invocation(AgentKind kind, const std::optional<std::string>& pathOption);

  // One run with the tool's environment and home folder. Throws ProcessError when the child cannot
  // start, and SummarizeError "Could not create Codex output pipes" (or Claude) when the private
  // folder cannot be made. No time limit.
  static CodexProcessResult run(AgentKind kind, const AgentInvocation& invocation,
                                const std::vector<std::string>& arguments,
                                const std::optional<std::string>& standardInput,
                                const std::optional<std::filesystem::path>& workingDirectory);
};

}  // namespace murmelvane::cli
