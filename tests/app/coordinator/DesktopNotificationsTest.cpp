// label: integration
// shares: notification-service
// The coordinator's user notifications against python-dbusmock's notification server on the test
// session bus, and without any notification server.
#include "app/desktop/DesktopNotifications.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

#include "app/alarms/RecordingAlarmNotifier.h"

namespace murmelvane::app {
namespace {

bool serviceRunning() {
  auto* bus = QDBusConnection::sessionBus().interface();
  return bus != nullptr && bus->isServiceRegistered(RecordingAlarmNotifier::serviceName).value();
}

bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 10000) return false;
    QThread::msleep(20);
  }
  return true;
}

// The arguments of every Notify call the server received, oldest first.
QList<QVariantList> notifyCalls() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(RecordingAlarmNotifier::serviceName, RecordingAlarmNotifier::objectPath,
                                     "org.freedesktop.DBus.Mock", "GetMethodCalls");
  call << QString("Notify");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
  QList<QVariantList> calls;
  if (reply.type() != QDBusMessage::ReplyMessage) return calls;
  const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    qulonglong time = 0;
    QVariantList arguments;
    list.beginStructure();
    list >> time >> arguments;
    list.endStructure();
    calls << arguments;
  }
  list.endArray();
  return calls;
}

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "notifications-test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
  }
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  }
  void TearDown() override {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
    waitFor([] { return !serviceRunning(); });
  }

  pid_t server_ = -1;
};

TEST_F(DesktopNotificationsTest, EachNotificationIsNewAndShownAtOnce) {
  server_ = ::fork();
  if (server_ == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
    ::execl("/usr/bin/python3", "python3", "-m", "dbusmock", "--template", "notification_daemon",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(server_, 0);
  ASSERT_TRUE(waitFor(serviceRunning));
  DesktopNotifications notifications;
  notifications.post("Recovering Recordings", "Queued 2 recent saved audio file(s) for recovery.");
  notifications.post("Folder Move Failed", "Recording stayed in its original folder: denied");
  notifications.waitForPendingCalls();
  const auto calls = notifyCalls();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].at(0).toString(), "Murmelvane");
  EXPECT_EQ(calls[0].at(1).toUInt(), 0u);  // never replaces an earlier one
  EXPECT_EQ(calls[0].at(3).toString(), "Recovering Recordings");
  EXPECT_EQ(calls[0].at(4).toString(), "Queued 2 recent saved audio file(s) for recovery.");
  EXPECT_EQ(calls[1].at(1).toUInt(), 0u);
  EXPECT_EQ(calls[1].at(3).toString(), "Folder Move Failed");
}

TEST_F(DesktopNotificationsTest, WithoutAServiceNothingIsShownAndNothingFails) {
  ASSERT_FALSE(serviceRunning());
  DesktopNotifications notifications;
  notifications.post("Recovering Recordings", "Queued 1 recent saved audio file(s) for recovery.");
  notifications.waitForPendingCalls();
  SUCCEED();
}

}  // namespace
}  // namespace murmelvane::app
