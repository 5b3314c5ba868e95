// The Notify call of the desktop's notification service.
#include "app/notifications/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "platform/Log.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

namespace {

const platform::Log& log() {
  static const platform::Log instance("Notifications", "Notifications");
  return instance;
}

QString qt(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

DesktopNotification::Reply DesktopNotification::send(const Request& request) {
  QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "Notify");
  call << QString(applicationName) << uint(request.replacesId) << QString() << qt(request.title)
       << qt(request.body) << request.actions << request.hints << qint32(-1);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMilliseconds);
  Reply result;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    result.error =
        reply.errorMessage().isEmpty() ? reply.errorName().toStdString() : reply.errorMessage().toStdString();
    return result;
  }
  result.id = reply.arguments().first().toUInt();
  return result;
}

void DesktopNotification::post(Request request) {
  static platform::SerialQueue queue("murmelvane.notifications");
  queue.async([request = std::move(request)] {
    const Reply reply = send(request);
    if (!reply.id) log().error("Notification \"" + request.title + "\" failed: " + reply.error);
  });
}

}  // namespace murmelvane::app
