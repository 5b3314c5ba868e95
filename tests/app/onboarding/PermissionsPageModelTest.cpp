// label: integration
// The Permissions page over the real permissions manager, the sound server a fake one and the
// buses' answers given by the test: each status's pill and button, the hint lines that only a
// missing permission shows, what each button does in each state (the accessibility button only
// ever opens the settings), and a refused computer's audio that a refresh turns back to "Not Set".
#include "app/onboarding/PermissionsPageModel.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <memory>
#include <string>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/support/QtTestLoop.h"
#include "platform/Preferences.h"
#include "support/FakeCaptureBackend.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using testing::FakeCaptureBackend;

struct PageFixture {
  PageFixture() {
    testing::qtApplication();
    backend->setAvailable(true);
    backend->setDevices({FakeCaptureBackend::device("mic", 1, "Built-in Microphone", true)});
    backend->setSystemAudioSource("speakers.monitor");
  }

  // The sound server is the fake one; the accessibility bus and the notification service answer
  // what the test says; the settings opened are recorded instead of started.
  PermissionsManager::Environment environment() {
    auto env = PermissionsManager::desktop(backend, QDBusConnection::sessionBus());
    env.tasks = tasks;
    env.accessibility = [this](std::function<void(bool)> answer) { answer(accessibilityEnabled); };
    env.notifications = [this](std::function<void(bool)> answer) { answer(notificationService); };
    env.preferences = &preferences;
    env.timers = &timers;
    env.openSettingsPanel = [this](const std::string& panel) {
      opened.push_back(panel);
      return true;
    };
    env.showAlert = [](const std::string&, const std::string&) {};
    return env;
  }

  QVariant role(PermissionsPageModel& page, const char* row, const char* name) {
    return page.rows()->value(QString::fromLatin1(row), name);
  }

  testing::TemporaryHome home;
  // The sound server's questions end before the home goes.
  platform::TaskRoot tasks;
  platform::Preferences preferences{"murmelvane.murmelvane", home.path() / "preferences"};
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  fakes::ManualPanelTimers timers;
  std::vector<std::string> opened;
  bool accessibilityEnabled = true;
  bool notificationService = true;
};

