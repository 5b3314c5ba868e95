// What only the application's side of the windows can do, and the windows exist after the engine:
// an update check the person asked for, the meeting detector's monitoring, and the screen-geometry
// diagnostic (the report onto the clipboard, then the notch strip).
#pragma once

#include <functional>

namespace murmelvane::app {

struct DesktopActions {
  std::function<void()> checkForUpdates;
  std::function<void()> startMeetingMonitoring;
  std::function<void()> stopMeetingMonitoring;
  std::function<void()> copyOverlayGeometry;

  // The same actions with each one unset doing nothing (tests without those windows).
  DesktopActions orNothing() const {
    DesktopActions actions = *this;
    for (auto* action : {&actions.checkForUpdates, &actions.startMeetingMonitoring, &actions.stopMeetingMonitoring,
                         &actions.copyOverlayGeometry}) {
      if (!*action) *action = [] {};
    }
    return actions;
  }
};

}  // namespace murmelvane::app
