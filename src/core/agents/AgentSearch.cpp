// Agent executable lookup and the children's search path.
#include "core/agents/AgentSearch.h"

#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::Text;

namespace {

std::optional<std::string> nonBlank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = Text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The value of "prefix" in an npmrc text, with the quotes npm allows around it removed.
std::optional<std::string> npmrcPrefix(const std::string& text) {
  std::optional<std::string> prefix;
  for (const std::string& rawLine : Text::splitLines(text)) {
    const std::string line = Text::trim(rawLine);
    if (line.empty() || line.starts_with("#") || line.starts_with(";")) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || Text::trim(line.substr(0, equals)) != "prefix") continue;
    std::string value = Text::trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    prefix = value;  // the last assignment wins, as in an ini file
  }
  return prefix;
}

}  // namespace

std::string AgentInvocation::displayPath() const {
  if (isFromSearchPath()) return prefixArguments.front() + " from PATH";
  return executable.string();
}

std::string AgentSearch::customPathInstruction(std::string_view preferenceKey, std::string_view placeholder,
                                               const fs::path& preferencesFile) {
  return "set the key " + std::string(preferenceKey) + " to \"" + std::string(placeholder) + "\" in " +
         preferencesFile.string();
}

std::optional<std::string> AgentSearch::variable(const std::map<std::string, std::string>& environment,
                                                 const std::string& name) {
  const auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

std::optional<fs::path> AgentSearch::npmGlobalBin(const std::map<std::string, std::string>& environment,
                                                  const fs::path& homeDirectory) {
  std::optional<std::string> prefix = nonBlank(variable(environment, "NPM_CONFIG_PREFIX"));
  if (!prefix) {
    const auto text = platform::RegularFile::tryRead(
        homeDirectory / ".npmrc", platform::RegularFile::Links::follow, platform::RegularFile::textLimit);
    if (!text) return std::nullopt;
    prefix = nonBlank(npmrcPrefix(*text));
  }
  if (!prefix) return std::nullopt;
  fs::path folder = *prefix;
  if (prefix->starts_with("~/")) folder = homeDirectory / prefix->substr(2);
  if (!folder.is_absolute()) return std::nullopt;
  return folder / "bin";
}

std::string AgentSearch::searchPathPrefix(const fs::path& homeDirectory,
                                          const std::map<std::string, std::string>& environment) {
  std::string path = (homeDirectory / ".local/bin").string();
  if (const auto npmBin = npmGlobalBin(environment, homeDirectory)) path += ":" + npmBin->string();
  return path + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
}

std::string AgentSearch::childSearchPath(const std::string& prefix,
                                         const std::map<std::string, std::string>& environment) {
  const auto inherited = variable(environment, "PATH");
  if (inherited && !inherited->empty()) return prefix + ":" + *inherited;
  return prefix;
}

std::vector<std::string> AgentSearch::candidates(std::string_view name,
                                                 const std::vector<std::optional<std::string>>& configured,
                                                 const std::map<std::string, std::string>& environment,
                                                 const fs::path& homeDirectory,
                                                 const std::vector<fs::path>& systemFolders) {
  const std::string program(name);
  std::vector<std::string> result;
  for (const auto& given : configured) {
    if (auto value = nonBlank(given)) result.push_back(std::move(*value));
  }
  result.push_back((homeDirectory / ".local/bin" / program).string());
  if (const auto npmBin = npmGlobalBin(environment, homeDirectory))
    result.push_back((*npmBin / program).string());
  for (const auto& folder : systemFolders) result.push_back((folder / program).string());
  return result;
}

const std::vector<fs::path>& AgentSearch::systemFolders() {
  // Never destroyed: a worker may still be looking for an agent while the process exits.
  static const auto* folders = new std::vector<fs::path>{"/usr/local/bin", "/usr/bin"};
  return *folders;
}

AgentInvocation AgentSearch::resolve(std::string_view name, const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    if (platform::Process::isExecutableFile(candidate)) return {fs::path(candidate), {}};
  }
  return {fs::path("/usr/bin/env"), {std::string(name)}};
}

bool AgentSearch::isInstalled(std::string_view name, const std::map<std::string, std::string>& environment,
                              const std::filesystem::path& homeDirectory) {
  for (const std::string& candidate : candidates(name, {}, environment, homeDirectory))
    if (platform::Process::isExecutableFile(candidate)) return true;
  return false;
}

bool AgentSearch::anyAgentInstalled(const std::map<std::string, std::string>& environment,
                                    const std::filesystem::path& homeDirectory) {
  for (const char* name : {"codex", "claude", "agy"})
    if (isInstalled(name, environment, homeDirectory)) return true;
  return false;
}

}  // namespace murmelvane