TEST(PermissionsPageModelTest, PillsButtonsAndTheirLabelsFollowEachStatus) {
  struct Case {
    const char* row;
    PermissionStatus status;
    const char* pill;
    const char* tone;
    const char* action;
  };
  const Case cases[] = {
      {"accessibility", PermissionStatus::denied, "Denied", "problem", "Settings"},
      {"accessibility", PermissionStatus::notDetermined, "Not Set", "attention", "Settings"},
      {"microphone", PermissionStatus::notDetermined, "Not Set", "attention", "Enable"},
      {"microphone", PermissionStatus::denied, "Denied", "problem", "Settings"},
      {"microphone", PermissionStatus::restricted, "Restricted", "problem", "Settings"},
      {"systemAudio", PermissionStatus::notDetermined, "Not Set", "attention", "Enable"},
      {"systemAudio", PermissionStatus::denied, "Denied", "problem", "Enable"},
      {"systemAudio", PermissionStatus::restricted, "Restricted", "problem", "Settings"},
      {"notifications", PermissionStatus::notDetermined, "Not Set", "attention", "Enable"},
      {"notifications", PermissionStatus::denied, "Denied", "problem", "Settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + permissionStatusName(c.status));
    EXPECT_STREQ(PermissionPill::of(c.status).label, c.pill);
    EXPECT_STREQ(PermissionPill::of(c.status).tone, c.tone);
    EXPECT_STREQ(PermissionsPageModel::actionLabel(QString::fromLatin1(c.row), c.status), c.action);
  }
  EXPECT_STREQ(PermissionPill::of(PermissionStatus::granted).label, "Granted");
  EXPECT_STREQ(PermissionPill::of(PermissionStatus::granted).tone, "granted");
}

TEST(PermissionsPageModelTest, EverythingGrantedShowsGreenPillsWithoutButtonsOrHints) {
  PageFixture fixture;
  PermissionsManager manager(fixture.environment());
  PermissionsPageModel page(manager);
  ASSERT_TRUE(testing::runUntil([&] {
    return manager.microphone() == PermissionStatus::granted && manager.systemAudio() == PermissionStatus::granted &&
           manager.accessibility() == PermissionStatus::granted && manager.notifications() == PermissionStatus::granted;
  }));
  ASSERT_EQ(page.rows()->count(), 4);
  const char* order[] = {"accessibility", "microphone", "systemAudio", "notifications"};
  for (int index = 0; index < 4; ++index) {
    EXPECT_EQ(page.rows()->rows()[static_cast<std::size_t>(index)].key, order[index]);
    EXPECT_EQ(fixture.role(page, order[index], "pillLabel").toString(), "Granted") << order[index];
    EXPECT_FALSE(fixture.role(page, order[index], "showsAction").toBool()) << order[index];
  }
  EXPECT_FALSE(page.showsAccessibilityHint());
  EXPECT_FALSE(page.showsSystemAudioHint());
}

TEST(PermissionsPageModelTest, MissingPermissionsShowTheirHintsAndButtons) {
  PageFixture fixture;
  fixture.accessibilityEnabled = false;
  fixture.notificationService = false;
  fixture.backend->setSystemAudioSource(std::nullopt);
  PermissionsManager manager(fixture.environment());
  PermissionsPageModel page(manager);
  ASSERT_TRUE(testing::runUntil([&] { return manager.microphone() == PermissionStatus::granted; }));
  testing::runUntil([] { return false; }, 100);
  EXPECT_TRUE(page.showsAccessibilityHint());
  EXPECT_TRUE(page.showsSystemAudioHint());
  EXPECT_EQ(fixture.role(page, "accessibility", "pillLabel").toString(), "Denied");
  EXPECT_EQ(fixture.role(page, "accessibility", "actionLabel").toString(), "Settings");
  EXPECT_EQ(fixture.role(page, "systemAudio", "pillLabel").toString(), "Not Set");
  EXPECT_EQ(fixture.role(page, "systemAudio", "actionLabel").toString(), "Enable");
  EXPECT_TRUE(fixture.role(page, "systemAudio", "showsAction").toBool());
  EXPECT_EQ(fixture.role(page, "notifications", "pillLabel").toString(), "Denied");
  EXPECT_EQ(fixture.role(page, "notifications", "actionLabel").toString(), "Settings");
  // The hints name what a Linux desktop offers, never another system's settings.
  for (const QString& hint : {page.accessibilityHint(), page.systemAudioHint()}) {
    EXPECT_FALSE(hint.contains("System Settings")) << hint.toStdString();
    EXPECT_FALSE(hint.contains("Mac")) << hint.toStdString();
  }

  // The accessibility bus switched on: the next check hides its hint.
  fixture.accessibilityEnabled = true;
  page.refresh();
  ASSERT_TRUE(testing::runUntil([&] { return !page.showsAccessibilityHint(); }));
  EXPECT_FALSE(fixture.role(page, "accessibility", "showsAction").toBool());
}

TEST(PermissionsPageModelTest, EachButtonActsOnTheStatusItShows) {
  PageFixture fixture;
  fixture.notificationService = false;
  PermissionsManager manager(fixture.environment());
  PermissionsPageModel page(manager);
  ASSERT_TRUE(testing::runUntil([&] { return manager.systemAudio() == PermissionStatus::granted; }));
  testing::runUntil([] { return false; }, 100);
  fixture.opened.clear();

  // Accessibility only ever opens its settings, even while enabled.
  page.act("accessibility");
  EXPECT_EQ(fixture.opened, std::vector<std::string>{PermissionsManager::accessibilityPanel});
  EXPECT_TRUE(fixture.timers.pendingDelays().empty()) << "no request with its re-checks";

  // Refused notifications open their settings.
  fixture.opened.clear();
  page.act("notifications");
  EXPECT_EQ(fixture.opened, std::vector<std::string>{PermissionsManager::notificationsPanel});

  // A refused computer's audio asks again; the sound server allows it now, so nothing opens.
  manager.updateSystemAudioStatus(false);
  EXPECT_EQ(fixture.role(page, "systemAudio", "pillLabel").toString(), "Denied");
  EXPECT_EQ(fixture.role(page, "systemAudio", "actionLabel").toString(), "Enable");
  fixture.opened.clear();
  page.act("systemAudio");
  ASSERT_TRUE(testing::runUntil([&] { return manager.systemAudio() == PermissionStatus::granted; }));
  EXPECT_TRUE(fixture.opened.empty());
  EXPECT_FALSE(fixture.role(page, "systemAudio", "showsAction").toBool());

  // Asked again while the server still refuses: the sound settings open.
  fixture.backend->setSystemAudioSource(std::nullopt);
  manager.updateSystemAudioStatus(false);
  page.act("systemAudio");
  ASSERT_TRUE(testing::runUntil([&] { return !fixture.opened.empty(); }));
  EXPECT_EQ(fixture.opened, std::vector<std::string>{PermissionsManager::soundPanel});
}

TEST(PermissionsPageModelTest, ARefusedComputersAudioReadsNotSetAfterARefresh) {
  PageFixture fixture;
  fixture.backend->setSystemAudioSource(std::nullopt);
  PermissionsManager manager(fixture.environment());
  PermissionsPageModel page(manager);
  testing::runUntil([] { return false; }, 100);
  // The recorder found the computer's audio refused.
  manager.updateSystemAudioStatus(false);
  EXPECT_EQ(fixture.role(page, "systemAudio", "pillLabel").toString(), "Denied");
  EXPECT_TRUE(page.showsSystemAudioHint());

  page.pageShown();
  ASSERT_TRUE(testing::runUntil([&] { return manager.systemAudio() == PermissionStatus::notDetermined; }));
  EXPECT_EQ(fixture.role(page, "systemAudio", "pillLabel").toString(), "Not Set");
  EXPECT_EQ(fixture.role(page, "systemAudio", "tone").toString(), "attention");
  EXPECT_EQ(fixture.role(page, "systemAudio", "actionLabel").toString(), "Enable");
}

TEST(PermissionsPageModelTest, ARefusedMicrophoneOpensTheSoundSettings) {
  PageFixture fixture;
  fixture.backend->setAvailable(false);
  PermissionsManager manager(fixture.environment());
  PermissionsPageModel page(manager);
  ASSERT_TRUE(testing::runUntil([&] { return manager.microphone() == PermissionStatus::denied; }));
  EXPECT_EQ(fixture.role(page, "microphone", "pillLabel").toString(), "Denied");
  EXPECT_EQ(fixture.role(page, "microphone", "actionLabel").toString(), "Settings");
  fixture.opened.clear();
  page.act("microphone");
  EXPECT_EQ(fixture.opened, std::vector<std::string>{PermissionsManager::soundPanel});
}

}  // namespace
}  // namespace murmelvane::app
