// The meeting alert's window on a desktop of stand-ins, showing the real meeting alerts of the
// coordinator and answering the real detector: the timeout read from the preference, an alert
// that nobody answers (and one never seen, which never answers for the user), the order of an
// answer and the close, a replacing show, the close lines, the checks, retries, rebuild and
// recovery of a covered bar, and the bar's size and widths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/coordinator/MeetingAlerts.h"
#include "app/kit/PanelFakes.h"
#include "app/panels/MeetingAlertWindowManager.h"
#include "app/panels/MeetingDetector.h"
#include "app/support/QtTestLoop.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;

class MeetingAlertWindowManagerTest : public ::testing::Test {
 protected:
  MeetingAlertWindowManagerTest() {
    manager_.setAlerts(&alerts_);
    manager_.setPreferences(&preferences_);
  }

  MeetingAlertWindowManager::Options options() {
    testing::qtApplication();
    MeetingAlertWindowManager::Options made;
    made.makePanel = [this](MeetingAlertModel&) -> std::shared_ptr<OverlayPanel> {
      auto panel = std::make_shared<fakes::FakeContentPanel>();
      panel->content = QSizeF(760, 44);
      panel->refusesToShow = unseen_;
      panels_.push_back(panel);
      return panel;
    };
    made.timers = &timers_;
    made.screens = &screens_;
    made.log = [this](FloatingPanelKeeper::LogLevel, const std::string& line) { lines_.push_back(line); };
    return made;
  }
  MeetingDetector::Dependencies detection() {
    MeetingDetector::Dependencies made;
    made.preferences = &preferences_;
    made.clock = &clock_;
    made.timers = &timers_;
    made.probe = [](std::function<void(MeetingDetector::Probe)> answer) { answer({false, false}); };
    made.log = [](const std::string&) {};
    return made;
  }
  MeetingAlerts::Environment environment() {
    MeetingAlerts::Environment made;
    made.preferences = &preferences_;
    made.clock = &clock_;
    made.panel = &manager_;
    made.detector = &detector_;
    made.isRecordingIdle = [] { return true; };
    made.requestStartRecording = [this](const std::optional<CalendarEvent>&) {
      answers_.push_back(std::string("record, alert ") + (manager_.isVisible() ? "up" : "gone"));
    };
    made.openMeetingLink = [this](const std::string&, const std::string&, std::function<void(bool)> done) {
      answers_.push_back(std::string("join, alert ") + (manager_.isVisible() ? "up" : "gone"));
      done(true);
    };
    return made;
  }
  CalendarEvent meeting() const {
    CalendarEvent event;
    event.id = "weekly";
    event.title = "Weekly sync";
    event.startDate = clock_.now() + 60s;
    event.endDate = event.startDate + 1h;
    event.meetingLink = "https://meet.example/weekly";
    return event;
  }
  fakes::FakeContentPanel& panel() { return *panels_.back(); }
  std::vector<std::string> linesWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const auto& line : lines_)
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }

  platform::TempDir folder_;
  platform::Preferences preferences_{"murmelvane.meeting-alert-test", folder_.path() / "preferences"};
  platform::FakeClock clock_;
  fakes::ManualPanelTimers timers_;
  fakes::FakeScreens screens_ = fakes::FakeScreens::single({0, 0, 1512, 982});
  bool unseen_ = false;
  std::vector<std::shared_ptr<fakes::FakeContentPanel>> panels_;
  std::vector<std::string> lines_;
  std::vector<std::string> answers_;
  MeetingAlertWindowManager manager_{options()};
  MeetingDetector detector_{detection()};
  MeetingAlerts alerts_{environment()};
};

TEST(MeetingAlertTimeoutTest, TheStoredTimeoutIsClampedAndAnythingUnusableIsThirtySeconds) {
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<std::optional<double>, long>> cases{
      {std::nullopt, 30}, {0.0, 30}, {2.0, 5}, {1000.0, 300}, {-10.0, 30}, {infinity, 30}, {std::nan(""), 30},
      {42.0, 42}};
  for (const auto& [stored, seconds] : cases) {
    SCOPED_TRACE(stored ? std::to_string(*stored) : "absent");
    EXPECT_EQ(MeetingAlertWindowManager::autoDismissInterval(stored).count(), seconds);
  }
}

