// Alarm notifications against a notification server on the test session bus (python-dbusmock's
// notification daemon): what is sent, replacing and closing by identifier, clicks, a refused
// notification, and the check whether a service is there at all; and what an alarm asks of any
// notifier.
// label: integration
// shares: notification-service
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <optional>

#include "app/alarms/RecordingAlarmNotifier.h"
#include "app/notifications/FreedesktopNotifier.h"
#include "app/support/DBusMock.h"
#include "app/support/FakeDesktopNotifier.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using murmelvane::testing::spinUntil;

QDBusMessage mockCall(const QString& method, const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(FreedesktopNotifier::serviceName,
                                                     FreedesktopNotifier::objectPath,
                                                     "org.freedesktop.DBus.Mock", method);
  call.setArguments(arguments);
  return QDBusConnection::sessionBus().call(call);
}

QVariantMap hintsOf(const QVariantList& notify) {
  return qdbus_cast<QVariantMap>(notify.at(6));
}

class RecordingAlarmNotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { murmelvane::testing::ensureCoreApplication(); }

  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(QDBusConnection::sessionBus().isConnected(), "the session bus");
  }

  void startServer() { ASSERT_TRUE(server_.start()) << "the notification server did not start"; }
  QList<QVariantList> callsOf(const QString& method) const {
    return server_.methodCalls(FreedesktopNotifier::objectPath, method);
  }

  murmelvane::testing::DBusMockServer server_{"notification_daemon", FreedesktopNotifier::serviceName};
};

ActiveRecordingAlarm alarm(RecordingAlarmCode code, RecordingAlarmSeverity severity, std::string detail) {
  return {code, severity, std::move(detail), {}, {}, RecordingAlarmOrigin::capture, false};
}

TEST_F(RecordingAlarmNotifierTest, PostsReplacesAndClosesByIdentifier) {
  startServer();
  FreedesktopNotifier desktop;
  RecordingAlarmNotifier notifier(desktop);
  std::atomic<int> delivered = 0;
  auto count = [&](bool ok, const std::string&) { delivered += ok ? 1 : 0; };

  notifier.post(
      RecordingAlarmNotification::forAlarm(
          alarm(RecordingAlarmCode::microphoneFallback, RecordingAlarmSeverity::warning, "Using Built-in")),
      count);
  notifier.post(
      RecordingAlarmNotification::forAlarm(
          alarm(RecordingAlarmCode::microphoneFallback, RecordingAlarmSeverity::critical, "Still Built-in")),
      count);
  notifier.post(RecordingAlarmNotification::forAlarm(alarm(RecordingAlarmCode::microphoneStalled,
                                                           RecordingAlarmSeverity::critical, "No audio")),
                count);
  notifier.waitForPendingCalls();
  EXPECT_EQ(delivered, 3);

  const auto notifies = callsOf("Notify");
  ASSERT_EQ(notifies.size(), 3);
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
  EXPECT_EQ(notifies[0].at(0).toString(), "Murmelvane");
  EXPECT_EQ(notifies[0].at(1).toUInt(), 0u);
  EXPECT_EQ(notifies[0].at(3).toString(), "Recording with the built-in microphone");
  EXPECT_EQ(notifies[0].at(4).toString(), "Using Built-in");
  EXPECT_EQ(hintsOf(notifies[0]).value("urgency").toInt(), 1);
  EXPECT_TRUE(hintsOf(notifies[0]).value("suppress-sound").toBool());
  // The escalation replaces the warning's notification; another code gets its own.
  const uint firstId = 1;
  EXPECT_EQ(notifies[1].at(1).toUInt(), firstId);
  EXPECT_EQ(notifies[1].at(3).toString(), "Recording problem: Recording with the built-in microphone");
  EXPECT_EQ(hintsOf(notifies[1]).value("urgency").toInt(), 2);
  EXPECT_FALSE(hintsOf(notifies[1]).contains("suppress-sound"));
  EXPECT_EQ(notifies[2].at(1).toUInt(), 0u);

  notifier.withdraw(RecordingAlarmNotification::identifierFor(RecordingAlarmCode::microphoneFallback));
  notifier.withdraw(
      RecordingAlarmNotification::identifierFor(RecordingAlarmCode::diskProblem));  // never shown
  notifier.waitForPendingCalls();
  const auto closes = callsOf("CloseNotification");
  ASSERT_EQ(closes.size(), 1);
  EXPECT_EQ(closes[0].at(0).toUInt(), firstId);
}

TEST_F(RecordingAlarmNotifierTest, AClickOnAnAlarmOrTestNotificationOpensTheDetails) {
  startServer();
  FreedesktopNotifier desktop;
  RecordingAlarmNotifier notifier(desktop);
  int opened = 0;
  notifier.onOpenAlarm = [&] { ++opened; };
  notifier.post(RecordingAlarmNotification::test(), nullptr);
  notifier.waitForPendingCalls();
  const uint ours = 1;
  const uint other = 77;  // another program's notification, or ours of another kind
  mockCall("EmitSignal", {FreedesktopNotifier::interfaceName, "ActionInvoked", "us",
                          QVariantList{QVariant::fromValue(other), QString("default")}});
  mockCall("EmitSignal", {FreedesktopNotifier::interfaceName, "ActionInvoked", "us",
                          QVariantList{QVariant::fromValue(ours), QString("default")}});
  EXPECT_TRUE(spinUntil([&] { return opened > 0; }));
  spinUntil([] { return false; }, 200);
  EXPECT_EQ(opened, 1);
}

