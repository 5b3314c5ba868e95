// Running the Codex and Claude Code agents as child processes for the recap command: where each
// executable is found, the PATH each child gets, and one run with the prompt on standard input and
// both outputs captured through files in a private temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::cli {

enum class RecapAgent { codex, claude };

// One run's outcome; a non-zero status is not a failure here.
struct CodexProcessResult {
  std::int32_t status = 0;
  std::string standardOutput;  // "" when not valid UTF-8
  std::string standardError;
  // Both streams trimmed, empty ones dropped, joined by a line break (standard output first).
  std::string outputText() const;
};

struct AgentExecutable {
  std::filesystem::path executableURL;
  std::vector<std::string> prefixArguments;  // "codex" or "claude" when run through /usr/bin/env
  // The path, or "<name> from PATH" for /usr/bin/env.
  std::string displayPath(RecapAgent agent) const;
};

struct AgentRunner {
  static std::string name(RecapAgent agent);  // "codex", "claude"

  // The option, the agent's path variable, its path preference, then the fixed places
  // (~/.local/bin, npm's global bin, /usr/local/bin, /usr/bin); blank values are left out.
  static std::vector<std::string> executableCandidates(RecapAgent agent,
                                                       const std::optional<std::string>& pathOption,
                                                       const std::optional<std::string>& pathPreference,
                                                       const std::map<std::string, std::string>& environment,
                                                       const std::filesystem::path& homeDirectory);
  // The first candidate that is an executable file, else /usr/bin/env with the agent's name.
  static AgentExecutable resolveExecutable(RecapAgent agent, const std::optional<std::string>& pathOption);

  // The fixed search folders, then the inherited PATH when it is set and not empty.
  static std::string childSearchPath(const std::filesystem::path& homeDirectory,
                                     const std::map<std::string, std::string>& environment);

  // Runs the executable with its prefix arguments and `arguments`; standard input from the text
  // (else /dev/null), working folder as given (else the temporary folder). Both outputs go to
  // 0600 files in a fresh 0700 folder that is removed afterwards. Throws when the child cannot be
  // started (ProcessError), or SummarizeError "Could not create … output pipes" when the private
  // folder cannot be made. No time limit.
  static CodexProcessResult run(RecapAgent agent, const AgentExecutable& executable,
                                const std::vector<std::string>& arguments,
                                const std::optional<std::string>& standardInput,
                                const std::optional<std::filesystem::path>& workingDirectory);
};

}  // namespace murmelvane::cli
