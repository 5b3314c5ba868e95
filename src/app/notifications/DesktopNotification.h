// One notification through the desktop's notification service (org.freedesktop.Notifications on
// the session bus): the Notify call itself, shared by the alarms and the processing notices.
#pragma once

#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <string>

namespace murmelvane::app {

struct DesktopNotification {
  static constexpr const char* serviceName = "org.freedesktop.Notifications";
  static constexpr const char* objectPath = "/org/freedesktop/Notifications";
  static constexpr const char* interfaceName = "org.freedesktop.Notifications";
  static constexpr const char* applicationName = "Murmelvane";
  static constexpr int callTimeoutMilliseconds = 5000;

  struct Request {
    std::string title;
    std::string body;
    unsigned replacesId = 0;  // the service's id of a notification this one replaces
    QStringList actions;
    QVariantMap hints;
  };
  struct Reply {
    std::optional<unsigned> id;  // the service's id; none when the call failed
    std::string error;
  };

  // Blocks on the session bus for at most callTimeoutMilliseconds: call it off the GUI thread.
  static Reply send(const Request& request);
  // Sends on a queue of its own, one call at a time, so the caller never waits; a failure is logged.
  static void post(Request request);
};

}  // namespace murmelvane::app