TEST_F(RecordingAlarmNotifierTest, ARefusedNotificationIsReportedAsNotDelivered) {
  startServer();
  mockCall("AddMethod",
           {FreedesktopNotifier::interfaceName, "Notify", "susssasa{sv}i", "u",
            "raise dbus.exceptions.DBusException('restarting', name='org.freedesktop.DBus.Error.Failed')"});
  FreedesktopNotifier desktop;
  RecordingAlarmNotifier notifier(desktop);
  std::optional<bool> delivered;
  std::string error;
  notifier.post(RecordingAlarmNotification::test(), [&](bool ok, const std::string& why) {
    delivered = ok;
    error = why;
  });
  notifier.waitForPendingCalls();
  EXPECT_EQ(delivered, false);
  EXPECT_NE(error.find("restarting"), std::string::npos);
}

TEST_F(RecordingAlarmNotifierTest, SettingsCheckAsksWhetherAServiceIsThere) {
  FreedesktopNotifier desktop;
  RecordingAlarmNotifier notifier(desktop);
  std::optional<std::optional<std::string>> answer;
  notifier.checkNotificationSettings([&](std::optional<std::string> problem) { answer = problem; });
  notifier.waitForPendingCalls();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer,
            "No notification service is running in this desktop session, so Murmelvane cannot show notifications.");

  startServer();
  answer.reset();
  notifier.checkNotificationSettings([&](std::optional<std::string> problem) { answer = problem; });
  notifier.waitForPendingCalls();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
}

TEST(RecordingAlarmNotifierTexts, AnAlarmIsTaggedByItsCodeAndOnlyACriticalOneSounds) {
  testing::FakeDesktopNotifier desktop;
  RecordingAlarmNotifier notifier(desktop);
  int opened = 0;
  notifier.onOpenAlarm = [&] { ++opened; };
  std::vector<bool> delivered;
  const auto record = [&](bool ok, const std::string&) { delivered.push_back(ok); };
  notifier.post(RecordingAlarmNotification::forAlarm(alarm(RecordingAlarmCode::microphoneFallback,
                                                           RecordingAlarmSeverity::warning, "Using Built-in")),
                record);
  notifier.post(RecordingAlarmNotification::forAlarm(
                    alarm(RecordingAlarmCode::microphoneStalled, RecordingAlarmSeverity::critical, "No audio")),
                record);
  const auto posted = desktop.posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].tag, RecordingAlarmNotification::identifierFor(RecordingAlarmCode::microphoneFallback));
  EXPECT_EQ(posted[0].urgency, DesktopNotifier::Urgency::normal);
  EXPECT_TRUE(posted[0].silent);
  EXPECT_EQ(posted[1].urgency, DesktopNotifier::Urgency::critical);
  EXPECT_FALSE(posted[1].silent);
  EXPECT_EQ(posted[1].soundName, "dialog-warning");
  EXPECT_EQ(posted[1].actionLabel, "Show details");
  EXPECT_TRUE(desktop.click(posted[1].tag));
  EXPECT_EQ(opened, 1);

  notifier.withdraw(posted[0].tag);
  EXPECT_EQ(desktop.withdrawn(), std::vector<std::string>{posted[0].tag});
  desktop.setAvailable(false);
  notifier.post(RecordingAlarmNotification::test(), record);
  EXPECT_EQ(delivered, (std::vector<bool>{true, true, false}));
}

TEST(RecordingAlarmNotifierTexts, ProblemTableAndNotificationContent) {
  using Settings = RecordingAlarmNotifier::Settings;
  using Authorization = Settings::Authorization;
  EXPECT_EQ(RecordingAlarmNotifier::problemText({Authorization::authorized, true, true}),
            "Murmelvane's notifications are set not to show alerts.");
  EXPECT_EQ(RecordingAlarmNotifier::problemText({Authorization::denied, false, false}),
            "Notifications are turned off for Murmelvane in the system settings.");
  EXPECT_EQ(RecordingAlarmNotifier::problemText({Authorization::authorized, false, true}),
            "Time Sensitive notifications are off for Murmelvane, so a Focus mode can hide alarms.");
  EXPECT_EQ(RecordingAlarmNotifier::problemText({Authorization::notDetermined, false, false}),
            "Murmelvane has not been allowed to send notifications.");
  // No service at all is said as such, before any setting.
  EXPECT_EQ(RecordingAlarmNotifier::problemText({Authorization::denied, true, true, false}),
            "No notification service is running in this desktop session, so Murmelvane cannot show notifications.");
  EXPECT_FALSE(RecordingAlarmNotifier::problemText({}));

  const auto stalled = RecordingAlarmNotification::forAlarm(
      alarm(RecordingAlarmCode::microphoneStalled, RecordingAlarmSeverity::critical, "No audio"));
  EXPECT_EQ(stalled,
            (RecordingAlarmNotification{"recording-alarm.microphoneStalled",
                                        "Recording problem: Your microphone stopped", "No audio", true}));
}

}  // namespace
}  // namespace murmelvane::app