TEST_F(MeetingAlertWindowManagerTest, AnUnansweredCallAlertIsDeclinedForTheUserAfterItsTimeout) {
  detector_.setMeetingDetected(true);
  alerts_.showCallDetectedAlert();
  ASSERT_TRUE(manager_.isVisible());
  EXPECT_TRUE(panel().visible);
  EXPECT_FALSE(panel().configured->takesKeys);
  EXPECT_EQ(linesWith("Shown: call detected").size(), 1u);
  timers_.advance(29999ms);
  EXPECT_TRUE(manager_.isVisible());
  timers_.advance(1ms);
  EXPECT_FALSE(manager_.isVisible());
  EXPECT_FALSE(panel().visible);
  EXPECT_FALSE(detector_.isMeetingDetected());  // the ignore action ran: declined
  const auto dismissed = linesWith("Auto-dismissing");
  const auto closed = linesWith("Closed after");
  ASSERT_EQ(dismissed.size(), 1u);
  EXPECT_EQ(dismissed[0], "[MeetingAlert] Auto-dismissing after 30s with no answer");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], "[MeetingAlert] Closed after 30s: no answer before the timeout");
}

TEST_F(MeetingAlertWindowManagerTest, AnAlertNeverSeenNeverAnswersForTheUser) {
  preferences_.set(MeetingAlertWindowManager::timeoutKey, 10.0);
  unseen_ = true;
  detector_.setMeetingDetected(true);
  alerts_.showCallDetectedAlert();
  EXPECT_EQ(linesWith("Ordered front but not presentable, retrying").size(), 1u);
  timers_.advance(120s);
  EXPECT_TRUE(manager_.isVisible());
  EXPECT_TRUE(detector_.isMeetingDetected());
  EXPECT_TRUE(linesWith("Auto-dismissing").empty());
  EXPECT_EQ(manager_.autoDismissRemaining(), std::chrono::milliseconds(10000));
  // The desktop finally shows it: the watchdog brings it up, and its full time starts then.
  panel().refusesToShow = false;
  timers_.advance(2000ms);
  ASSERT_TRUE(panel().visible);
  timers_.advance(9000ms);
  EXPECT_TRUE(manager_.isVisible());
  timers_.advance(1000ms);
  EXPECT_FALSE(manager_.isVisible());
  EXPECT_FALSE(detector_.isMeetingDetected());
}

TEST_F(MeetingAlertWindowManagerTest, JoinClosesTheAlertFirstWhileOtherAnswersRunBeforeItCloses) {
  alerts_.showMeetingStartingAlert(meeting());
  MeetingAlertModel& model = manager_.model();
  EXPECT_EQ(model.kind(), "calendar");
  EXPECT_TRUE(model.showsSnooze());
  EXPECT_FALSE(model.showsRecordButton());
  model.join();
  EXPECT_EQ(answers_, std::vector<std::string>{"join, alert gone"});
  EXPECT_EQ(linesWith("Closed after 0s: dismissed").size(), 1u);
  model.join();  // one answer per alert
  EXPECT_EQ(answers_.size(), 1u);

  detector_.setMeetingDetected(true);
  alerts_.showCallDetectedAlert();
  EXPECT_EQ(model.kind(), "call");
  EXPECT_FALSE(model.showsSnooze());
  EXPECT_TRUE(model.showsRecordButton());
  model.record();
  EXPECT_EQ(answers_, (std::vector<std::string>{"join, alert gone", "record, alert up"}));
  EXPECT_FALSE(manager_.isVisible());
  EXPECT_FALSE(detector_.isMeetingDetected());
}

