// A D-Bus session bus of a test's own. What a test says on the test session's bus reaches every
// other test running at the same time: a stand-in desktop portal announcing the light scheme turns
// every application on that bus light. A test whose stand-ins speak to the whole desktop puts them
// on a bus of its own.
#pragma once

#include <sys/types.h>

#include <string>

namespace murmelvane::testing {

class PrivateSessionBus {
 public:
  // Starts a dbus-daemon; on failure address() is empty and failure() says why.
  PrivateSessionBus();
  // Stops the daemon (and with it every connection to it).
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool isRunning() const { return !address_.empty(); }
  const std::string& address() const { return address_; }
  const std::string& failure() const { return failure_; }
  // Whether it failed because dbus-daemon is not installed (an environment that cannot run it).
  bool missingDaemon() const { return missingDaemon_; }

  // Points this process, and the programs it starts, at this bus. Qt connects to the session bus
  // once, at its first use: call this before anything of the test touches it.
  void makeCurrent() const;

 private:
  pid_t pid_ = -1;
  std::string address_;
  std::string failure_;
  bool missingDaemon_ = false;
};

}  // namespace murmelvane::testing
