// EWMH over xcb.
#include "platform/accessibility/DesktopWindows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <memory>

namespace murmelvane::platform {

DesktopWindows::DesktopWindows(std::optional<std::string> display) : display_(std::move(display)) {}

DesktopWindowList DesktopWindows::read() const {
  DesktopWindowList result;
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display_ ? display_->c_str() : nullptr, &screenNumber);
  if (connection == nullptr) return result;
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> closer(connection, xcb_disconnect);
  if (xcb_connection_has_error(connection) != 0) return result;

  xcb_ewmh_connection_t ewmh{};
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &ewmh);
  if (cookies == nullptr || xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr) == 0) return result;
  std::unique_ptr<xcb_ewmh_connection_t, void (*)(xcb_ewmh_connection_t*)> wiper(&ewmh,
                                                                                 xcb_ewmh_connection_wipe);

  xcb_ewmh_get_windows_reply_t clients{};
  if (xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screenNumber), &clients,
                                     nullptr) != 0) {
    for (std::uint32_t index = 0; index < clients.windows_len; ++index) {
      DesktopWindow window;
      window.window = clients.windows[index];
      std::uint32_t pid = 0;
      if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window.window), &pid, nullptr) != 0 &&
          pid > 0)
        window.pid = static_cast<pid_t>(pid);
      xcb_ewmh_get_utf8_strings_reply_t name{};
      if (xcb_ewmh_get_wm_name_reply(&ewmh, xcb_ewmh_get_wm_name(&ewmh, window.window), &name, nullptr) !=
          0) {
        window.title.assign(name.strings, name.strings_len);
        xcb_ewmh_get_utf8_strings_reply_wipe(&name);
      }
      result.windows.push_back(std::move(window));
    }
    xcb_ewmh_get_windows_reply_wipe(&clients);
  }

  xcb_window_t active = 0;
  if (xcb_ewmh_get_active_window_reply(&ewmh, xcb_ewmh_get_active_window(&ewmh, screenNumber), &active,
                                       nullptr) != 0 &&
      active != 0) {
    std::uint32_t pid = 0;
    if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, active), &pid, nullptr) != 0 && pid > 0)
      result.activePid = static_cast<pid_t>(pid);
  }
  return result;
}

}  // namespace murmelvane::platform