TEST_F(MeetingAlertWindowManagerTest, ASecondShowReplacesTheAlertAndRestartsItsTime) {
  detector_.setMeetingDetected(true);
  alerts_.showCallDetectedAlert();
  timers_.advance(20s);
  alerts_.showCallDetectedAlert();
  EXPECT_EQ(panels_.size(), 1u);  // the window is reused
  timers_.advance(29s);
  EXPECT_TRUE(manager_.isVisible());
  timers_.advance(1s);
  EXPECT_FALSE(manager_.isVisible());
  EXPECT_EQ(linesWith("Auto-dismissing").size(), 1u);
}

TEST_F(MeetingAlertWindowManagerTest, TheCloseLineCountsWholeSecondsAndASecondCloseIsSilent) {
  preferences_.set(MeetingAlertWindowManager::timeoutKey, 300.0);
  alerts_.showCallDetectedAlert();
  timers_.advance(42700ms);
  manager_.model().ignore();
  manager_.close("dismissed");  // as the coordinator does when a recording starts
  const auto closed = linesWith("Closed after");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], "[MeetingAlert] Closed after 42s: dismissed");
  // The window is kept for the next alert, which does not make another.
  alerts_.showCallDetectedAlert();
  EXPECT_EQ(panels_.size(), 1u);
  EXPECT_TRUE(panel().visible);
}

TEST_F(MeetingAlertWindowManagerTest, ABarThatCannotBeSeenIsRetriedRebuiltOnceAndLeftToTheWatchdog) {
  unseen_ = true;
  alerts_.showCallDetectedAlert();
  // Retries at 0.1, 0.45, 1.25 and 2.65 s after the first failure, then a rebuild.
  timers_.advance(2649ms);
  EXPECT_EQ(panels_.size(), 1u);
  timers_.advance(1ms);
  EXPECT_EQ(linesWith("Not presentable after 4 retries; rebuilding.").size(), 1u);
  ASSERT_EQ(panels_.size(), 2u);
  EXPECT_EQ(linesWith("Rebuilt panel.").size(), 1u);
  timers_.advance(3s);
  EXPECT_EQ(linesWith("Already rebuilt once; leaving recovery to watchdog.").size(), 1u);
  EXPECT_EQ(panels_.size(), 2u);
  // The watchdog keeps trying every 2 s.
  const auto before = linesWith("Not presentable while requested").size();
  timers_.advance(4s);
  EXPECT_EQ(linesWith("Not presentable while requested").size(), before + 2);
  // A close ends it all.
  manager_.close("dismissed");
  const auto after = lines_.size();
  timers_.advance(10s);
  EXPECT_EQ(lines_.size(), after);
}

TEST_F(MeetingAlertWindowManagerTest, ACoveredBarIsReorderedHardAndRebuiltAtTheThirdCheckInARow) {
  alerts_.showCallDetectedAlert();
  timers_.advance(1600ms);  // past the checks
  panel().covered = true;
  timers_.advance(400ms);  // the watchdog at 2 s
  EXPECT_EQ(linesWith("Ordered in but occluded; re-ordering hard (watchdog)").size(), 1u);
  timers_.advance(2000ms);
  EXPECT_EQ(linesWith("Ordered in but occluded").size(), 1u);  // the second is silent
  EXPECT_EQ(panels_.size(), 1u);
  timers_.advance(2000ms);
  EXPECT_EQ(linesWith("Still occluded after 3 recoveries; rebuilding panel (watchdog)").size(), 1u);
  ASSERT_EQ(panels_.size(), 2u);
  panel().covered = true;
  timers_.advance(6000ms);
  EXPECT_EQ(panels_.size(), 2u);  // once per show
  // A visible check resets the count: the next covering is told again.
  panel().covered = false;
  timers_.advance(2000ms);
  panel().covered = true;
  timers_.advance(2000ms);
  EXPECT_EQ(linesWith("Ordered in but occluded").size(), 2u);
}

