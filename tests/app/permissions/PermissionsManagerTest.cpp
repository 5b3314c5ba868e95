// label: integration
// shares: notification-service
// The permissions as the desktop answers them: the microphone and the computer's audio from the
// sound server (a server that is down refuses; a refused start of the computer's audio reads as
// refused until the next check, which can only say "granted" or "not determined"), notifications
// from the notification service on the session bus (none: refused), the legacy keys removed at
// creation, and the how-to when the desktop's settings cannot be started.
#include "app/permissions/PermissionsManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/support/DBusMock.h"
#include "app/support/QtTestLoop.h"
#include "platform/Preferences.h"
#include "support/FakeCaptureBackend.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using testing::FakeCaptureBackend;

struct PermissionsFixture {
  PermissionsFixture() {
    testing::qtApplication();
    backend->setAvailable(true);
    backend->setDevices({FakeCaptureBackend::device("mic", 1, "Built-in Microphone", true)});
    backend->setSystemAudioSource("speakers.monitor");
  }

  // The desktop's answers over the fake sound server and the test session's bus; the settings
  // opened are recorded instead of started.
  PermissionsManager::Environment environment() {
    auto env = PermissionsManager::desktop(backend, QDBusConnection::sessionBus());
    env.tasks = tasks;
    env.preferences = &preferences;
    env.timers = &timers;
    env.openSettingsPanel = [this](const std::string& panel) {
      opened.push_back(panel);
      return settingsStart;
    };
    env.showAlert = [this](const std::string& title, const std::string& message) {
      alerts.push_back(title + ": " + message);
    };
    return env;
  }

  testing::TemporaryHome home;
  // The sound server's questions end before the home goes.
  platform::TaskRoot tasks;
  platform::Preferences preferences{"murmelvane.murmelvane", home.path() / "preferences"};
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  fakes::ManualPanelTimers timers;
  std::vector<std::string> opened;
  std::vector<std::string> alerts;
  bool settingsStart = true;
};

bool settled(const PermissionsManager& manager) {
  return manager.microphone() != PermissionStatus::notDetermined || manager.systemAudio() != PermissionStatus::notDetermined;
}

TEST(PermissionsManagerTest, TheSoundServerGrantsTheMicrophoneAndTheComputersAudio) {
  PermissionsFixture fixture;
  fixture.preferences.set(PermissionsManager::legacyDeniedKey, true);
  fixture.preferences.set(PermissionsManager::legacyGrantedKey, false);
  PermissionsManager manager(fixture.environment());
  // Whatever the legacy keys held, creation removes them.
  EXPECT_FALSE(fixture.preferences.contains(PermissionsManager::legacyDeniedKey));
  EXPECT_FALSE(fixture.preferences.contains(PermissionsManager::legacyGrantedKey));
  ASSERT_TRUE(testing::runUntil([&] {
    return manager.microphone() == PermissionStatus::granted && manager.systemAudio() == PermissionStatus::granted;
  }));
  EXPECT_EQ(manager.microphoneStatusName(), "granted");
}

TEST(PermissionsManagerTest, ADamagedPreferencesFileIsLeftAsItIs) {
  PermissionsFixture fixture;
  const auto file = fixture.preferences.filePath();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "{\"systemAudioPermissionDenied\": tru";
  platform::Preferences damaged{"murmelvane.murmelvane", fixture.home.path() / "preferences"};
  auto env = fixture.environment();
  env.preferences = &damaged;
  PermissionsManager manager(env);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{\"systemAudioPermissionDenied\": tru");
  manager.updateSystemAudioStatus(true);
  EXPECT_EQ(manager.systemAudio(), PermissionStatus::granted);
}

TEST(PermissionsManagerTest, AServerThatIsDownRefusesTheMicrophone) {
  PermissionsFixture fixture;
  fixture.backend->setAvailable(false);
  PermissionsManager manager(fixture.environment());
  ASSERT_TRUE(testing::runUntil([&] { return manager.microphone() == PermissionStatus::denied; }));
  // A check never says the computer's audio is refused.
  testing::runUntil([&] { return false; }, 300);
  EXPECT_EQ(manager.systemAudio(), PermissionStatus::notDetermined);

  // A server with no microphone refuses it as well; a request only checks again.
  fixture.backend->setAvailable(true);
  fixture.backend->setDevices({});
  manager.requestMicrophonePermission();
  testing::runUntil([&] { return false; }, 300);
  EXPECT_EQ(manager.microphone(), PermissionStatus::denied);
  fixture.backend->setDevices({FakeCaptureBackend::device("usb", 2, "USB Microphone")});
  manager.requestMicrophonePermission();
  ASSERT_TRUE(testing::runUntil([&] { return manager.microphone() == PermissionStatus::granted; }));
  EXPECT_TRUE(fixture.opened.empty()) << "checking opens no settings";
}

