// Starts Xvfb on a free display number it picks itself and reads the number back.
#include "support/PrivateXServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/AnnouncingChild.h"

namespace murmelvane::testing {

PrivateXServer::PrivateXServer(int width, int height) {
  // The server ends when its last client goes, so a test process that dies (a sanitizer's abort)
  // takes it along; it never holds the test's output open, which would keep the runner waiting.
  // No key repeats of its own (-r): a test presses and releases a key in two requests, and on a busy
  // machine the release can come later than the repeat delay, which then typed the key twice (a Down
  // that moved two rows).
  const auto started = startAnnouncing({"Xvfb", "-displayfd", "{fd}", "-nolisten", "tcp", "-terminate", "-r", "-screen", "0",
                                        std::to_string(width) + "x" + std::to_string(height) + "x24"},
                                       true);
  pid_ = started.pid;
  if (started.line.empty()) return;
  name_ = ":" + started.line;
  display_ = XOpenDisplay(name_.c_str());
}

PrivateXServer::~PrivateXServer() {
  // A paused server answers again first: closing the connection waits for its answer.
  resume();
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

void PrivateXServer::pause() const {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void PrivateXServer::resume() const {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

void PrivateXServer::key(unsigned long keySymbol, bool press) const {
  auto* display = static_cast<Display*>(display_);
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, keySymbol), press ? True : False, CurrentTime);
  XSync(display, False);
}

void PrivateXServer::movePointer(int x, int y) const {
  auto* display = static_cast<Display*>(display_);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
}

unsigned long PrivateXServer::focusedWindow() const {
  auto* display = static_cast<Display*>(display_);
  Window focus = None;
  int revertTo = 0;
  XGetInputFocus(display, &focus, &revertTo);
  if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display)) return 0;
  return focus;
}

void PrivateXServer::letKeysFollowPointer() const {
  auto* display = static_cast<Display*>(display_);
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
}

bool PrivateXServer::keysFollowPointer() const {
  auto* display = static_cast<Display*>(display_);
  Window focus = None;
  int revertTo = 0;
  XGetInputFocus(display, &focus, &revertTo);
  return focus == PointerRoot;
}

void PrivateXServer::click(int x, int y, unsigned int button) const {
  auto* display = static_cast<Display*>(display_);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
}

void PrivateXServer::doubleClick(int x, int y) const {
  auto* display = static_cast<Display*>(display_);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
  }
  XSync(display, False);
}

void PrivateXServer::drag(int fromX, int fromY, int toX, int toY) const {
  auto* display = static_cast<Display*>(display_);
  XTestFakeMotionEvent(display, -1, fromX, fromY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  constexpr int steps = 12;
  for (int step = 1; step <= steps; ++step) {
    XTestFakeMotionEvent(display, -1, fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps,
                         CurrentTime);
    XSync(display, False);
  }
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

std::optional<std::string> PrivateXServer::clipboardText(int timeoutMilliseconds) const {
  // A connection and window of their own, as a pasting program has, so the answer's event cannot
  // mix with the key and pointer requests of the test's connection.
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return std::nullopt;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "MURMELVANE_TEST_PASTE", False);
  XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
  XFlush(display);
  std::optional<std::string> text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    XEvent event;
    if (!XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (event.xselection.property == None) break;  // no owner, or it refused the conversion
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) == Success &&
        type == utf8 && format == 8) {
      text = std::string(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    break;
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return text;
}

}  // namespace murmelvane::testing
