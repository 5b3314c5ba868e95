// Browser accessibility enablement on Linux: org.a11y.Status.IsEnabled on the session bus, which
// browsers watch to build their accessibility trees. The switch is session-wide, so it is held on
// while any browser process the reader needs holds it, and the value found before is written to
// disk before it is changed, so that a crash or a kill is mended at the next launch.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/Error.h"
#include "platform/accessibility/ProcessIdentity.h"

namespace murmelvane::platform {

class BrowserAccessibilitySwitchError : public Error {
 public:
  BrowserAccessibilitySwitchError(int code, std::string description);
};

// Threading: every member may be called from any thread (one internal lock, never held across a
// call into other code but the bus).
class BrowserAccessibilitySwitch {
 public:
  // `stateFile` keeps the value found before while the switch is held; `sessionBusAddress`
  // nullopt uses the session bus of the environment.
  explicit BrowserAccessibilitySwitch(std::filesystem::path stateFile,
                                      std::optional<std::string> sessionBusAddress = std::nullopt,
                                      std::filesystem::path procRoot = "/proc");
  ~BrowserAccessibilitySwitch();
  BrowserAccessibilitySwitch(const BrowserAccessibilitySwitch&) = delete;
  BrowserAccessibilitySwitch& operator=(const BrowserAccessibilitySwitch&) = delete;

  // ~/.local/state/murmelvane/browser-accessibility.json
  static std::filesystem::path defaultStateFile();

  // Whether accessibility is on for this process without our doing.
  bool isOnWithoutUs(const ProcessIdentity& process);
  // Holds the switch on for this process. Returns 0, or a negative code when the bus refused.
  int hold(const ProcessIdentity& process);
  // Lets go of this process; when no running process holds it any more, the value found before
  // is put back. A process that ended (or whose pid now names another process) lets go too.
  void release(const ProcessIdentity& process);
  // Puts back what a previous run (or this one) left switched on: at launch, stop and exit.
  void restorePending();

  // The bus value, for tests and diagnostics; nullopt when the bus does not answer.
  std::optional<bool> isEnabled();

 private:
  int setEnabled(bool value);
  void restoreLocked();

  std::filesystem::path stateFile_;
  std::optional<std::string> sessionBusAddress_;
  std::filesystem::path procRoot_;
  std::mutex mutex_;
  std::set<ProcessIdentity> holders_;
};

}  // namespace murmelvane::platform
