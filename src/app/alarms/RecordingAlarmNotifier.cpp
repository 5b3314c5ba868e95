// The desktop notification service client for recording alarms.
#include "app/alarms/RecordingAlarmNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

#include "app/notifications/DesktopNotification.h"
#include "platform/Log.h"

namespace murmelvane::app {

namespace {

const platform::Log& log() {
  static const platform::Log instance("RecordingAlarm", "RecordingAlarm");
  return instance;
}

}  // namespace

RecordingAlarmNotifier::RecordingAlarmNotifier(QObject* parent) : QObject(parent) {
  // Only the service itself may tell us of clicks: QtDBus matches the signals on its owner.
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(serviceName, objectPath, interfaceName, "ActionInvoked", this,
              SLOT(actionInvoked(uint, QString)));
  bus.connect(serviceName, objectPath, interfaceName, "NotificationClosed", this,
              SLOT(notificationClosed(uint, uint)));
}

RecordingAlarmNotifier::~RecordingAlarmNotifier() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.disconnect(serviceName, objectPath, interfaceName, "ActionInvoked", this,
                 SLOT(actionInvoked(uint, QString)));
  bus.disconnect(serviceName, objectPath, interfaceName, "NotificationClosed", this,
                 SLOT(notificationClosed(uint, uint)));
}

std::optional<uint> RecordingAlarmNotifier::idFor(const std::string& identifier) const {
  std::lock_guard lock(idsLock_);
  const auto it = ids_.find(identifier);
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

void RecordingAlarmNotifier::post(const RecordingAlarmNotification& notification, Completion completion) {
  queue_.async([this, notification, completion = std::move(completion)] {
    QVariantMap hints;
    // Critical urgency is what passes the desktop's "do not disturb"; a warning stays silent.
    hints["urgency"] = QVariant::fromValue<uchar>(notification.critical ? 2 : 1);
    if (notification.critical) {
      hints["sound-name"] = QString("dialog-warning");
    } else {
      hints["suppress-sound"] = true;
    }
    hints["category"] = QString("device.error");
    DesktopNotification::Request request;
    request.title = notification.title;
    request.body = notification.body;
    request.replacesId = idFor(notification.identifier).value_or(0u);
    request.actions = QStringList{"default", "Show details"};
    request.hints = hints;
    const DesktopNotification::Reply reply = DesktopNotification::send(request);
    if (!reply.id) {
      log().error("Alarm notification failed: " + reply.error);
      if (completion) completion(false, reply.error);
      return;
    }
    const uint id = *reply.id;
    {
      std::lock_guard lock(idsLock_);
      ids_[notification.identifier] = id;
    }
    if (completion) completion(true, "");
  });
}

void RecordingAlarmNotifier::withdraw(const std::string& identifier) {
  queue_.async([this, identifier] {
    std::optional<uint> id;
    {
      std::lock_guard lock(idsLock_);
      const auto it = ids_.find(identifier);
      if (it == ids_.end()) return;
      id = it->second;
      ids_.erase(it);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "CloseNotification");
    call << *id;
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMilliseconds);
    if (reply.type() == QDBusMessage::ErrorMessage)
      log().warning("Could not withdraw " + identifier + ": " + reply.errorMessage().toStdString());
  });
}

void RecordingAlarmNotifier::checkNotificationSettings(
    std::function<void(std::optional<std::string>)> completion) {
  queue_.async([completion = std::move(completion)] {
    Settings settings;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    bool available = false;
    if (bus != nullptr) {
      const QDBusReply<bool> registered = bus->isServiceRegistered(serviceName);
      available = registered.isValid() && registered.value();
      if (!available) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames");
        const QDBusReply<QStringList> names =
            QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMilliseconds);
        available = names.isValid() && names.value().contains(serviceName);
      }
    }
    // Without a notification service nothing can be shown: the desktop's "not allowed".
    if (!available) settings.authorization = Settings::Authorization::notDetermined;
    if (completion) completion(problemText(settings));
  });
}

std::optional<std::string> RecordingAlarmNotifier::problemText(const Settings& settings) {
  switch (settings.authorization) {
    case Settings::Authorization::notDetermined:
      return "Murmelvane has not been allowed to send notifications.";
    case Settings::Authorization::denied:
      return "Notifications are turned off for Murmelvane in the system settings.";
    case Settings::Authorization::authorized:
      break;
  }
  if (settings.alertsDisabled) return "Murmelvane's notifications are set not to show alerts.";
  if (settings.timeSensitiveDisabled)
    return "Time Sensitive notifications are off for Murmelvane, so a Focus mode can hide alarms.";
  return std::nullopt;
}

void RecordingAlarmNotifier::waitForPendingCalls() {
  queue_.sync([] {});
}

void RecordingAlarmNotifier::actionInvoked(uint id, const QString&) {
  bool ours = false;
  {
    std::lock_guard lock(idsLock_);
    for (const auto& [identifier, shown] : ids_) {
      if (shown == id) ours = true;
    }
  }
  // Every notification this notifier posts is of the alarm category; others are not its business.
  if (ours && onOpenAlarm) onOpenAlarm();
}

void RecordingAlarmNotifier::notificationClosed(uint id, uint) {
  // A closed notification cannot be replaced any more; the next one of its alarm starts afresh.
  std::lock_guard lock(idsLock_);
  std::erase_if(ids_, [id](const auto& entry) { return entry.second == id; });
}

}  // namespace murmelvane::app
