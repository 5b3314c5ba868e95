// The desktop's top-level windows as the window manager publishes them (EWMH: _NET_CLIENT_LIST,
// _NET_WM_PID, _NET_WM_NAME, _NET_ACTIVE_WINDOW): which processes show windows, and which one is
// in front.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::platform {

struct DesktopWindow {
  std::uint32_t window = 0;
  std::optional<pid_t> pid;
  std::string title;
};

struct DesktopWindowList {
  std::vector<DesktopWindow> windows;  // in the window manager's order
  std::optional<pid_t> activePid;      // the process of the active window
};

// Threading: any thread; each read opens its own short connection to the display.
class DesktopWindows {
 public:
  // `display` nullopt uses $DISPLAY.
  explicit DesktopWindows(std::optional<std::string> display = std::nullopt);
  // Empty when no display answers (no X session, or no window manager publishing the list).
  DesktopWindowList read() const;

 private:
  std::optional<std::string> display_;
};

}  // namespace murmelvane::platform
