// label: integration
// program: permissions-a11y
// Accessibility as the desktop's accessibility bus launcher answers it (org.a11y.Status.IsEnabled
// on a session bus of the test's own): granted while enabled, refused while not; a request while
// it is off opens the accessibility settings and checks again after 1, 3 and 5 s, so switching it
// on meanwhile shows at the next check. Without an accessibility bus, it is refused.
#include "app/permissions/PermissionsManager.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <chrono>
#include <string>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/support/QtTestLoop.h"
#include "support/AccessibleDesktop.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;

// What a person does in the desktop's settings: switches the accessibility bus on or off.
bool switchAccessibility(QDBusConnection& bus, bool enabled) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                     "Set");
  call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
       << QVariant::fromValue(QDBusVariant(enabled));
  return bus.call(call).type() == QDBusMessage::ReplyMessage;
}

TEST(PermissionsAccessibilityTest, FollowsTheAccessibilityBusSwitch) {
  testing::qtApplication();
  // The desktop points this process at its own bus and display; they are put back afterwards.
  testing::ScopedEnvironment display("DISPLAY", std::getenv("DISPLAY") ? std::optional<std::string>(std::getenv("DISPLAY")) : std::nullopt);
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  testing::ScopedEnvironment sessionBus("DBUS_SESSION_BUS_ADDRESS",
                                        session ? std::optional<std::string>(session) : std::nullopt);
  testing::AccessibleDesktop desktop;
  MURMELVANE_NEEDS_DESKTOP(desktop);
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(desktop.sessionBusAddress()), "a11y-permissions");
  ASSERT_TRUE(bus.isConnected());
  ASSERT_TRUE(switchAccessibility(bus, false));

  fakes::ManualPanelTimers timers;
  std::vector<std::string> opened;
  PermissionsManager::Environment env;
  env.accessibility = PermissionsManager::busAccessibility(bus);
  env.openSettingsPanel = [&](const std::string& panel) {
    opened.push_back(panel);
    return true;
  };
  env.timers = &timers;
  {
    PermissionsManager manager(env);
    ASSERT_TRUE(testing::runUntil([&] { return manager.accessibility() == PermissionStatus::denied; }));

    ASSERT_TRUE(switchAccessibility(bus, true));
    manager.checkAccessibilityPermission();
    ASSERT_TRUE(testing::runUntil([&] { return manager.accessibility() == PermissionStatus::granted; }));
    EXPECT_EQ(manager.accessibilityStatusName(), "granted");

    // Off again: a request opens the settings and leaves the status; switched on within 5 s, the
    // next re-check shows it.
    ASSERT_TRUE(switchAccessibility(bus, false));
    manager.checkAccessibilityPermission();
    ASSERT_TRUE(testing::runUntil([&] { return manager.accessibility() == PermissionStatus::denied; }));
    manager.requestAccessibilityPermission();
    ASSERT_TRUE(testing::runUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"universal-access"});
    EXPECT_EQ(manager.accessibility(), PermissionStatus::denied);
    EXPECT_EQ(timers.pendingDelays(), (std::vector<std::chrono::milliseconds>{1000ms, 3000ms, 5000ms}));
    timers.advance(1000ms);
    ASSERT_TRUE(switchAccessibility(bus, true));
    timers.advance(2000ms);
    ASSERT_TRUE(testing::runUntil([&] { return manager.accessibility() == PermissionStatus::granted; }));

    // A request while enabled publishes at once and opens nothing; the re-checks still run.
    manager.requestAccessibilityPermission();
    testing::runUntil([&] { return timers.pendingDelays().size() == 4; }, 5000);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(timers.pendingDelays().size(), 4u) << "the 5 s re-check of the first request and three new ones";
  }

  // No accessibility bus on the bus at all: refused.
  PermissionsManager::Environment none;
  none.accessibility = PermissionsManager::busAccessibility(QDBusConnection(QStringLiteral("not-connected")));
  none.timers = &timers;
  PermissionsManager manager(none);
  ASSERT_TRUE(testing::runUntil([&] { return manager.accessibility() == PermissionStatus::denied; }));
}

}  // namespace
}  // namespace murmelvane::app
