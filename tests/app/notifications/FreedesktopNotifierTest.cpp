// label: integration
// shares: notification-service
// The desktop notifier against python-dbusmock's notification server on the test session bus, and
// without any notification server: plain messages are new each time, a tag replaces and withdraws
// its notification, and a click reaches the notification's own action.
#include "app/notifications/FreedesktopNotifier.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include <optional>

#include "app/support/DBusMock.h"
#include "platform/Log.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

class FreedesktopNotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureCoreApplication(); }
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(QDBusConnection::sessionBus().isConnected(), "the session bus");
  }
  QList<QVariantList> callsOf(const QString& method) const {
    return server_.methodCalls(FreedesktopNotifier::objectPath, method);
  }
  testing::DBusMockServer server_{"notification_daemon", FreedesktopNotifier::serviceName};
};

TEST_F(FreedesktopNotifierTest, EachMessageIsNewAndShownAtOnce) {
  ASSERT_TRUE(server_.start());
  FreedesktopNotifier notifier;
  notifier.post(DesktopNotifier::message("Recovering Recordings", "Queued 2 recent saved audio file(s) for recovery."));
  notifier.post(DesktopNotifier::message("Folder Move Failed", "Recording stayed in its original folder: denied"));
  notifier.waitForPendingCalls();
  const auto calls = callsOf("Notify");
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].at(0).toString(), "Murmelvane");
  EXPECT_EQ(calls[0].at(1).toUInt(), 0u);  // never replaces an earlier one
  EXPECT_EQ(calls[0].at(3).toString(), "Recovering Recordings");
  EXPECT_EQ(calls[0].at(4).toString(), "Queued 2 recent saved audio file(s) for recovery.");
  EXPECT_TRUE(calls[0].at(5).toStringList().isEmpty());  // nothing to click
  EXPECT_EQ(calls[1].at(1).toUInt(), 0u);
  EXPECT_EQ(calls[1].at(3).toString(), "Folder Move Failed");
}

// What the desktop shows and keeps in its history carries no secret the process holds, whichever
// text brought it.
TEST_F(FreedesktopNotifierTest, NoKnownSecretReachesTheDesktop) {
  ASSERT_TRUE(server_.start());
  const std::string key = "AIzaNotifiedKey-0123456789abcdef";
  platform::Log::registerSecret(key);
  FreedesktopNotifier notifier;
  notifier.post(DesktopNotifier::message("Key " + key, "The service said: your " + key + " is fine"));
  notifier.waitForPendingCalls();
  const auto calls = callsOf("Notify");
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].at(3).toString(), "Key [redacted]");
  EXPECT_EQ(calls[0].at(4).toString(), "The service said: your [redacted] is fine");
  platform::Log::forgetSecretsForTesting();
}

TEST_F(FreedesktopNotifierTest, ATagReplacesAndWithdrawsItsNotificationAndAClickReachesItsAction) {
  ASSERT_TRUE(server_.start());
  FreedesktopNotifier notifier;
  int clicked = 0;
  DesktopNotifier::Notification first = DesktopNotifier::message("Low disk", "2 GB left");
  first.tag = "disk";
  first.actionLabel = "Show details";
  first.onActivated = [&] { ++clicked; };
  DesktopNotifier::Notification second = first;
  second.body = "1 GB left";
  std::vector<bool> shown;
  notifier.post(first, [&](bool ok, const std::string&) { shown.push_back(ok); });
  notifier.post(second, [&](bool ok, const std::string&) { shown.push_back(ok); });
  notifier.waitForPendingCalls();
  EXPECT_EQ(shown, (std::vector<bool>{true, true}));
  const auto notifies = callsOf("Notify");
  ASSERT_EQ(notifies.size(), 2);
  const uint id = 1;
  EXPECT_EQ(notifies[1].at(1).toUInt(), id);
  EXPECT_EQ(notifies[1].at(5).toStringList(), (QStringList{"default", "Show details"}));

  QDBusMessage signal = QDBusMessage::createMethodCall(FreedesktopNotifier::serviceName, FreedesktopNotifier::objectPath,
                                                       "org.freedesktop.DBus.Mock", "EmitSignal");
  signal.setArguments({FreedesktopNotifier::interfaceName, "ActionInvoked", "us",
                       QVariantList{QVariant::fromValue(id), QString("default")}});
  QDBusConnection::sessionBus().call(signal);
  EXPECT_TRUE(testing::spinUntil([&] { return clicked > 0; }));

  notifier.withdraw("disk");
  notifier.withdraw("never-shown");
  notifier.waitForPendingCalls();
  const auto closes = callsOf("CloseNotification");
  ASSERT_EQ(closes.size(), 1);
  EXPECT_EQ(closes[0].at(0).toUInt(), id);
}

TEST_F(FreedesktopNotifierTest, WithoutAServiceNothingIsShownAndNothingFails) {
  ASSERT_FALSE(testing::sessionServiceRunning(FreedesktopNotifier::serviceName));
  FreedesktopNotifier notifier;
  std::optional<bool> shown;
  notifier.post(DesktopNotifier::message("Recovering Recordings", "Queued 1 recent saved audio file(s) for recovery."),
                [&](bool ok, const std::string&) { shown = ok; });
  notifier.waitForPendingCalls();  // returns: the failed call is answered, not waited on forever
  EXPECT_EQ(shown, false);
}

}  // namespace
}  // namespace murmelvane::app
