// The Codex and Claude Code child processes of the recap command.
#include "cli/recap/AgentRunner.h"

#include <fstream>
#include <sstream>

#include "cli/Config.h"
#include "cli/recap/GeminiClient.h"
#include "cli/recap/RecapSettings.h"
#include "core/AntigravityExec.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Text;

namespace {

std::string readOutput(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "";
  std::ostringstream text;
  text << file.rdbuf();
  std::string bytes = text.str();
  return Text::isValidUtf8(bytes) ? bytes : "";
}

std::optional<std::string> environmentValue(const std::map<std::string, std::string>& environment,
                                            const char* name) {
  const auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::string CodexProcessResult::outputText() const {
  std::vector<std::string> parts;
  for (const auto* stream : {&standardOutput, &standardError}) {
    std::string trimmed = Text::trim(*stream);
    if (!trimmed.empty()) parts.push_back(std::move(trimmed));
  }
  return Text::join(parts, "\n");
}

std::string AgentExecutable::displayPath(RecapAgent agent) const {
  if (!prefixArguments.empty()) return AgentRunner::name(agent) + " from PATH";
  return executableURL.string();
}

std::string AgentRunner::name(RecapAgent agent) {
  return agent == RecapAgent::codex ? "codex" : "claude";
}

std::vector<std::string> AgentRunner::executableCandidates(
    RecapAgent agent, const std::optional<std::string>& pathOption,
    const std::optional<std::string>& pathPreference, const std::map<std::string, std::string>& environment,
    const fs::path& homeDirectory) {
  const std::string program = name(agent);
  const char* variable = agent == RecapAgent::codex ? "CODEX_CLI_PATH" : "CLAUDE_CLI_PATH";
  std::vector<std::string> candidates;
  for (const auto& given : {pathOption, environmentValue(environment, variable), pathPreference}) {
    if (auto value = RecapSettings::nonEmpty(given)) candidates.push_back(std::move(*value));
  }
  candidates.push_back((homeDirectory / ".local/bin" / program).string());
  if (const auto npmBin = AntigravityExec::npmGlobalBin(environment, homeDirectory)) {
    candidates.push_back((*npmBin / program).string());
  }
  candidates.push_back("/usr/local/bin/" + program);
  candidates.push_back("/usr/bin/" + program);
  return candidates;
}

AgentExecutable AgentRunner::resolveExecutable(RecapAgent agent,
                                               const std::optional<std::string>& pathOption) {
  const std::string preferenceKey = agent == RecapAgent::codex ? "codex_cli_path" : "claude_cli_path";
  const auto environment = platform::Process::currentEnvironment();
  const auto candidates = executableCandidates(agent, pathOption, RecapSettings::defaultString(preferenceKey),
                                               environment, Config::homeDirectory());
  for (const auto& candidate : candidates) {
    if (platform::Process::isExecutableFile(candidate)) return {fs::path(candidate), {}};
  }
  return {fs::path("/usr/bin/env"), {name(agent)}};
}

std::string AgentRunner::childSearchPath(const fs::path& homeDirectory,
                                         const std::map<std::string, std::string>& environment) {
  std::string path = AntigravityExec::searchPath(homeDirectory, environment);
  if (const auto inherited = environmentValue(environment, "PATH"); inherited && !inherited->empty()) {
    path += ":" + *inherited;
  }
  return path;
}

CodexProcessResult AgentRunner::run(RecapAgent agent, const AgentExecutable& executable,
                                    const std::vector<std::string>& arguments,
                                    const std::optional<std::string>& standardInput,
                                    const std::optional<fs::path>& workingDirectory) {
  const std::string program = name(agent);
  std::optional<platform::TempDir> folder;
  try {
    folder.emplace("murmelvane-" + program + "-");
  } catch (...) {
    throw SummarizeError::api(agent == RecapAgent::codex ? "Could not create Codex output pipes"
                                                         : "Could not create Claude output pipes");
  }
  const std::string uuid = platform::TempDir::uuid();

  platform::ProcessOptions options;
  options.executable = executable.executableURL;
  options.arguments = executable.prefixArguments;
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  auto environment = platform::Process::currentEnvironment();
  environment["PATH"] = childSearchPath(Config::homeDirectory(), environment);
  options.environment = std::move(environment);
  options.workingDirectory = workingDirectory.value_or(platform::Paths::temporaryDirectory());
  if (standardInput) options.input = *standardInput;
  options.stdoutMode = platform::ProcessOptions::Output::file;
  options.stderrMode = platform::ProcessOptions::Output::file;
  options.stdoutFile = folder->path() / ("murmelvane-" + program + "-stdout-" + uuid + ".log");
  options.stderrFile = folder->path() / ("murmelvane-" + program + "-stderr-" + uuid + ".log");

  const platform::ProcessResult result = platform::Process::run(options);
  CodexProcessResult outcome;
  outcome.status = result.exitStatus;
  outcome.standardOutput = readOutput(options.stdoutFile);
  outcome.standardError = readOutput(options.stderrFile);
  return outcome;
}

}  // namespace murmelvane::cli
