// Where the command-line agents (codex, claude, agy) are looked for, and the search path their
// children get: the user's choices first, then the usual Linux install places and npm's global
// prefix.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane {

// The executable to start and the arguments that go before the run's own.
struct AgentInvocation {
  std::filesystem::path executable;
  // {name} when the agent is reached through /usr/bin/env, else empty.
  std::vector<std::string> prefixArguments;
  bool operator==(const AgentInvocation&) const = default;

  bool isFromSearchPath() const { return !prefixArguments.empty(); }
  // The executable's path, or "<name> from PATH" when it is reached through /usr/bin/env.
  std::string displayPath() const;
};

// Pure apart from reading ~/.npmrc and testing executable bits; callable from any thread.
struct AgentSearch {
  AgentSearch() = delete;

  // The folders every agent child searches first, in this order: ~/.local/bin, npm's global
  // "bin", /usr/local/bin, /usr/bin, /bin, /usr/sbin, /sbin.
  static std::string searchPathPrefix(const std::filesystem::path& homeDirectory,
                                      const std::map<std::string, std::string>& environment);
  // The prefix, then ":" and the inherited PATH when that is set and not empty.
  static std::string childSearchPath(const std::string& prefix,
                                     const std::map<std::string, std::string>& environment);

  // The "bin" folder of npm's global prefix ($NPM_CONFIG_PREFIX, else "prefix" in ~/.npmrc);
  // nullopt when neither names an absolute folder ("~/" counts as the home folder).
  static std::optional<std::filesystem::path> npmGlobalBin(
      const std::map<std::string, std::string>& environment, const std::filesystem::path& homeDirectory);

  // The variable's value as set (blank included), or nullopt when it is not set.
  static std::optional<std::string> variable(const std::map<std::string, std::string>& environment,
                                             const std::string& name);

  // The system's install places, after the user's own: /usr/local/bin, /usr/bin.
  static const std::vector<std::filesystem::path>& systemFolders();

  // The configured paths (trimmed, blank ones left out, in the order given), then `name` in
  // ~/.local/bin, npm's global bin and the system folders (tests give folders of their own, so
  // that an agent installed on the machine does not answer).
  static std::vector<std::string> candidates(std::string_view name,
                                             const std::vector<std::optional<std::string>>& configured,
                                             const std::map<std::string, std::string>& environment,
                                             const std::filesystem::path& homeDirectory,
                                             const std::vector<std::filesystem::path>& systemFolders =
                                                 AgentSearch::systemFolders());
  // Whether `name` is an executable file in one of the places candidates() names (no configured
  // paths). Blocks on the file system.
  static bool isInstalled(std::string_view name, const std::map<std::string, std::string>& environment,
                          const std::filesystem::path& homeDirectory);
  // Whether any of the three agents (codex, claude, agy) is installed, as isInstalled finds them.
  static bool anyAgentInstalled(const std::map<std::string, std::string>& environment,
                                const std::filesystem::path& homeDirectory);

  // How a person tells the application where an agent lies when desktop programs do not find it:
  // `set the key <key> to "<placeholder>" in <preferences file>`.
  static std::string customPathInstruction(std::string_view preferenceKey, std::string_view placeholder,
                                           const std::filesystem::path& preferencesFile);

  // The first candidate that is an executable file, else /usr/bin/env with `name` as the prefix
  // argument, so the child finds the agent on its own search path.
  static AgentInvocation resolve(std::string_view name, const std::vector<std::string>& candidates);
};

}  // namespace murmelvane
