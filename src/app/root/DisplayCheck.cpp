// The display check before the Qt application starts.
#include "app/root/DisplayCheck.h"

#include <X11/Xlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace murmelvane::app {

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool waylandSocketExists(const std::string& display) {
  if (display.empty()) return false;
  std::filesystem::path socket = display;
  if (socket.is_relative()) {
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    socket = std::filesystem::path(runtime) / socket;
  }
  struct stat info {};
  return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool x11DisplayReachable() {
  if (variable("DISPLAY").empty()) return false;
  Display* connection = XOpenDisplay(nullptr);
  if (!connection) return false;
  XCloseDisplay(connection);
  return true;
}

}  // namespace

std::optional<std::string> missingDisplay() {
  const std::string platform = variable("QT_QPA_PLATFORM");
  const bool needsDisplay = platform.empty() || std::string_view(platform).starts_with("xcb") ||
                            std::string_view(platform).starts_with("wayland");
  if (!needsDisplay) return std::nullopt;
  if (x11DisplayReachable() || waylandSocketExists(variable("WAYLAND_DISPLAY"))) return std::nullopt;
  const std::string x11 = variable("DISPLAY");
  const std::string wayland = variable("WAYLAND_DISPLAY");
  return "Murmelvane needs an X11 or Wayland display, and none can be reached (" +
         (x11.empty() ? std::string("DISPLAY is not set") : "DISPLAY " + x11 + " does not answer") + ", " +
         (wayland.empty() ? std::string("WAYLAND_DISPLAY is not set") : "no Wayland socket " + wayland) +
         "). Start it in a desktop session; the command-line tool murmelvane works without one.";
}

}  // namespace murmelvane::app
