// A dbus-daemon of the test's own, its address read from the daemon itself.
#include "support/PrivateSessionBus.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/AnnouncingChild.h"

namespace murmelvane::testing {

PrivateSessionBus::PrivateSessionBus() {
  const auto started = startAnnouncing({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, false);
  pid_ = started.pid;
  if (pid_ <= 0) {
    failure_ = "dbus-daemon is not installed";
    missingDaemon_ = true;
  } else if (started.line.empty()) {
    // The daemon writes its address once it listens: nothing means it did not start.
    failure_ = "the private session bus did not start";
  } else {
    address_ = started.line;
  }
}

PrivateSessionBus::~PrivateSessionBus() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

void PrivateSessionBus::makeCurrent() const { setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1); }

}  // namespace murmelvane::testing