TEST_F(MeetingAlertWindowManagerTest, TheBarsSizeFollowsItsContentWithinTheScreen) {
  struct Case {
    QSizeF content;
    bool screen;
    QSizeF size;
  };
  const double nan = std::nan("");
  const Case cases[] = {{{200, 44}, true, {320, 44}},   {{2000, 44}, true, {1496, 44}}, {{2000, 44}, false, {760, 44}},
                        {{500, 20}, true, {500, 32}},   {{500, 90}, true, {500, 90}},   {{nan, nan}, true, {320, 32}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.content.width()) + "x" + std::to_string(c.content.height()));
    fakes::FakeScreens none;
    FloatingPanelKeeper::Options options;
    options.minimumSize = {320, 32};
    options.widthWithoutScreen = 760;
    options.timers = &timers_;
    options.screens = c.screen ? static_cast<const PanelScreenSource*>(&screens_) : &none;
    FloatingPanelKeeper keeper(options);
    EXPECT_EQ(keeper.fittedSize(c.content), c.size);
  }
  // Shown: centred at the top of the screen.
  alerts_.showCallDetectedAlert();
  EXPECT_EQ(panel().rect, QRectF((1512 - 760) / 2.0, 0, 760, 44));
}

TEST_F(MeetingAlertWindowManagerTest, EachViewGivesItselfItsWidthFromTheScreen) {
  MeetingAlertModel& model = manager_.model();
  alerts_.showMeetingStartingAlert(meeting());
  EXPECT_EQ(model.panelWidth(), 760);  // 1512 wide, no camera housing
  EXPECT_EQ(model.gapWidth(), 24);
  EXPECT_EQ(model.sideColumnWidthForView(), 0);
  EXPECT_EQ(model.headline(), "Meeting starting");
  EXPECT_EQ(model.mainLine(), "Weekly sync");
  screens_.list[0].visibleFrame = QRectF(0, 0, 600, 982);
  EXPECT_EQ(model.panelWidth(), 620);
  manager_.close("dismissed");

  alerts_.showCallDetectedAlert();
  EXPECT_EQ(model.headline(), "");
  EXPECT_EQ(model.mainLine(), "Meeting Detected");
  EXPECT_EQ(model.panelWidth(), 440);  // its texts and buttons need less than the least width
  screens_.list[0].visibleFrame = QRectF(0, 0, 1512, 982);
  EXPECT_GE(model.panelWidth(), 440);
  EXPECT_LE(model.panelWidth(), 1480);
  screens_.list.clear();
  EXPECT_EQ(model.panelWidth(), 620);
  EXPECT_EQ(model.gapWidth(), 150);
}

// An alert shown or replaced, or the screens changing, announces only the properties of the bar
// whose values it changed, the kind and its symbol once through their one signal; the screens told
// again unchanged announce nothing.
TEST_F(MeetingAlertWindowManagerTest, AChangeAnnouncesOnlyWhatItChanged) {
  MeetingAlertModel& model = manager_.model();
  testing::NotifySpy spy(model, MeetingAlertModel::staticMetaObject);
  // What tells a calendar alert from none or from a call: its kind, texts, snooze and width. A
  // calendar alert offers no Record, as no alert does; a call does.
  const std::set<std::string> calendarOrNot = {"kindChanged",         "headlineChanged",    "mainLineChanged",
                                               "dismissTitleChanged", "snoozeTitleChanged", "showsSnoozeChanged",
                                               "panelWidthChanged"};
  std::set<std::string> callInstead = calendarOrNot;
  callInstead.insert("showsRecordButtonChanged");

  // In order, each from where the one before left the bar.
  const testing::AnnouncedStep steps[] = {
      {"the screens told again without an alert", [&] { model.screensChanged(); }, {}},
      {"a meeting starting", [&] { alerts_.showMeetingStartingAlert(meeting()); }, calendarOrNot},
      {"a narrower screen", [&] {
         screens_.list[0].visibleFrame = QRectF(0, 0, 600, 982);
         model.screensChanged();
       }, {"panelWidthChanged"}},
      {"the screens told again", [&] { model.screensChanged(); }, {}},
      {"a call detected in its place", [&] {
         manager_.close("dismissed");
         alerts_.showCallDetectedAlert();
       }, callInstead},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(spy.during(step.change), step.announced) << step.what;
  }
  EXPECT_EQ(model.kind(), "call");
  EXPECT_EQ(model.panelWidth(), 440);
}
}  // namespace
}  // namespace murmelvane::app
