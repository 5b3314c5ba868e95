// Notifications over the desktop's notification service (org.freedesktop.Notifications on the
// session bus): the Notify and CloseNotification calls, the service's ids behind the tags, and the
// clicks it reports. Where no service runs, nothing is shown and the completion says why.
//
// Threading: create and destroy on the main thread (clicks arrive there through Qt's event loop);
// the DesktopNotifier calls may come from any thread.
#pragma once

#include <QObject>

#include <map>
#include <mutex>

#include "app/notifications/DesktopNotifier.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

class FreedesktopNotifier : public QObject, public DesktopNotifier {
  Q_OBJECT

 public:
  static constexpr const char* serviceName = "org.freedesktop.Notifications";
  static constexpr const char* objectPath = "/org/freedesktop/Notifications";
  static constexpr const char* interfaceName = "org.freedesktop.Notifications";
  static constexpr const char* applicationName = "Murmelvane";
  static constexpr int callTimeoutMilliseconds = 5000;

  explicit FreedesktopNotifier(QObject* parent = nullptr);
  ~FreedesktopNotifier() override;

  void post(Notification notification, Posted posted = {}) override;
  void withdraw(const std::string& tag) override;
  void checkAvailable(std::function<void(bool available)> answer) override;
  void waitForPendingCalls() override;

 private slots:
  void actionInvoked(uint id, const QString& actionKey);
  void notificationClosed(uint id, uint reason);

 private:
  struct Shown {
    std::string tag;
    std::function<void()> onActivated;
  };

  std::mutex lock_;
  std::map<uint, Shown> shown_;  // the service's id of each notification still shown
  platform::SerialQueue queue_{"murmelvane.notifications"};
};

}  // namespace murmelvane::app
