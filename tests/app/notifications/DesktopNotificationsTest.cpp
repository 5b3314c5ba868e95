// label: integration
// shares: notification-service
// The coordinator's user notifications against python-dbusmock's notification server on the test
// session bus, and without any notification server.
#include "app/notifications/DesktopNotifications.h"

#include <gtest/gtest.h>

#include "app/alarms/RecordingAlarmNotifier.h"
#include "app/support/DBusMock.h"

namespace murmelvane::app {
namespace {

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureCoreApplication(); }
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  }
  testing::DBusMockServer server_{"notification_daemon", RecordingAlarmNotifier::serviceName};
};

TEST_F(DesktopNotificationsTest, EachNotificationIsNewAndShownAtOnce) {
  ASSERT_TRUE(server_.start());
  DesktopNotifications notifications;
  notifications.post("Recovering Recordings", "Queued 2 recent saved audio file(s) for recovery.");
  notifications.post("Folder Move Failed", "Recording stayed in its original folder: denied");
  notifications.waitForPendingCalls();
  const auto calls = server_.methodCalls(RecordingAlarmNotifier::objectPath, "Notify");
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].at(0).toString(), "Murmelvane");
  EXPECT_EQ(calls[0].at(1).toUInt(), 0u);  // never replaces an earlier one
  EXPECT_EQ(calls[0].at(3).toString(), "Recovering Recordings");
  EXPECT_EQ(calls[0].at(4).toString(), "Queued 2 recent saved audio file(s) for recovery.");
  EXPECT_EQ(calls[1].at(1).toUInt(), 0u);
  EXPECT_EQ(calls[1].at(3).toString(), "Folder Move Failed");
}

TEST_F(DesktopNotificationsTest, WithoutAServiceNothingIsShownAndNothingFails) {
  ASSERT_FALSE(testing::sessionServiceRunning(RecordingAlarmNotifier::serviceName));
  DesktopNotifications notifications;
  notifications.post("Recovering Recordings", "Queued 1 recent saved audio file(s) for recovery.");
  notifications.waitForPendingCalls();  // returns: the failed call is answered, not waited on forever
}

}  // namespace
}  // namespace murmelvane::app
