// label: integration
// shares: notification-service
// The permissions as the desktop answers them: the microphone and the computer's audio from the
// sound server (a server that is down refuses; a refused start of the computer's audio reads as
// refused until the next check, which can only say "granted" or "not determined"), notifications
// from the notification service on the session bus (none: refused), the legacy keys removed at
// creation, the how-to when the desktop's settings cannot be started, and only the latest question's
// answer published when answers come back out of order.
#include "app/permissions/PermissionsManager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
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

// Questions the test answers by hand, in the order it chooses; they are numbered in the order asked.
class HeldQuestions {
 public:
  // The bus's way: the answer is kept for the test to give.
  void ask(std::function<void(bool)> answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
    answered_.push_back(false);
    changed_.notify_all();
  }
  // The sound server's way, on a worker: waits for the test's answer.
  bool askAndWait() {
    auto given = std::make_shared<std::optional<bool>>();
    ask([this, given](bool allowed) {
      std::lock_guard lock(mutex_);
      *given = allowed;
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return given->has_value(); });
    return **given;
  }
  std::size_t asked() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }
  void answer(std::size_t question, bool allowed) {
    std::function<void(bool)> give;
    {
      std::lock_guard lock(mutex_);
      answered_.at(question) = true;
      give = answers_.at(question);
    }
    give(allowed);
  }
  // What is still unanswered is refused, so that no worker waits for ever.
  void answerTheRest() {
    for (std::size_t question = 0; question < asked(); ++question) {
      bool open = false;
      {
        std::lock_guard lock(mutex_);
        open = !answered_[question];
      }
      if (open) answer(question, false);
    }
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::function<void(bool)>> answers_;  // guarded by mutex_
  std::vector<bool> answered_;                       // guarded by mutex_
};

TEST(PermissionsManagerTest, AnOlderAnswerArrivingAfterANewerOneIsDropped) {
  enum class Kind { microphone, systemAudio, accessibility, notifications };
  struct Case {
    const char* name;
    Kind kind;
    // What the creation's question is overtaken by; whether that asks a second question.
    std::function<void(PermissionsManager&)> overtake;
    bool asksAgain;
    PermissionStatus granted;  // what the newer answer (allowed) publishes
  };
  const Case cases[] = {
      {"a microphone check", Kind::microphone, [](PermissionsManager& m) { m.checkMicrophonePermission(); }, true,
       PermissionStatus::granted},
      {"a microphone request", Kind::microphone, [](PermissionsManager& m) { m.requestMicrophonePermission(); }, true,
       PermissionStatus::granted},
      {"a check of the computer's audio", Kind::systemAudio,
       [](PermissionsManager& m) { m.checkSystemAudioPermission(); }, true, PermissionStatus::granted},
      {"a request of the computer's audio", Kind::systemAudio,
       [](PermissionsManager& m) { m.requestSystemAudioPermission(); }, true, PermissionStatus::granted},
      {"the recorder's finding", Kind::systemAudio, [](PermissionsManager& m) { m.updateSystemAudioStatus(true); },
       false, PermissionStatus::granted},
      {"an accessibility check", Kind::accessibility,
       [](PermissionsManager& m) { m.checkAccessibilityPermission(); }, true, PermissionStatus::granted},
      {"a notifications check", Kind::notifications,
       [](PermissionsManager& m) { m.checkNotificationPermission(); }, true, PermissionStatus::granted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PermissionsFixture fixture;
    auto held = std::make_shared<HeldQuestions>();
    auto env = fixture.environment();
    env.microphone = [] { return MicrophonePermissionPort::Status::authorized; };
    env.systemAudio = [] { return true; };
    env.accessibility = [](std::function<void(bool)> answer) { answer(true); };
    env.notifications = [](std::function<void(bool)> answer) { answer(true); };
    std::function<PermissionStatus(const PermissionsManager&)> status;
    switch (c.kind) {
      case Kind::microphone:
        env.microphone = [held] {
          return held->askAndWait() ? MicrophonePermissionPort::Status::authorized
                                    : MicrophonePermissionPort::Status::denied;
        };
        status = [](const PermissionsManager& m) { return m.microphone(); };
        break;
      case Kind::systemAudio:
        env.systemAudio = [held] { return held->askAndWait(); };
        status = [](const PermissionsManager& m) { return m.systemAudio(); };
        break;
      case Kind::accessibility:
        env.accessibility = [held](std::function<void(bool)> answer) { held->ask(std::move(answer)); };
        status = [](const PermissionsManager& m) { return m.accessibility(); };
        break;
      case Kind::notifications:
        env.notifications = [held](std::function<void(bool)> answer) { held->ask(std::move(answer)); };
        status = [](const PermissionsManager& m) { return m.notifications(); };
        break;
    }
    PermissionsManager manager(env);
    // No worker is left waiting, whatever the checks below find.
    struct Release {
      HeldQuestions& held;
      ~Release() { held.answerTheRest(); }
    } release{*held};
    ASSERT_TRUE(testing::runUntil([&] { return held->asked() == 1; }));
    c.overtake(manager);
    if (c.asksAgain) {
      ASSERT_TRUE(testing::runUntil([&] { return held->asked() == 2; }));
      held->answer(1, true);
    }
    ASSERT_TRUE(testing::runUntil([&] { return status(manager) == c.granted; }));

    // The creation's question is answered last, refused: the newer answer stands.
    held->answer(0, false);
    ASSERT_TRUE(fixture.tasks.joinUntil(std::chrono::steady_clock::now() + testing::patience(std::chrono::seconds(20)),
                                        [] { QCoreApplication::processEvents(); }));
    testing::processPosted();
    EXPECT_STREQ(permissionStatusName(status(manager)), permissionStatusName(c.granted));
  }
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
