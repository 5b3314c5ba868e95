// The coordinator's user notifications over the desktop's notification service
// (org.freedesktop.Notifications on the session bus): each one new, shown at once with the
// desktop's default sound. Where no notification service runs, nothing is shown and nothing fails.
//
// Threading: post() may be called from any thread and returns at once; the calls to the service
// run on the object's own queue, one at a time.
#pragma once

#include <string>

#include "platform/SerialQueue.h"

namespace murmelvane::app {

class DesktopNotifications {
 public:
  static constexpr int callTimeoutMilliseconds = 5000;

  DesktopNotifications() = default;
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  void post(const std::string& title, const std::string& body);
  // Waits until every notification submitted so far has been answered (tests and shutdown).
  void waitForPendingCalls();

 private:
  platform::SerialQueue queue_{"murmelvane.user-notifications"};
};

}  // namespace murmelvane::app
