// The user's login shell from the account database.
#include "platform/UserShell.h"

#include <pwd.h>
#include <unistd.h>

#include "platform/Process.h"

namespace murmelvane::platform {

std::filesystem::path UserShell::path() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_shell != nullptr) {
    const std::filesystem::path shell = entry->pw_shell;
    if (shell.is_absolute() && Process::isExecutableFile(shell)) return shell;
  }
  return "/bin/sh";
}

}  // namespace murmelvane::platform