TEST(PermissionsManagerTest, ARefusedStartReadsAsRefusedUntilTheNextCheck) {
  PermissionsFixture fixture;
  fixture.backend->setSystemAudioSource(std::nullopt);
  PermissionsManager manager(fixture.environment());
  ASSERT_TRUE(testing::runUntil([&] { return settled(manager); }));

  fixture.preferences.set(PermissionsManager::legacyGrantedKey, true);
  manager.updateSystemAudioStatus(false);
  EXPECT_EQ(manager.systemAudio(), PermissionStatus::denied);
  EXPECT_FALSE(fixture.preferences.contains(PermissionsManager::legacyGrantedKey));

  manager.refreshAll();
  ASSERT_TRUE(testing::runUntil([&] { return manager.systemAudio() == PermissionStatus::notDetermined; }));

  // The recorder found it working: granted, and the next check keeps it when the output is there.
  manager.updateSystemAudioStatus(true);
  EXPECT_EQ(manager.systemAudio(), PermissionStatus::granted);
  fixture.backend->setSystemAudioSource("speakers.monitor");
  manager.refreshAll();
  testing::runUntil([&] { return false; }, 300);
  EXPECT_EQ(manager.systemAudio(), PermissionStatus::granted);
}

TEST(PermissionsManagerTest, ASystemAudioRequestOpensTheSoundSettingsOnlyWhenRefused) {
  PermissionsFixture fixture;
  PermissionsManager manager(fixture.environment());
  ASSERT_TRUE(testing::runUntil([&] { return settled(manager); }));
  manager.requestSystemAudioPermission();
  ASSERT_TRUE(testing::runUntil([&] { return manager.systemAudio() == PermissionStatus::granted; }));
  testing::runUntil([&] { return false; }, 200);
  EXPECT_TRUE(fixture.opened.empty());

  fixture.backend->setSystemAudioSource(std::nullopt);
  manager.requestSystemAudioPermission();
  ASSERT_TRUE(testing::runUntil([&] { return manager.systemAudio() == PermissionStatus::denied; }));
  EXPECT_EQ(fixture.opened, std::vector<std::string>{"sound"});
}

TEST(PermissionsManagerTest, NotificationsNeedANotificationService) {
  PermissionsFixture fixture;
  MURMELVANE_NEEDS_SESSION_SERVICE(QDBusConnection::sessionBus().isConnected(), "the session bus");
  {
    PermissionsManager manager(fixture.environment());
    ASSERT_TRUE(testing::runUntil([&] { return manager.notifications() == PermissionStatus::denied; }))
        << "no notification service on the bus";
  }
  testing::DBusMockServer daemon("notification_daemon", "org.freedesktop.Notifications");
  ASSERT_TRUE(daemon.start());
  PermissionsManager manager(fixture.environment());
  ASSERT_TRUE(testing::runUntil([&] { return manager.notifications() == PermissionStatus::granted; }));
  EXPECT_EQ(manager.notificationStatusName(), "granted");

  daemon.stop();
  manager.requestNotificationPermission();
  ASSERT_TRUE(testing::runUntil([&] { return manager.notifications() == PermissionStatus::denied; }));
}

TEST(PermissionsManagerTest, SettingsThatCannotBeStartedGiveTheHowTo) {
  PermissionsFixture fixture;
  PermissionsManager manager(fixture.environment());
  manager.openNotificationSettings();
  EXPECT_EQ(fixture.opened, std::vector<std::string>{"notifications"});
  EXPECT_TRUE(fixture.alerts.empty());

  fixture.settingsStart = false;
  manager.openMicrophoneSettings();
  manager.openAccessibilitySettings();
  EXPECT_EQ(fixture.opened, (std::vector<std::string>{"notifications", "sound", "universal-access"}));
  ASSERT_EQ(fixture.alerts.size(), 2u);
  EXPECT_EQ(fixture.alerts[0], "Open Settings: " + PermissionsManager::howTo("sound"));
  EXPECT_EQ(fixture.alerts[1], "Open Settings: " + PermissionsManager::howTo("universal-access"));
  EXPECT_EQ(fixture.alerts[1].find("System Settings"), std::string::npos);
}

TEST(PermissionsManagerTest, StatusNames) {
  EXPECT_STREQ(permissionStatusName(PermissionStatus::granted), "granted");
  EXPECT_STREQ(permissionStatusName(PermissionStatus::denied), "denied");
  EXPECT_STREQ(permissionStatusName(PermissionStatus::notDetermined), "notDetermined");
  EXPECT_STREQ(permissionStatusName(PermissionStatus::restricted), "restricted");
  using Status = MicrophonePermissionPort::Status;
  EXPECT_EQ(PermissionsManager::microphoneStatus(Status::authorized), PermissionStatus::granted);
  EXPECT_EQ(PermissionsManager::microphoneStatus(Status::denied), PermissionStatus::denied);
  EXPECT_EQ(PermissionsManager::microphoneStatus(Status::restricted), PermissionStatus::restricted);
  EXPECT_EQ(PermissionsManager::microphoneStatus(Status::notDetermined), PermissionStatus::notDetermined);
}

}  // namespace
}  // namespace murmelvane::app
