// The tool's agent lookup and runs.
#include "cli/recap/ToolAgents.h"

#include "cli/recap/RecapSettings.h"
#include "cli/recap/SummarizeError.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;

std::vector<std::string> ToolAgents::candidates(AgentKind kind, const std::optional<std::string>& pathOption,
                                                const std::optional<std::string>& pathPreference,
                                                const std::map<std::string, std::string>& environment,
                                                const fs::path& homeDirectory) {
  const char* pathVariable = kind == AgentKind::claude ? "CLAUDE_CLI_PATH" : "CODEX_CLI_PATH";
  return AgentSearch::candidates(
      AgentKinds::commandName(kind),
      {pathOption, AgentSearch::variable(environment, pathVariable), pathPreference}, environment,
      homeDirectory);
}

AgentInvocation ToolAgents::invocation(AgentKind kind, const std::optional<std::string>& pathOption) {
  const std::string preferenceKey = kind == AgentKind::claude ? PreferenceKeys::claudeCLIPath : PreferenceKeys::codexCLIPath;
  return AgentSearch::resolve(AgentKinds::commandName(kind),
                              candidates(kind, pathOption, RecapSettings::defaultString(preferenceKey),
                                         platform::Process::currentEnvironment(), platform::Paths::home()));
}

CodexProcessResult ToolAgents::run(AgentKind kind, const AgentInvocation& invocation,
                                   const std::vector<std::string>& arguments,
                                   const std::optional<std::string>& standardInput,
                                   const std::optional<fs::path>& workingDirectory) {
  AgentRunRequest request;
  request.kind = kind;
  request.invocation = invocation;
  request.arguments = arguments;
  request.standardInput = standardInput;
  request.workingDirectory = workingDirectory;
  request.environment = platform::Process::currentEnvironment();
  request.homeDirectory = platform::Paths::home();
  try {
    return AgentRunner::run(request);
  } catch (const AgentRunnerError& error) {
    if (error.code() != AgentRunnerError::outputFilesUnavailable) throw;
    throw SummarizeError::api(kind == AgentKind::claude ? "Could not create Claude output pipes"
                                                        : "Could not create Codex output pipes");
  }
}

}  // namespace murmelvane::cli
