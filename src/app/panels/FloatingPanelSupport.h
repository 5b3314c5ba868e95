// What every floating panel shares on the desktop: the short text of its frame in log lines, and
// being shown on every workspace.
//
// Threading: main thread (the window functions); frameDescription's numbers from any thread.
#pragma once

#include <string>

class QWindow;

namespace murmelvane::app {

struct FloatingPanelSupport {
  // "x,y wxh" of the window's frame, each number cut toward zero ("512,1045 520x72"). A number
  // that is not finite is written 0, and one beyond the integer range as that range's end.
  static std::string frameDescription(const QWindow& window);
  static std::string frameDescription(double x, double y, double width, double height);

  // Asks the window manager to show the window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF):
  // set before the window is mapped, announced to the root window once it is. Does nothing off X11.
  static void showOnAllDesktops(QWindow& window);

  // Asks for the keyboard for a window shown without activation (so that its _NET_WM_USER_TIME
  // stays 0): through the window manager (_NET_ACTIVE_WINDOW) when there is one, which may refuse
  // it to prevent focus stealing, else from the X server. Call it once the window is exposed.
  // Off X11 the window is simply activated.
  static void requestKeyboard(QWindow& window);
};

}  // namespace murmelvane::app
