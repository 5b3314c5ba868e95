// Alarm notifications over the desktop's notification service (org.freedesktop.Notifications on
// the session bus): an alarm's identifier maps to the id the service gave its notification, so a
// newer notification of the same alarm replaces the older one and a withdrawal closes it; a click
// on an alarm or test notification opens the alarm details. Also the check whether notifications
// can carry alarms at all.
//
// Threading: create and destroy on the main thread (the click arrives there through Qt's event
// loop). post(), withdraw() and checkNotificationSettings() may be called from any thread: they
// talk to the service on the notifier's own queue, one call at a time, so the caller never waits.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/alarms/RecordingAlarmNotification.h"
#include "app/notifications/DesktopNotification.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

class RecordingAlarmNotifier : public QObject, public RecordingAlarmNotifications {
  Q_OBJECT

 public:
  static constexpr const char* serviceName = DesktopNotification::serviceName;
  static constexpr const char* objectPath = DesktopNotification::objectPath;
  static constexpr const char* interfaceName = DesktopNotification::interfaceName;
  static constexpr const char* applicationName = DesktopNotification::applicationName;
  static constexpr int callTimeoutMilliseconds = DesktopNotification::callTimeoutMilliseconds;

  // The application's notification settings as the problem table reads them.
  struct Settings {
    enum class Authorization { notDetermined, denied, authorized };
    Authorization authorization = Authorization::authorized;
    bool alertsDisabled = false;
    bool timeSensitiveDisabled = false;
  };

  explicit RecordingAlarmNotifier(QObject* parent = nullptr);
  ~RecordingAlarmNotifier() override;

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

 private slots:
  void actionInvoked(uint id, const QString& actionKey);
  void notificationClosed(uint id, uint reason);

 private:
  std::optional<uint> idFor(const std::string& identifier) const;

  mutable std::mutex idsLock_;
  std::map<std::string, uint> ids_;  // identifier -> the service's id, while it is shown
  platform::SerialQueue queue_{"murmelvane.recording-alarm.notifications"};
};

}  // namespace murmelvane::app
