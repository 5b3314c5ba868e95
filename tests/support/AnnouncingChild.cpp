#include "support/AnnouncingChild.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace murmelvane::testing {

AnnouncingChild startAnnouncing(std::vector<std::string> arguments, bool quiet) {
  AnnouncingChild child;
  int fds[2];
  if (arguments.empty() || pipe(fds) != 0) return child;
  for (auto& argument : arguments) {
    if (const auto at = argument.find("{fd}"); at != std::string::npos) argument.replace(at, 4, std::to_string(fds[1]));
  }
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  const int spawned = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    child.pid = -1;
    close(fds[0]);
    return child;
  }
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') child.line += c;
  close(fds[0]);
  return child;
}

}  // namespace murmelvane::testing
