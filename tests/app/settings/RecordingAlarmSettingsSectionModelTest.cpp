// label: ui
// The recording alarms section over the real alarm engine, hook and centre, with the desktop's
// notification service standing in (it answers the settings check as told): the status before
// and after the check, with and without a problem; the hook's switch and command stored at once;
// a test with the hook on but a blank command, which the centre reports as having no command; and
// that a change announces only the properties it moved.
#include "app/settings/RecordingAlarmSettingsSectionModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <string>

#include "app/alarms/RecordingAlarm.h"
#include "app/alarms/RecordingAlarmCenter.h"
#include "app/alarms/RecordingAlarmHook.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/kit/PanelFakes.h"
#include "app/state/PreferencesModel.h"
#include "app/support/QtTestLoop.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

// The desktop's notification service: posts succeed; the settings check gives `problem`.
class AnsweringAlarmNotifications : public RecordingAlarmNotifications {
 public:
  void post(const RecordingAlarmNotification&, Completion completion) override {
    if (completion) completion(true, "");
  }
  void withdraw(const std::string&) override {}
  void checkSettings(std::function<void(std::optional<std::string>)> completion) override { completion(problem); }
  std::optional<std::string> problem;
};

class AlarmSectionFixture : public ::testing::Test {
 protected:
  AlarmSectionFixture() {
    murmelvane::testing::qtApplication();
    platform::MainThread::pump();
  }
  void settle() {
    engine_.waitUntilIdle();
    murmelvane::testing::processPosted();
  }

  platform::TempDir folder_;
  platform::FakeClock clock_;
  platform::Preferences preferences_{"murmelvane.alarm-section-test", folder_.path() / "preferences"};
  PreferencesModel preferencesModel_{preferences_};
  RecordingAlarmHook hook_{preferences_};
  AnsweringAlarmNotifications notifications_;
  AppDiagnosticsLogger diagnostics_{folder_.path() / "logs", AppDiagnosticsLogger::defaultMaxFileBytes};
  RecordingAlarm engine_{{clock_, notifications_, hook_, diagnostics_, std::chrono::hours(1)}};
  fakes::ManualPanelTimers timers_;
  fakes::FakeScreens screens_ = fakes::FakeScreens::single({0, 0, 1920, 1080});
  RecordingAlarmCenter center_{engine_, &timers_, &screens_};
};

TEST_F(AlarmSectionFixture, TheStatusFollowsTheNotificationCheck) {
  RecordingAlarmSettingsSectionModel section(preferencesModel_, &engine_, &center_);
  EXPECT_FALSE(section.checkedNotifications());
  EXPECT_EQ(section.statusTitle(), "Recording alarms");
  EXPECT_EQ(section.statusExplanation(), RecordingAlarmSettingsSectionModel::defaultExplanation);
  EXPECT_FALSE(section.hasNotificationProblem());

  notifications_.problem = "No notification service is running on this desktop.";
  section.shown();
  ASSERT_TRUE(murmelvane::testing::runUntil([&] { return section.checkedNotifications(); }));
  EXPECT_EQ(section.statusTitle(), "Notifications cannot carry alarms");
  EXPECT_EQ(section.statusExplanation(), "No notification service is running on this desktop.");
  EXPECT_TRUE(section.hasNotificationProblem());
  settle();
  EXPECT_EQ(center_.notificationProblem(), "No notification service is running on this desktop.")
      << "the engine keeps the answer too";

  // Shown again: the earlier answer stays until the new one arrives.
  notifications_.problem.reset();
  section.shown();
  ASSERT_TRUE(murmelvane::testing::runUntil([&] { return !section.hasNotificationProblem(); }));
  EXPECT_EQ(section.statusTitle(), "Recording alarms are on");
  EXPECT_EQ(section.statusExplanation(), RecordingAlarmSettingsSectionModel::defaultExplanation);
}

// A change announces only the properties whose values it changed, the problem's signal once for
// whether there is one and its explanation; a change that moves no value announces nothing.
TEST_F(AlarmSectionFixture, AChangeAnnouncesOnlyWhatItChanged) {
  RecordingAlarmSettingsSectionModel section(preferencesModel_, &engine_, &center_);
  testing::NotifySpy spy(section, RecordingAlarmSettingsSectionModel::staticMetaObject);
  const auto check = [&] {
    section.shown();
    settle();
  };
  const std::string noService = "No notification service is running on this desktop.";

  // In order, each from where the one before left the section.
  const testing::AnnouncedStep cases[] = {
      {"the first check, fine", check, {"checkedNotificationsChanged", "statusTitleChanged"}},
      {"the same answer again", check, {}},
      {"a problem found",
       [&] {
         notifications_.problem = noService;
         check();
       },
       {"notificationProblemChanged", "statusTitleChanged"}},
      {"another problem",
       [&] {
         notifications_.problem = "Notifications are switched off.";
         check();
       },
       {"notificationProblemChanged"}},
      {"the hook switched on", [&] { section.setHookEnabled(true); }, {"hookEnabledChanged"}},
      {"the hook switched on again", [&] { section.setHookEnabled(true); }, {}},
      {"a command", [&] { section.setHookCommand("~/bin/alarm.sh"); }, {"hookCommandChanged"}},
      {"a key of another section written", [&] { preferences_.set(std::string("anonymous_telemetry_enabled"), true); },
       {}},
  };
  for (const auto& step : cases)
    EXPECT_EQ(spy.duringAndPosted(step.change), step.announced) << step.what;
}

TEST_F(AlarmSectionFixture, TheHookIsStoredAtOnceAndABlankCommandCountsAsNone) {
  RecordingAlarmSettingsSectionModel section(preferencesModel_, &engine_, &center_);
  EXPECT_FALSE(section.hookEnabled());
  EXPECT_EQ(section.hookCommand(), "");
  QSignalSpy commandChanged(&section, &RecordingAlarmSettingsSectionModel::hookCommandChanged);
  QSignalSpy enabledChanged(&section, &RecordingAlarmSettingsSectionModel::hookEnabledChanged);
  section.setHookCommand("~/bin/alarm.sh \"$@\"");
  section.setHookEnabled(true);
  murmelvane::testing::processPosted();
  EXPECT_EQ(preferences_.stringValue("recording_alarm_hook_command"), "~/bin/alarm.sh \"$@\"");
  EXPECT_EQ(preferences_.boolValue("recording_alarm_hook_enabled"), true);
  EXPECT_EQ(commandChanged.count(), 1);
  EXPECT_EQ(enabledChanged.count(), 1);
  section.setHookEnabled(false);
  EXPECT_EQ(preferences_.stringValue("recording_alarm_hook_command"), "~/bin/alarm.sh \"$@\"")
      << "switching off keeps the command";

  section.setHookEnabled(true);
  section.setHookCommand(" \n\t ");
  section.runTest();
  settle();
  EXPECT_EQ(center_.testMessage(), RecordingAlarmCenter::noCommandTestMessage);
  EXPECT_EQ(center_.testMessage(), "Notification and this panel are working. No alarm command is configured.");
}

}  // namespace
}  // namespace murmelvane::app
