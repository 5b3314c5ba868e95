// Where the `murmelvane` command stands, and installing it. The command is a symbolic link to the
// application's own tool (beside the application in a build tree, or the installed copy): the link
// holds no code of its own, so an update of the application updates the command. The link is made
// in /usr/local/bin through pkexec running `ln` with fixed arguments, or, without administrator
// rights, in ~/.local/bin when that folder is on the search path. Nothing is ever copied or written
// as root but the link itself, and only a tool that no one but its owner (or root) can change is
// linked.
//
// Threading: both operations start child processes and block until they end; never call them on
// the main thread. Nothing is cached or shared between calls.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace murmelvane::app {

struct MurmelvaneCLIInstallStatus {
  static constexpr const char* defaultManagedPath = "/usr/local/bin/murmelvane";
  // The format of the command the application manages: a link straight to the tool.
  static constexpr int currentLinkVersion = 2;

  std::optional<std::string> bundledPath;     // the application's own tool
  std::optional<std::string> bundledVersion;  // "1.15.0"
  // Where the application's link is: /usr/local/bin/murmelvane, or ~/.local/bin/murmelvane when
  // only that one is ours.
  std::string managedPath = defaultManagedPath;
  std::optional<std::string> managedVersion;  // what the command at managedPath reports
  // currentLinkVersion when managedPath is a link the application made; absent for anything else.
  std::optional<int> managedWrapperVersion;
  std::optional<std::string> shellPath;  // what the login shell runs for `murmelvane`
  std::optional<std::string> shellVersion;
  std::optional<std::string> message;  // always set by current()

  bool operator==(const MurmelvaneCLIInstallStatus&) const = default;

  // What the probes and the installer look at; the system's by default, temporary folders in tests.
  struct Environment {
    // The application's own tool, first usable one wins.
    std::vector<std::filesystem::path> bundledCandidates;
    std::filesystem::path managedPath = defaultManagedPath;
    std::filesystem::path userBinFolder;  // ~/.local/bin
    // The search path that decides whether userBinFolder is used, and where pkexec is found.
    std::string searchPath;
    // The login shell's lookup of the command: an argument vector (no data in it) and the
    // environment it runs in (what the user's own commands get of this process's when absent). Its
    // last line is taken as the answer.
    std::vector<std::string> shellLookup;
    std::optional<std::map<std::string, std::string>> shellEnvironment;
    // Whether the link's folder can be written without administrator rights (access(2) by default).
    std::function<bool(const std::filesystem::path& folder)> writableWithoutPrivileges;
    // Each version probe and the shell's lookup; the privileged run has none (its password
    // prompt waits for the person).
    std::chrono::milliseconds probeTimeLimit{10'000};

    static Environment system();
  };

  // Never fails: whatever cannot be told stays absent.
  static MurmelvaneCLIInstallStatus current(const Environment& environment = Environment::system());

  // The first "x.y.z" in a text.
  static std::optional<std::string> semanticVersion(const std::string& text);
  // True when nothing is at the path, or it is a link (even a dangling one) to a file named
  // murmelvane-cli: the only things the installer may replace.
  static bool isManagedOrAbsent(const std::filesystem::path& path);
  // True when the path is a link to a file named murmelvane-cli.
  static bool isManagedLink(const std::filesystem::path& path);
};

class MurmelvaneCLIInstallError : public Error {
 public:
  static constexpr const char* domainName = "MurmelvaneCLIInstallError";
  enum Code { existingCommandNotManaged = 1, installFailed = 2, bundledCLIMissing = 3 };

  static MurmelvaneCLIInstallError existingCommand(const std::filesystem::path& path);
  // An empty message gives the general one.
  static MurmelvaneCLIInstallError failed(const std::string& message);
  static MurmelvaneCLIInstallError bundledMissing();

 private:
  MurmelvaneCLIInstallError(Code code, std::string description);
};

struct MurmelvaneCLIInstaller {
  // pkexec's answers for an authentication that was dismissed or not granted.
  static constexpr int pkexecDismissed = 126;
  static constexpr int pkexecNotAuthorized = 127;

  // Links the command to the application's tool and returns where the link is. Throws
  // MurmelvaneCLIInstallError (or the file system's error as murmelvane::Error).
  static std::filesystem::path install(
      const MurmelvaneCLIInstallStatus::Environment& environment = MurmelvaneCLIInstallStatus::Environment::system());
};

}  // namespace murmelvane::app
