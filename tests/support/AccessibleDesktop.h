// A private desktop for reading other applications' accessibility trees in tests: an X server
// (Xvfb) and an accessibility bus. By default it also starts a session bus of its own with the
// accessibility bus launcher on it. With `reuseSessionBus` it keeps the test session's bus (where
// the keyring, the sound server's clients and the notifications are) and that bus's accessibility
// bus, which tests running beside each other share (each reads only its own process's tree). Xvfb runs no window
// manager, so the test publishes the window list itself, as a window manager would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/PrivateSessionBus.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::testing {

class LineProcess;

struct AccessibleDesktopOptions {
  bool reuseSessionBus = false;
  // With a bus of its own: also find that bus's accessibility bus and start its registry, so that
  // the applications' trees can be read (accessibilityBusAddress).
  bool readsAccessibility = false;
  int width = 1920;
  int height = 1080;
};

class AccessibleDesktop {
 public:
  // Starts everything and points this process's DISPLAY and (unless reused) DBUS_SESSION_BUS_ADDRESS
  // at it.
  explicit AccessibleDesktop(AccessibleDesktopOptions options = {});
  ~AccessibleDesktop();
  AccessibleDesktop(const AccessibleDesktop&) = delete;
  AccessibleDesktop& operator=(const AccessibleDesktop&) = delete;

  // False when a piece is not installed or did not come up (see MURMELVANE_NEEDS_DESKTOP).
  bool isRunning() const { return running_; }
  // What did not come up ("" while running); whether that is a piece this machine does not have
  // (a desktop that cannot be started here at all) rather than one that did not answer.
  const std::string& failure() const { return failure_; }
  bool isMissingAPiece() const { return missingAPiece_; }
  const std::string& displayName() const { return x_.displayName(); }
  const std::string& sessionBusAddress() const { return busAddress_; }
  // Whether the session bus is this desktop's own rather than the one every test shares.
  bool hasOwnSessionBus() const { return bus_.has_value(); }
  // The accessibility bus of a desktop that reuses the session bus or reads accessibility (empty
  // otherwise).
  const std::string& accessibilityBusAddress() const { return a11yAddress_; }
  const PrivateXServer& x() const { return x_; }

  // The top-level X windows whose _NET_WM_PID is `pid`.
  std::vector<std::uint32_t> windowsOf(pid_t pid) const;
  // Publishes _NET_CLIENT_LIST (and _NET_ACTIVE_WINDOW when given) on the root window.
  void publishClientList(const std::vector<std::uint32_t>& windows,
                         std::optional<std::uint32_t> active) const;
  // Starts the accessible call window (with these tile labels, else its own), waits until it is
  // shown and publishes its window as the active one; nullptr when it is not built or did not start.
  std::unique_ptr<LineProcess> launchCallWindow(const std::vector<std::string>& tiles = {}) const;

 private:
  void startAccessibilityBus();
  void fail(std::string what, bool missingAPiece = false);

  PrivateXServer x_;
  std::optional<PrivateSessionBus> bus_;
  pid_t launcherPid_ = -1;
  std::string busAddress_;
  std::string a11yAddress_;
  bool running_ = false;
  std::string failure_;
  bool missingAPiece_ = false;
};

// For a test that needs a private desktop: only a machine that lacks a piece of it (Xvfb, the
// accessibility bus), run outside the private test session, skips the test; a desktop that did not
// come up fails it, with what did not come, however slow the machine was.
#define MURMELVANE_NEEDS_DESKTOP(desktop)                                                              \
  do {                                                                                                \
    if (!(desktop).isRunning()) {                                                                     \
      if ((desktop).isMissingAPiece() && !::murmelvane::testing::inPrivateTestSession()) {            \
        GTEST_SKIP() << (desktop).failure() << " (run inside scripts/with-test-session)";             \
      }                                                                                               \
      GTEST_FAIL() << "the private desktop did not come up: " << (desktop).failure();                 \
    }                                                                                                 \
  } while (false)

// A child process with its stdin and stdout on pipes, talked to line by line.
class LineProcess {
 public:
  // `environment` entries "NAME=value" are added to this process's environment.
  LineProcess(const std::string& executable, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment);
  ~LineProcess();
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool isRunning() const { return pid_ > 0; }
  void send(const std::string& line) const;
  // The next line of output, or nullopt when none came within patience(timeout) (or the child ended).
  std::optional<std::string> readLine(int timeoutMilliseconds = 10000);
  // The next line that starts with `prefix`, skipping up to twenty others; empty when none comes.
  std::string lineStarting(const std::string& prefix);
  // The child's exit status once it has ended on its own within patience(timeout) (-1 when a
  // signal ended it); nullopt while it still runs.
  std::optional<int> waitForExit(int timeoutMilliseconds);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
};

}  // namespace murmelvane::testing
