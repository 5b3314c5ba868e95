// The `murmelvane` command's install status and its installer.
#include "app/tool/MurmelvaneCLIInstallStatus.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <system_error>

#include "app/tool/MurmelvaneCLIRunner.h"
#include "platform/ChildEnvironment.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/UserShell.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

namespace {

const platform::Log& installLog() {
  static const platform::Log log("cli-install", "CLI");
  return log;
}

constexpr const char* toolFileName = "murmelvane-cli";
constexpr const char* commandName = "murmelvane";

bool somethingIsAt(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

std::optional<std::string> versionOf(const fs::path& command, std::chrono::milliseconds limit) {
  const auto result = MurmelvaneCLIRunner::run(command, {"--version"}, limit);
  if (result.status != 0 || result.timedOut) return std::nullopt;
  return MurmelvaneCLIInstallStatus::semanticVersion(result.standardOutput + "\n" + result.standardError);
}

std::optional<fs::path> bundledTool(const MurmelvaneCLIInstallStatus::Environment& environment) {
  for (const fs::path& candidate : environment.bundledCandidates) {
    if (MurmelvaneCLIRunner::isTrustedExecutable(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> shellLookup(const MurmelvaneCLIInstallStatus::Environment& environment) {
  if (environment.shellLookup.empty()) return std::nullopt;
  platform::ProcessOptions options;
  options.executable = environment.shellLookup.front();
  options.arguments.assign(environment.shellLookup.begin() + 1, environment.shellLookup.end());
  options.environment = environment.shellEnvironment ? *environment.shellEnvironment
                                                      : platform::ChildEnvironment::forUserCommand();
  options.timeout = environment.probeTimeLimit;
  options.stderrMode = platform::ProcessOptions::Output::discard;
  options.keepAtMost = 64 * 1024;
  const auto result = platform::Process::tryRunForText(options);
  if (!result || !result->succeeded()) return std::nullopt;
  // A login shell may greet before it answers: the answer is the last line.
  std::string answer;
  std::istringstream lines(result->standardOutput);
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = Text::trim(line);
    if (!trimmed.empty()) answer = trimmed;
  }
  // An alias or a shell function is not a command the application can tell anything about.
  if (answer.empty() || answer.front() != '/') return std::nullopt;
  return answer;
}

bool onSearchPath(const fs::path& folder, const std::string& searchPath) {
  if (folder.empty()) return false;
  const fs::path wanted = folder.lexically_normal();
  std::istringstream entries(searchPath);
  for (std::string entry; std::getline(entries, entry, ':');) {
    if (!entry.empty() && fs::path(entry).lexically_normal() == wanted) return true;
  }
  return false;
}

// Replaces what is at `link` (only ever a link of ours, checked before) in one step: a fresh link
// beside it is renamed over it, so the command is never missing and never half made.
void linkDirectly(const fs::path& tool, const fs::path& link) {
  std::error_code error;
  fs::create_directories(link.parent_path(), error);
  if (error) throw Error::fromErrno(error.value(), "Could not create " + link.parent_path().string());
  if (!MurmelvaneCLIInstallStatus::isManagedOrAbsent(link))
    throw MurmelvaneCLIInstallError::existingCommand(link);
  const fs::path fresh = link.parent_path() / (".murmelvane-link-" + std::to_string(::getpid()));
  ::unlink(fresh.c_str());
  if (::symlink(tool.c_str(), fresh.c_str()) != 0) throw Error::fromErrno(errno, "Could not create " + fresh.string());
  if (::rename(fresh.c_str(), link.c_str()) != 0) {
    const int failure = errno;
    ::unlink(fresh.c_str());
    throw Error::fromErrno(failure, "Could not create " + link.string());
  }
}

}  // namespace

// MARK: Status

MurmelvaneCLIInstallStatus::Environment MurmelvaneCLIInstallStatus::Environment::system() {
  Environment environment;
  for (const fs::path& candidate : MurmelvaneCLIRunner::candidateBinaries()) {
    // The runner also tries the command itself; the application's own tool is never the command.
    if (candidate.filename() == toolFileName) environment.bundledCandidates.push_back(candidate);
  }
  environment.userBinFolder = platform::Paths::home() / ".local" / "bin";
  const char* path = std::getenv("PATH");
  environment.searchPath = path ? path : "";
  // What a terminal would run: the login shell's own search path decides.
  environment.shellLookup = {platform::UserShell::path().string(), "-l", "-c", "command -v murmelvane"};
  environment.writableWithoutPrivileges = [](const fs::path& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
  };
  return environment;
}

std::optional<std::string> MurmelvaneCLIInstallStatus::semanticVersion(const std::string& text) {
  static const std::regex pattern(R"(\d+\.\d+\.\d+)");
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return std::nullopt;
  return match.str();
}

bool MurmelvaneCLIInstallStatus::isManagedLink(const fs::path& path) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(path, error))) return false;
  const fs::path target = fs::read_symlink(path, error);
  return !error && target.filename() == toolFileName;
}

bool MurmelvaneCLIInstallStatus::isManagedOrAbsent(const fs::path& path) {
  return !somethingIsAt(path) || isManagedLink(path);
}

MurmelvaneCLIInstallStatus MurmelvaneCLIInstallStatus::current(const Environment& environment) {
  MurmelvaneCLIInstallStatus status;
  const auto limit = environment.probeTimeLimit;
  if (const auto tool = bundledTool(environment)) {
    status.bundledPath = tool->string();
    status.bundledVersion = versionOf(*tool, limit);
  }

  fs::path managed = environment.managedPath;
  const fs::path userLink = environment.userBinFolder.empty() ? fs::path() : environment.userBinFolder / commandName;
  if (!isManagedLink(managed) && !userLink.empty() && isManagedLink(userLink)) managed = userLink;
  status.managedPath = managed.string();
  if (somethingIsAt(managed)) {
    status.managedVersion = versionOf(managed, limit);
    if (isManagedLink(managed)) status.managedWrapperVersion = currentLinkVersion;
  }

  status.shellPath = shellLookup(environment);
  if (status.shellPath) status.shellVersion = versionOf(*status.shellPath, limit);

  if (!status.bundledPath) {
    status.message = "CLI is not bundled in this app build.";
  } else if (status.managedVersion && status.managedWrapperVersion != currentLinkVersion) {
    status.message = "CLI link can be updated from the bundled app version.";
  } else if (status.managedVersion && status.bundledVersion != status.managedVersion) {
    status.message = "CLI command can be updated from the bundled app version.";
  } else if (status.managedVersion && (!status.shellPath || *status.shellPath == status.managedPath)) {
    status.message = "CLI command is installed and current.";
  } else if (status.managedVersion) {
    status.message = "Installed, but your shell resolves murmelvane to " + *status.shellPath + ".";
  } else if (status.shellPath) {
    status.message = "Your shell already has murmelvane" + (status.shellVersion ? " v" + *status.shellVersion : "") +
                     " at " + *status.shellPath + ". The app-managed " + environment.managedPath.string() +
                     " link is not installed.";
  } else {
    status.message = "CLI command is not installed yet.";
  }
  return status;
}

// MARK: Errors

MurmelvaneCLIInstallError::MurmelvaneCLIInstallError(Code code, std::string description)
    : Error(domainName, code, std::move(description)) {}

MurmelvaneCLIInstallError MurmelvaneCLIInstallError::existingCommand(const fs::path& path) {
  return {existingCommandNotManaged, "A different command already exists at " + path.string() +
                                         ". Remove it manually or keep using the Debian package."};
}

MurmelvaneCLIInstallError MurmelvaneCLIInstallError::failed(const std::string& message) {
  return {installFailed, message.empty() ? "Could not install the Murmelvane CLI." : message};
}

MurmelvaneCLIInstallError MurmelvaneCLIInstallError::bundledMissing() {
  return {bundledCLIMissing,
          "This build of Murmelvane does not include the CLI. Install a release build or use the Debian package."};
}

// MARK: Installing

fs::path MurmelvaneCLIInstaller::install(const MurmelvaneCLIInstallStatus::Environment& environment) {
  const auto found = std::find_if(environment.bundledCandidates.begin(), environment.bundledCandidates.end(),
                                  [](const fs::path& candidate) { return somethingIsAt(candidate); });
  if (found == environment.bundledCandidates.end()) throw MurmelvaneCLIInstallError::bundledMissing();
  // Whoever can change the tool could change what every `murmelvane` runs, root's included.
  if (!MurmelvaneCLIRunner::isTrustedExecutable(*found)) {
    throw MurmelvaneCLIInstallError::failed(
        "The tool at " + found->string() +
        " is not an executable file that only its owner can change, so it was not linked. Remove write access for "
        "group and others (chmod go-w) and install again.");
  }
  std::error_code error;
  const fs::path tool = fs::absolute(*found, error).lexically_normal();

  const fs::path& managed = environment.managedPath;
  const auto writable = [&environment](const fs::path& folder) {
    return environment.writableWithoutPrivileges ? environment.writableWithoutPrivileges(folder)
                                                 : ::access(folder.c_str(), W_OK) == 0;
  };
  const fs::path folder = managed.parent_path();
  const bool folderExists = fs::is_directory(folder, error);
  if ((folderExists && writable(folder)) || (!folderExists && writable(folder.parent_path()))) {
    linkDirectly(tool, managed);
    installLog().info("Linked " + managed.string() + " to " + tool.string());
    return managed;
  }
  if (!MurmelvaneCLIInstallStatus::isManagedOrAbsent(managed)) throw MurmelvaneCLIInstallError::existingCommand(managed);

  std::string refusal;
  const auto pkexec = platform::Process::findExecutable("pkexec", environment.searchPath);
  const auto ln = platform::Process::findExecutable("ln", "/usr/bin:/bin");
  if (pkexec && ln && folderExists) {
    // The one privileged step: `ln` with the tool and the link as two arguments of their own. The
    // link replaces only what the check above found to be ours (only root can put anything else
    // there meanwhile).
    platform::ProcessOptions options;
    options.executable = *pkexec;
    options.environment = platform::ChildEnvironment::forDesktop();  // its password prompt is the desktop's
    options.arguments = {ln->string(), "-sfT", "--", tool.string(), managed.string()};
    options.stderrMode = platform::ProcessOptions::Output::mergeIntoStdout;
    options.keepAtMost = 64 * 1024;
    const auto result = platform::Process::runForText(options);
    const std::string output = Text::trim(result.standardOutput);
    if (result.succeeded()) {
      installLog().info("Linked " + managed.string() + " to " + tool.string() + " with administrator rights");
      return managed;
    }
    if (result.exitStatus != pkexecDismissed && result.exitStatus != pkexecNotAuthorized)
      throw MurmelvaneCLIInstallError::failed(output);
    refusal = "Administrator rights were not granted" + (output.empty() ? std::string() : " (" + output + ")") + ".";
  } else if (!folderExists) {
    refusal = folder.string() + " does not exist.";
  } else {
    refusal = "Administrator rights are needed to write " + folder.string() + ", and pkexec is not available.";
  }

  // Without administrator rights the command can still be the user's own, where their shell looks.
  if (onSearchPath(environment.userBinFolder, environment.searchPath)) {
    const fs::path link = environment.userBinFolder / commandName;
    linkDirectly(tool, link);
    installLog().info("Linked " + link.string() + " to " + tool.string());
    return link;
  }
  throw MurmelvaneCLIInstallError::failed(refusal + " " + environment.userBinFolder.string() +
                                          " is not on PATH either.");
}

}  // namespace murmelvane::app
