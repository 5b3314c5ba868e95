// User notifications over the desktop's notification service.
#include "app/notifications/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "app/alarms/RecordingAlarmNotifier.h"
#include "app/pipeline/CoordinatorLog.h"

namespace murmelvane::app {

DesktopNotifications::~DesktopNotifications() {
  waitForPendingCalls();
}

void DesktopNotifications::post(const std::string& title, const std::string& body) {
  queue_.async([title, body] {
    // The service names the notification; 0 in place of an earlier id makes every one new.
    QDBusMessage call = QDBusMessage::createMethodCall(RecordingAlarmNotifier::serviceName,
                                                       RecordingAlarmNotifier::objectPath,
                                                       RecordingAlarmNotifier::interfaceName, "Notify");
    QVariantMap hints;
    hints["urgency"] = QVariant::fromValue<uchar>(1);
    call << QString(RecordingAlarmNotifier::applicationName) << 0u << QString()
         << QString::fromStdString(title) << QString::fromStdString(body) << QStringList() << hints
         << qint32(-1);
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage)
      coordinatorLog().warning("Notification not shown: " + reply.errorMessage().toStdString());
  });
}

void DesktopNotifications::waitForPendingCalls() {
  queue_.sync([] {});
}

}  // namespace murmelvane::app
