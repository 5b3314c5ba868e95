// The one way every command-line agent child is run: a reduced environment with the agents' search
// path, the prompt on standard input, both outputs in files of a private folder that is removed
// afterwards, an empty private working folder unless the caller names one, and cancellation that
// stops the child (SIGTERM, then SIGKILL 2 s later).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/agents/AgentKind.h"
#include "core/agents/AgentSearch.h"
#include "core/agents/CodexProcessResult.h"
#include "platform/Error.h"

namespace murmelvane {

class AgentRunnerError : public Error {
 public:
  static constexpr const char* domainName = "AgentRunner";
  enum Code { outputFilesUnavailable = 1, cancelled = 2 };
  AgentRunnerError(Code code, std::string description);
  static AgentRunnerError outputFiles(AgentKind kind);
  static AgentRunnerError cancellation(AgentKind kind);
};

struct AgentRunRequest {
  AgentKind kind = AgentKind::codex;
  AgentInvocation invocation;
  std::vector<std::string> arguments;  // after the invocation's prefix arguments
  // Written to a pipe and closed; /dev/null when absent.
  std::optional<std::string> standardInput;
  // Absent: a fresh empty folder of the run's own, so the agent sees no files of the user.
  std::optional<std::filesystem::path> workingDirectory;
  // The environment the child starts from (this process's); credentials the agent does not need
  // are dropped and PATH is prefixed with the agents' search folders.
  std::map<std::string, std::string> environment;
  std::filesystem::path homeDirectory;
};

// Blocks the calling thread until the child has exited; any number of runs may proceed at once
// on different threads, each with its own folder.
struct AgentRunner {
  AgentRunner() = delete;

  // A child that starts and exits with any status is a result. A stop request while the child
  // runs stops its process group and returns what it wrote, with `cancelled` set (a stop that
  // comes between the check below and the start gives an empty cancelled result). Throws
  // AgentRunnerError (cancelled) for a stop requested before the call, AgentRunnerError
  // (outputFilesUnavailable) when the private folder or files cannot be made, and ProcessError
  // when the child cannot be started.
  static CodexProcessResult run(const AgentRunRequest& request, std::stop_token stop = {});

  // Throws AgentRunnerError (cancelled) when the result came from a stopped child.
  static const CodexProcessResult& requireNotCancelled(const CodexProcessResult& result, AgentKind kind);

  // The environment of the child: reduced for the agent, PATH set to the agents' search folders
  // followed by the inherited PATH.
  static std::map<std::string, std::string> childEnvironment(
      AgentKind kind, const std::map<std::string, std::string>& environment,
      const std::filesystem::path& homeDirectory);
};

}  // namespace murmelvane
