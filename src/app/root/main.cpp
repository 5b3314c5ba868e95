// Entry point of the desktop application.
#include "app/root/Application.h"

#ifdef MURMELVANE_TEST_SWITCHES
#include <QQuickWindow>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Test builds only (the code is not compiled into a build without tests, so no input can reach it
// there): MURMELVANE_TEST_SLOW_SETTINGS_FRAMES=<milliseconds> blocks every frame of the settings
// window for that long and asks for the next one at once, so that the window saturates and its
// responsiveness probe has something to report.
murmelvane::app::LaunchHooks testHooks() {
  murmelvane::app::LaunchHooks hooks;
  const char* slow = std::getenv("MURMELVANE_TEST_SLOW_SETTINGS_FRAMES");
  if (slow == nullptr) return hooks;
  const long milliseconds = std::strtol(slow, nullptr, 10);
  if (milliseconds <= 0 || milliseconds > 1000) return hooks;
  hooks.settingsWindowMade = [milliseconds](QQuickWindow& window) {
    QObject::connect(
        &window, &QQuickWindow::beforeRendering, &window,
        [milliseconds] { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); },
        Qt::DirectConnection);
    QQuickWindow* frames = &window;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [frames] { frames->update(); },
                     Qt::QueuedConnection);
  };
  return hooks;
}

}  // namespace

int main(int argc, char** argv) { return murmelvane::app::runApplication(argc, argv, testHooks()); }
#else
int main(int argc, char** argv) { return murmelvane::app::runApplication(argc, argv); }
#endif
