// The desktop notification service's client.
#include "app/notifications/FreedesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

#include "platform/Log.h"

namespace murmelvane::app {

namespace {

const platform::Log& notifierLog() {
  static const platform::Log instance("Notifications", "Notifications");
  return instance;
}

uchar urgencyByte(DesktopNotifier::Urgency urgency) {
  switch (urgency) {
    case DesktopNotifier::Urgency::low: return 0;
    case DesktopNotifier::Urgency::normal: return 1;
    case DesktopNotifier::Urgency::critical: return 2;
  }
  return 1;
}

QString errorText(const QDBusMessage& reply) {
  return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(QObject* parent) : QObject(parent) {
  // Only the service itself may tell us of clicks: QtDBus matches the signals on its owner.
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(serviceName, objectPath, interfaceName, "ActionInvoked", this,
              SLOT(actionInvoked(uint, QString)));
  bus.connect(serviceName, objectPath, interfaceName, "NotificationClosed", this,
              SLOT(notificationClosed(uint, uint)));
}

FreedesktopNotifier::~FreedesktopNotifier() {
  waitForPendingCalls();
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.disconnect(serviceName, objectPath, interfaceName, "ActionInvoked", this,
                 SLOT(actionInvoked(uint, QString)));
  bus.disconnect(serviceName, objectPath, interfaceName, "NotificationClosed", this,
                 SLOT(notificationClosed(uint, uint)));
}

void FreedesktopNotifier::post(Notification notification, Posted posted) {
  queue_.async([this, notification = std::move(notification), posted = std::move(posted)] {
    // The service's id of the notification this one replaces; 0 makes it a new one.
    uint replaces = 0;
    if (!notification.tag.empty()) {
      std::lock_guard lock(lock_);
      for (const auto& [id, shown] : shown_) {
        if (shown.tag == notification.tag) replaces = id;
      }
    }
    QVariantMap hints;
    hints["urgency"] = QVariant::fromValue<uchar>(urgencyByte(notification.urgency));
    if (notification.silent) {
      hints["suppress-sound"] = true;
    } else if (notification.soundName) {
      hints["sound-name"] = QString::fromStdString(*notification.soundName);
    }
    if (notification.category) hints["category"] = QString::fromStdString(*notification.category);
    QStringList actions;
    if (notification.actionLabel) actions = {"default", QString::fromStdString(*notification.actionLabel)};

    // The texts leave the process here, to the desktop and its history: no secret the process holds
    // goes with them, whichever message carried it.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "Notify");
    call << QString(applicationName) << replaces << QString()
         << QString::fromStdString(platform::Log::redactKnownSecrets(notification.title))
         << QString::fromStdString(platform::Log::redactKnownSecrets(notification.body)) << actions << hints
         << qint32(-1);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      const std::string error = errorText(reply).toStdString();
      notifierLog().warning("Notification \"" + notification.title + "\" not shown: " + error);
      if (posted) posted(false, error);
      return;
    }
    const uint id = reply.arguments().first().toUInt();
    if (!notification.tag.empty() || notification.onActivated) {
      std::lock_guard lock(lock_);
      if (replaces != 0 && replaces != id) shown_.erase(replaces);
      shown_[id] = Shown{notification.tag, notification.onActivated};
    }
    if (posted) posted(true, "");
  });
}

void FreedesktopNotifier::withdraw(const std::string& tag) {
  queue_.async([this, tag] {
    std::optional<uint> id;
    {
      std::lock_guard lock(lock_);
      for (auto it = shown_.begin(); it != shown_.end(); ++it) {
        if (it->second.tag == tag) {
          id = it->first;
          shown_.erase(it);
          break;
        }
      }
    }
    if (!id) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "CloseNotification");
    call << *id;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMilliseconds);
    if (reply.type() == QDBusMessage::ErrorMessage)
      notifierLog().warning("Could not withdraw " + tag + ": " + errorText(reply).toStdString());
  });
}

void FreedesktopNotifier::checkAvailable(std::function<void(bool available)> answer) {
  queue_.async([answer = std::move(answer)] {
    bool available = false;
    if (QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface()) {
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
    if (answer) answer(available);
  });
}

void FreedesktopNotifier::waitForPendingCalls() {
  queue_.sync([] {});
}

void FreedesktopNotifier::actionInvoked(uint id, const QString&) {
  std::function<void()> onActivated;
  {
    std::lock_guard lock(lock_);
    const auto it = shown_.find(id);
    if (it != shown_.end()) onActivated = it->second.onActivated;
  }
  // Notifications of other programs, and ours without an action, are not our business.
  if (onActivated) onActivated();
}

void FreedesktopNotifier::notificationClosed(uint id, uint) {
  // A closed notification cannot be replaced any more; the next one of its tag starts afresh.
  std::lock_guard lock(lock_);
  shown_.erase(id);
}

}  // namespace murmelvane::app
