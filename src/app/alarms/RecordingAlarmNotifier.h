// Alarm notifications on the desktop: an alarm's identifier tags its notification, so a newer
// notification of the same alarm replaces the older one and a withdrawal closes it; a click on an
// alarm or test notification opens the alarm details. Also the check whether notifications can
// carry alarms at all.
//
// Threading: create and destroy on the main thread (the click arrives there). post(), withdraw()
// and checkNotificationSettings() may be called from any thread and return at once; the notifier
// talks to the service on its own queue, in the order of the calls.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "app/alarms/RecordingAlarmNotification.h"
#include "app/notifications/DesktopNotifier.h"

namespace murmelvane::app {

class RecordingAlarmNotifier : public QObject, public RecordingAlarmNotifications {
  Q_OBJECT

 public:
  // The application's notification settings as the problem table reads them.
  struct Settings {
    enum class Authorization { notDetermined, denied, authorized };
    Authorization authorization = Authorization::authorized;
    bool alertsDisabled = false;
    bool timeSensitiveDisabled = false;
    // Whether a notification service answers on the session bus; without one nothing is shown
    // whatever the rest says.
    bool serviceRunning = true;
  };

  explicit RecordingAlarmNotifier(DesktopNotifier& notifier, QObject* parent = nullptr);

  void post(const RecordingAlarmNotification& notification, Completion completion) override;
  void withdraw(const std::string& identifier) override;
  void checkSettings(std::function<void(std::optional<std::string>)> completion) override {
    checkNotificationSettings(std::move(completion));
  }

  // Called on the main thread when the user clicks an alarm or test notification.
  std::function<void()> onOpenAlarm;

  // Asks whether a notification service runs (or can be started) on the session bus and calls the
  // completion, on the notifier's queue, with the problem text or nullopt.
  void checkNotificationSettings(std::function<void(std::optional<std::string>)> completion);
  static std::optional<std::string> problemText(const Settings& settings);

  // Waits until every call submitted so far has been answered (for tests and shutdown).
  void waitForPendingCalls();

 private:
  DesktopNotifier& notifier_;
};

}  // namespace murmelvane::app
