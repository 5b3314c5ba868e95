// The private servers the tests run (Xvfb, dbus-daemon) say where they listen on a pipe once they
// are ready: a display number, a bus address. Started and read back here, once for all of them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace murmelvane::testing {

struct AnnouncingChild {
  pid_t pid = -1;    // -1: it could not be started (not installed)
  std::string line;  // the first line it wrote on the pipe; empty if it ended before
};

// Starts `arguments` (the program first, found on PATH), in which "{fd}" stands for the number of
// the pipe's write end, and waits for its first line there. With `quiet` its standard streams go
// to /dev/null, so that it never holds the test's output open.
AnnouncingChild startAnnouncing(std::vector<std::string> arguments, bool quiet);

}  // namespace murmelvane::testing
