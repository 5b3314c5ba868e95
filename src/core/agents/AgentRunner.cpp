// Running one agent child with its outputs in private files.
#include "core/agents/AgentRunner.h"

#include "core/agents/AgentEnvironment.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane {
namespace fs = std::filesystem;

AgentRunnerError::AgentRunnerError(Code code, std::string description)
    : Error(domainName, code, std::move(description)) {}

AgentRunnerError AgentRunnerError::outputFiles(AgentKind kind) {
  return AgentRunnerError(outputFilesUnavailable,
                          "Could not create the output files of " + AgentKinds::displayName(kind) + ".");
}

AgentRunnerError AgentRunnerError::cancellation(AgentKind kind) {
  return AgentRunnerError(cancelled, "The " + AgentKinds::displayName(kind) + " run was cancelled.");
}

std::map<std::string, std::string> AgentRunner::childEnvironment(
    AgentKind kind, const std::map<std::string, std::string>& environment, const fs::path& homeDirectory) {
  std::map<std::string, std::string> child = AgentEnvironment::reduced(kind, environment);
  child["PATH"] =
      AgentSearch::childSearchPath(AgentSearch::searchPathPrefix(homeDirectory, environment), environment);
  return child;
}

CodexProcessResult AgentRunner::run(const AgentRunRequest& request, std::stop_token stop) {
  if (stop.stop_requested()) throw AgentRunnerError::cancellation(request.kind);

  const std::string prefix = AgentKinds::tempFilePrefix(request.kind);
  // Outputs (and, without a folder of the caller's, the working folder) live in one private folder
  // that is removed with everything in it on every way out.
  std::optional<platform::TempDir> folder;
  fs::path workFolder;
  try {
    folder.emplace(prefix + "-");
    if (!request.workingDirectory) {
      workFolder = folder->path() / "work";
      fs::create_directory(workFolder);
      fs::permissions(workFolder, fs::perms::owner_all, fs::perm_options::replace);
    }
  } catch (const std::exception&) {
    throw AgentRunnerError::outputFiles(request.kind);
  }
  const std::string uuid = platform::TempDir::uuid();

  platform::ProcessOptions options;
  options.executable = request.invocation.executable;
  options.arguments = request.invocation.prefixArguments;
  options.arguments.insert(options.arguments.end(), request.arguments.begin(), request.arguments.end());
  options.environment = childEnvironment(request.kind, request.environment, request.homeDirectory);
  options.workingDirectory = request.workingDirectory.value_or(workFolder);
  if (request.standardInput) options.input = *request.standardInput;
  options.stdoutMode = platform::ProcessOptions::Output::file;
  options.stderrMode = platform::ProcessOptions::Output::file;
  options.stdoutFile = folder->path() / (prefix + "-stdout-" + uuid + ".log");
  options.stderrFile = folder->path() / (prefix + "-stderr-" + uuid + ".log");
  options.terminationGrace = std::chrono::milliseconds(2000);

  platform::ProcessResult result = platform::Process::runForText(options, stop);
  CodexProcessResult outcome;
  outcome.status = result.terminatingSignal ? *result.terminatingSignal : result.exitStatus;
  outcome.standardOutput = std::move(result.standardOutput);
  outcome.standardError = std::move(result.standardError);
  outcome.cancelled = result.cancelled;
  return outcome;
}

const CodexProcessResult& AgentRunner::requireNotCancelled(const CodexProcessResult& result, AgentKind kind) {
  if (result.cancelled) throw AgentRunnerError::cancellation(kind);
  return result;
}

}  // namespace murmelvane
