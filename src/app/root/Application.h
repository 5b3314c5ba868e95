// Application start-up: the Qt application object, the status item and orderly shutdown.
#pragma once

#include <functional>

class QQuickWindow;

namespace murmelvane::app {

// What the program's entry may add to the windows as they are made (test builds slow the settings
// window's frames down through it); nothing by default.
struct LaunchHooks {
  std::function<void(QQuickWindow&)> settingsWindowMade;
};

// Runs the application until Quit or SIGTERM/SIGINT/SIGHUP (a recording is saved first); returns the
// exit status.
int runApplication(int argc, char** argv, const LaunchHooks& hooks = {});

}  // namespace murmelvane::app
