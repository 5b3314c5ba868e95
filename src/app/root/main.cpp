// Entry point of the desktop application.
#include "app/root/Application.h"

#ifdef MURMELVANE_TEST_SWITCHES
#include <QEvent>
#include <QKeyEvent>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// A key handler of the settings window that holds the GUI thread, as a slow handler would.
class StallingKey : public QObject {
 public:
  StallingKey(std::chrono::milliseconds stall, QObject* parent) : QObject(parent), stall_(stall) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F12)
      return QObject::eventFilter(watched, event);
    // Said, so that a test whose report never came can tell a key that never arrived from a probe
    // that did not report.
    std::fprintf(stderr, "[Test] F12 holds the GUI thread for %lld ms\n", static_cast<long long>(stall_.count()));
    std::this_thread::sleep_for(stall_);
    return true;
  }

 private:
  std::chrono::milliseconds stall_;
};

// Test builds only (the code is not compiled into a build without tests, so no input can reach it
// there): MURMELVANE_TEST_STALL_SETTINGS_WINDOW=<milliseconds> makes F12 in the settings window
// block the GUI thread for that long, between its frames, so that the window's responsiveness probe
// has a stalled main thread to report.
murmelvane::app::LaunchHooks testHooks() {
  murmelvane::app::LaunchHooks hooks;
  const char* stall = std::getenv("MURMELVANE_TEST_STALL_SETTINGS_WINDOW");
  if (stall == nullptr) return hooks;
  const long milliseconds = std::strtol(stall, nullptr, 10);
  if (milliseconds <= 0 || milliseconds > 20000) return hooks;
  hooks.settingsWindowMade = [milliseconds](QQuickWindow& window) {
    window.installEventFilter(new StallingKey(std::chrono::milliseconds(milliseconds), &window));
  };
  return hooks;
}

}  // namespace

int main(int argc, char** argv) { return murmelvane::app::runApplication(argc, argv, testHooks()); }
#else
int main(int argc, char** argv) { return murmelvane::app::runApplication(argc, argv); }
#endif
