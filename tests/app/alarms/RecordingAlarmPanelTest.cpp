// The alarm centre's panel on a desktop of stand-ins (a clock moved by hand, one screen, a panel
// that records what is asked of it): when the panel is wanted (after a recording, on request, for a
// test), the 5 s recovery notice and what withdraws it, the acknowledgements the engine receives,
// the window's size and place (a drag remembered until it hides), what the panel's model and
// the alarm views' rules show, and what the recorder bar takes from the centre.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>

#include <mutex>
#include <set>
#include <string>

#include "app/alarms/RecordingAlarm.h"
#include "app/alarms/RecordingAlarmCenter.h"
#include "app/alarms/RecordingAlarmHook.h"
#include "app/alarms/RecordingAlarmPanelModel.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/kit/PanelFakes.h"
#include "app/panels/OverlayRecorderModel.h"
#include "core/session/CaptureEventEntry.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using Code = RecordingAlarmCode;
using Severity = RecordingAlarmSeverity;
using Book = RecordingAlarmBook;

class SilentAlarmNotifications : public RecordingAlarmNotifications {
 public:
  void post(const RecordingAlarmNotification&, Completion completion) override {
    if (completion) completion(true, "");
  }
  void withdraw(const std::string&) override {}
  void checkSettings(std::function<void(std::optional<std::string>)> completion) override { completion(std::nullopt); }
};

class RecordingAlarmPanelTest : public ::testing::Test {
 protected:
  RecordingAlarmPanelTest() {
    platform::MainThread::resetForTesting();
    center_.panel().setMakePanel([this]() -> std::shared_ptr<OverlayPanel> {
      auto made = std::make_shared<fakes::FakeContentPanel>();
      made->content = QSizeF(380, 140);
      panels_.push_back(made);
      return made;
    });
  }
  ~RecordingAlarmPanelTest() override { platform::MainThread::resetForTesting(); }

  fakes::FakeContentPanel* panel() { return panels_.empty() ? nullptr : panels_.back().get(); }
  bool shown() { return panel() && panel()->visible; }

  platform::TimePoint at(int seconds) const { return start_ + std::chrono::seconds(seconds); }
  ActiveRecordingAlarm alarm(Code code, Severity severity = Severity::critical, int raisedAt = 0,
                             const std::string& detail = "detail") const {
    ActiveRecordingAlarm made;
    made.code = code;
    made.severity = severity;
    made.origin = RecordingAlarmOrigin::capture;
    made.detail = detail;
    made.raisedAt = at(raisedAt);
    made.updatedAt = at(raisedAt);
    return made;
  }
  RecordingAlarmSnapshot snapshot(std::vector<ActiveRecordingAlarm> alarms, bool recording) const {
    RecordingAlarmSnapshot made;
    made.alarms = std::move(alarms);
    made.isRecording = recording;
    made.needsPanel = !made.alarms.empty();
    return made;
  }
  // The engine's hand-over and the centre's share of it.
  void settle() {
    engine_.waitUntilIdle();
    platform::MainThread::pump();
  }
  int acknowledgedEntries() const {
    int count = 0;
    for (const auto& entry : CaptureEventEntry::readAll(session_))
      if (entry.kind == "acknowledged") ++count;
    return count;
  }

  platform::TempDir folder_;
  std::filesystem::path session_ = folder_.path() / "session";
  platform::FakeClock clock_;
  const platform::TimePoint start_ = clock_.now();
  platform::Preferences preferences_{"murmelvane.alarm-panel-test", folder_.path() / "preferences"};
  RecordingAlarmHook hook_{preferences_};
  SilentAlarmNotifications notifications_;
  AppDiagnosticsLogger diagnostics_{folder_.path() / "logs", AppDiagnosticsLogger::defaultMaxFileBytes};
  RecordingAlarm engine_{{clock_, notifications_, hook_, diagnostics_, std::chrono::hours(1)}};
  fakes::ManualPanelTimers timers_;
  fakes::FakeScreens screens_ = [] {
    fakes::FakeScreens made = fakes::FakeScreens::single({0, 0, 1920, 1080});
    made.list[0].visibleFrame = QRectF(0, 28, 1920, 1052);  // a top bar of 28
    return made;
  }();
  RecordingAlarmCenter center_{engine_, &timers_, &screens_};
  std::vector<std::shared_ptr<fakes::FakeContentPanel>> panels_;
};

// When the panel is up, case by case: after a recording alarms show without a request; during one
// they are the recorder's unless the details were asked for; a test result alone is enough.
TEST_F(RecordingAlarmPanelTest, ThePanelIsWantedAfterARecordingOnRequestOrForATest) {
  struct Case {
    const char* name;
    bool recording;
    bool withAlarm;
    bool requested;
    bool test;
    bool wanted;
  };
  const Case cases[] = {
      {"alarm while idle", false, true, false, false, true},
      {"alarm while recording", true, true, false, false, false},
      {"alarm while recording, details asked for", true, true, true, false, true},
      {"nothing, details asked for", false, false, true, false, false},
      {"test result, nothing else", false, false, false, true, true},
      {"test result while recording with an alarm", true, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAlarmCenter center(engine_, &timers_, &screens_);
    std::vector<ActiveRecordingAlarm> alarms;
    if (c.withAlarm) alarms.push_back(alarm(Code::diskProblem));
    center.present(snapshot(alarms, c.recording), std::nullopt);
    if (c.requested) center.showDetails();
    if (c.test) center.presentTestResult(std::nullopt);
    // showDetails() with nothing to see forces the panel up once; what is wanted is the rule.
    EXPECT_EQ(center.shouldShowPanel(), c.wanted);
  }
  engine_.setPresenter(&center_);
}

TEST_F(RecordingAlarmPanelTest, DetailsForceThePanelUpAndAnEmptySnapshotTakesItDownAndTheRequest) {
  QStringList recorder;
  QObject::connect(&center_, &RecordingAlarmCenter::showRecorder, [&] { recorder << "show"; });
  center_.showDetails();
  ASSERT_TRUE(shown());  // forced, though nothing is to be seen
  EXPECT_TRUE(center_.panelRequested());
  EXPECT_TRUE(recorder.isEmpty());  // not recording

  center_.present(snapshot({}, false), std::nullopt);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(center_.panelRequested());

  // While recording the recorder comes up beside the details.
  center_.present(snapshot({alarm(Code::microphoneStalled)}, true), std::nullopt);
  EXPECT_FALSE(shown());
  center_.showDetails();
  EXPECT_TRUE(shown());
  EXPECT_EQ(recorder, QStringList{"show"});
  // The panel's "Show recorder" asks the same.
  RecordingAlarmPanelModel model(center_);
  model.showRecorder();
  EXPECT_EQ(recorder, (QStringList{"show", "show"}));
}

// Informational codes never bring the recorder up; a live-capture problem during a recording does,
// once per raise.
TEST_F(RecordingAlarmPanelTest, OnlyLiveCaptureProblemsDuringARecordingBringTheRecorderUp) {
  struct Case {
    Code code;
    bool recording;
    bool overlay;
  };
  const Case cases[] = {{Code::audioDropped, true, false},
                        {Code::previousRecordingInterrupted, true, false},
                        {Code::recordingStopped, true, false},
                        {Code::microphoneStalled, true, true},
                        {Code::microphoneStalled, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(recordingAlarmCodeName(c.code)) + (c.recording ? " recording" : " idle"));
    QStringList overlays;
    auto connection = QObject::connect(&center_, &RecordingAlarmCenter::alarmNeedsOverlay,
                                       [&](const QString& code) { overlays << code; });
    const auto raised = alarm(c.code);
    center_.present(snapshot({raised}, c.recording), Book::Change{Book::Raised{raised}});
    EXPECT_EQ(overlays.size(), c.overlay ? 1 : 0);
    EXPECT_EQ(center_.hasLiveRecordingAlarm(), c.overlay);
    QObject::disconnect(connection);
  }
}

TEST_F(RecordingAlarmPanelTest, TheRecoveryNoticeLastsFiveSecondsUnlessANewProblemWithdrawsIt) {
  const auto stall = alarm(Code::microphoneStalled, Severity::critical, 0);
  const auto write = alarm(Code::fileWriteStalled, Severity::critical, 0);
  const auto dropped = alarm(Code::audioDropped, Severity::warning, 0);
  center_.present(snapshot({stall, write, dropped}, true), Book::Change{Book::Raised{write}});

  // Another live problem is left: no notice.
  center_.present(snapshot({write, dropped}, true), Book::Change{Book::Cleared{stall, "back", at(10)}});
  EXPECT_FALSE(center_.recentlyRecovered());
  // The last live one clears while only an informational alarm is left: the notice.
  center_.present(snapshot({dropped}, true), Book::Change{Book::Cleared{write, "writing again", at(20)}});
  ASSERT_TRUE(center_.recentlyRecovered());
  EXPECT_EQ(center_.recentlyRecovered()->detail, "writing again");
  EXPECT_EQ(timers_.pendingDelays().back(), 5000ms);

  // A new live problem 3 s in withdraws it at once.
  timers_.advance(3000ms);
  center_.present(snapshot({stall, dropped}, true), Book::Change{Book::Raised{stall}});
  EXPECT_FALSE(center_.recentlyRecovered());
  // Its clearing shows a new notice for a full 5 s: the first one's end (2 s later) leaves it.
  center_.present(snapshot({dropped}, true), Book::Change{Book::Cleared{stall, "", at(23)}});
  ASSERT_TRUE(center_.recentlyRecovered());
  timers_.advance(2000ms);
  EXPECT_TRUE(center_.recentlyRecovered());
  timers_.advance(2999ms);
  EXPECT_TRUE(center_.recentlyRecovered());
  timers_.advance(1ms);
  EXPECT_FALSE(center_.recentlyRecovered());

  // An informational alarm that clears shows nothing.
  center_.present(snapshot({}, true), Book::Change{Book::Cleared{dropped, "", at(40)}});
  EXPECT_FALSE(center_.recentlyRecovered());
}

TEST_F(RecordingAlarmPanelTest, ARequestedPanelStaysForTheNoticeAndGoesWithIt) {
  const auto stall = alarm(Code::microphoneStalled);
  center_.present(snapshot({stall}, true), Book::Change{Book::Raised{stall}});
  center_.showDetails();
  center_.present(snapshot({}, true), Book::Change{Book::Cleared{stall, "", at(5)}});
  RecordingAlarmPanelModel model(center_);
  EXPECT_TRUE(shown());
  EXPECT_TRUE(center_.panelRequested());
  EXPECT_EQ(model.state(), "recovered");
  EXPECT_EQ(model.borderColorName(), "green");
  EXPECT_FALSE(model.showsDetail());  // the clearing had no detail
  timers_.advance(5000ms);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(center_.panelRequested());
  EXPECT_EQ(model.state(), "empty");
}

// The engine hears one acknowledgement per unacknowledged alarm and one per informational alarm,
// none for a live-capture alarm already acknowledged; the notice, the test and the request go.
TEST_F(RecordingAlarmPanelTest, AcknowledgingSendsTheEngineWhatItNeedsAndClearsThePanel) {
  engine_.setPresenter(nullptr);
  RecordingAlarmCenter center(engine_, &timers_, &screens_);
  std::filesystem::create_directories(session_);
  engine_.recordingStarted(session_, at(0), true, [] { return RecordingSourceFreshness{0.1, 0.1, true}; });
  engine_.report(RecordingAlarmEvent::raised(Code::systemAudioStalled, Severity::warning, "quiet", at(1)),
                 RecordingAlarmOrigin::capture);
  settle();
  center.acknowledgeAll();  // the system stall is acknowledged now
  settle();
  ASSERT_EQ(acknowledgedEntries(), 1);
  engine_.report(RecordingAlarmEvent::raised(Code::microphoneStalled, Severity::critical, "stall", at(2)),
                 RecordingAlarmOrigin::capture);
  engine_.report(RecordingAlarmEvent::raised(Code::audioDropped, Severity::warning, "gap", at(3)),
                 RecordingAlarmOrigin::capture);
  settle();
  ASSERT_EQ(center.snapshot().alarms.size(), 3u);
  center.presentTestResult("Command ran (exit 0).");
  center.showDetails();

  center.acknowledgeAll();
  settle();
  EXPECT_EQ(acknowledgedEntries(), 3);  // the microphone and the dropout; the system stall not again
  EXPECT_EQ(center.snapshot().alarms.size(), 2u);  // the informational one left the book
  for (const auto& left : center.snapshot().alarms) EXPECT_TRUE(left.acknowledged);
  EXPECT_EQ(center.testMessage(), "");
  EXPECT_FALSE(center.panelRequested());
  engine_.setPresenter(&center_);
}

// The recorder bar shows the centre's primary alarm in the alarm views' banner and the sources'
// statuses in their indicators; a new detail of the same alarm reaches it, and its details button
// opens the panel.
TEST_F(RecordingAlarmPanelTest, TheRecorderBarShowsThePrimaryAlarmAndTheSources) {
  OverlayRecorderModel::Sources sources;
  sources.alarms = &center_;
  sources.timers = &timers_;
  sources.screens = &screens_;
  OverlayRecorderModel bar(sources);
  EXPECT_TRUE(bar.alarmTitle().isEmpty());
  EXPECT_EQ(bar.microphoneStatus(), "off");

  auto withSources = [](RecordingAlarmSnapshot made) {
    made.indicators.microphone.status = RecordingSourceStatus::lost;
    made.indicators.system.status = RecordingSourceStatus::live;
    return made;
  };
  center_.present(withSources(snapshot({alarm(Code::microphoneStalled, Severity::critical, 0, "no buffers"),
                                        alarm(Code::audioDropped, Severity::warning, 1)},
                                       true)),
                  std::nullopt);
  EXPECT_EQ(bar.alarmCode(), "microphoneStalled");
  EXPECT_EQ(bar.alarmTitle(), "Your microphone stopped");
  EXPECT_EQ(bar.alarmDetail(), "no buffers");
  EXPECT_EQ(bar.alarmSeverity(), "critical");
  EXPECT_EQ(bar.otherAlarmCount(), 1);
  EXPECT_EQ(bar.microphoneStatus(), "lost");
  EXPECT_EQ(bar.systemAudioStatus(), "live");

  QSignalSpy changed(&bar, &OverlayRecorderModel::alarmDetailChanged);
  center_.present(withSources(snapshot({alarm(Code::microphoneStalled, Severity::critical, 0, "still none"),
                                        alarm(Code::audioDropped, Severity::warning, 1)},
                                       true)),
                  std::nullopt);
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(bar.alarmDetail(), "still none");

  bar.showAlarmDetails();
  EXPECT_TRUE(center_.panelRequested());
  EXPECT_TRUE(shown());
}

TEST_F(RecordingAlarmPanelTest, ATestResultStaysUpUntilDismissedWhateverTheAlarms) {
  center_.presentTestResult(std::nullopt);
  EXPECT_EQ(center_.testMessage(), RecordingAlarmCenter::noCommandTestMessage);
  EXPECT_TRUE(shown());
  center_.present(snapshot({}, false), std::nullopt);
  EXPECT_TRUE(shown());
  RecordingAlarmPanelModel model(center_);
  EXPECT_EQ(model.state(), "test");
  EXPECT_EQ(model.title(), "Alarm test");
  EXPECT_EQ(model.subtitle(), "Nothing is wrong with any recording");
  EXPECT_EQ(model.iconColorName(), "blue");
  EXPECT_EQ(model.borderColorName(), "neutral");
  model.pressDefault();  // Return: the test's "OK"
  EXPECT_FALSE(shown());
  EXPECT_EQ(model.state(), "empty");
}

// The panel asks for the keyboard each time it comes up and each time it is asked for, never at a
// refresh; Escape puts it away as its "OK" does, and the recovery notice, which has no "OK", too.
TEST_F(RecordingAlarmPanelTest, ThePanelTakesTheKeyboardAsItComesAndEscapePutsItAway) {
  RecordingAlarmPanelModel model(center_);
  center_.presentTestResult(std::nullopt);
  ASSERT_TRUE(shown());
  EXPECT_EQ(panel()->keyboardRequests, 1);
  center_.presentTestResult("Command ran (exit 0).");
  EXPECT_EQ(panel()->keyboardRequests, 1) << "a refresh";
  model.dismiss();
  EXPECT_FALSE(shown());
  EXPECT_EQ(model.state(), "empty");

  const ActiveRecordingAlarm stall = alarm(Code::microphoneStalled);
  center_.present(snapshot({stall}, true), std::nullopt);
  EXPECT_FALSE(shown()) << "the recorder's while recording";
  center_.showDetails();
  ASSERT_TRUE(shown());
  EXPECT_EQ(panel()->keyboardRequests, 2) << "asked for";
  center_.showDetails();
  EXPECT_EQ(panel()->keyboardRequests, 3) << "asked for again while it shows";
  center_.present(snapshot({}, true), Book::Change{Book::Cleared{stall, "back", at(30)}});
  ASSERT_EQ(model.state(), "recovered");
  ASSERT_TRUE(shown());
  EXPECT_EQ(panel()->keyboardRequests, 3);
  model.dismiss();
  EXPECT_FALSE(shown());
  EXPECT_EQ(model.state(), "empty");
  EXPECT_EQ(panels_.size(), 1u) << "one window, kept";
}

TEST_F(RecordingAlarmPanelTest, ThePanelIs380WideAtTheTopRightKeepsItsTopEdgeAndADragUntilHidden) {
  center_.present(snapshot({alarm(Code::diskProblem)}, false), std::nullopt);
  ASSERT_TRUE(shown());
  EXPECT_EQ(panel()->rect, QRectF(1920 - 380 - 12, 28 + 12, 380, 140));
  EXPECT_TRUE(panel()->configured && panel()->configured->takesKeys);

  // The content grows and shrinks: the top edge stays; never below 60.
  panel()->resizeContent({380, 220});
  EXPECT_EQ(panel()->rect, QRectF(1528, 40, 380, 220));
  panel()->resizeContent({380, 20});
  EXPECT_EQ(panel()->rect, QRectF(1528, 40, 380, 60));

  // The controller's own moves are not the person's.
  EXPECT_FALSE(center_.panel().userMoved());
  timers_.advance(1000ms);
  panel()->dragTo({200, 300});
  EXPECT_TRUE(center_.panel().userMoved());
  // A screen change, a re-assertion and a new snapshot leave it where it was put.
  center_.reassertPanel();
  center_.present(snapshot({alarm(Code::diskProblem, Severity::warning)}, false), std::nullopt);
  EXPECT_EQ(panel()->rect.topLeft(), QPointF(200, 300));
  // Hidden, then shown again: back in the corner. The window is made once and kept.
  center_.present(snapshot({}, false), std::nullopt);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(center_.panel().userMoved());
  center_.present(snapshot({alarm(Code::diskProblem)}, false), std::nullopt);
  EXPECT_EQ(panel()->rect.topLeft(), QPointF(1528, 40));
  EXPECT_EQ(panels_.size(), 1u);

  // Without a screen it is shown where it was.
  screens_.list.clear();
  center_.present(snapshot({}, false), std::nullopt);
  panel()->rect.moveTopLeft({5, 6});
  center_.present(snapshot({alarm(Code::diskProblem)}, false), std::nullopt);
  EXPECT_TRUE(shown());
  EXPECT_EQ(panel()->rect.topLeft(), QPointF(5, 6));
}

// What the panel shows in its active state: the header, the other alarms in order, the sources
// while recording, the notification row, and the buttons.
TEST_F(RecordingAlarmPanelTest, TheActiveStateShowsThePrimaryAlarmAndWhatGoesWithIt) {
  RecordingAlarmPanelModel model(center_);
  QAbstractItemModelTester tester(model.otherAlarms(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  const auto stall = alarm(Code::microphoneStalled, Severity::critical, 10, "No audio\nfor 5 s");
  const auto write = alarm(Code::fileWriteStalled, Severity::warning, 20);
  const auto dropped = alarm(Code::audioDropped, Severity::warning, 30);
  RecordingAlarmViews views;
  const QString since10 = views.clockTime(QDateTime::fromSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::seconds>(at(10).time_since_epoch()).count()));

  // Not recording, one alarm: no sources, no other alarms, no "Show recorder".
  center_.present(snapshot({stall}, false), std::nullopt);
  EXPECT_EQ(model.state(), "active");
  EXPECT_EQ(model.borderColorName(), "red");
  EXPECT_EQ(model.iconSymbol(), "mic.slash.fill");
  EXPECT_EQ(model.title(), "Your microphone stopped");
  EXPECT_EQ(model.subtitle(), "Since " + since10);
  EXPECT_EQ(model.detail(), "No audio\nfor 5 s");
  EXPECT_EQ(model.otherAlarms()->rowCount(), 0);
  EXPECT_FALSE(model.showsIndicators());
  EXPECT_FALSE(model.showsRecorderButton());

  // Recording, three alarms and a notification problem: two rows in the snapshot's order.
  auto three = snapshot({write, stall, dropped}, true);
  three.notificationProblem = "Notifications are turned off for Murmelvane.";
  center_.present(three, std::nullopt);
  EXPECT_EQ(model.borderColorName(), "orange");
  ASSERT_EQ(model.otherAlarms()->rowCount(), 2);
  const auto row = [&](int index, int role) { return model.otherAlarms()->index(index).data(role).toString(); };
  EXPECT_EQ(row(0, RecordingAlarmOtherAlarmsModel::titleRole), "Your microphone stopped");
  EXPECT_EQ(row(0, RecordingAlarmOtherAlarmsModel::sinceRole), "since " + since10);
  EXPECT_EQ(row(0, RecordingAlarmOtherAlarmsModel::colorNameRole), "red");
  EXPECT_EQ(row(1, RecordingAlarmOtherAlarmsModel::colorNameRole), "orange");
  EXPECT_TRUE(model.showsIndicators());
  EXPECT_TRUE(model.showsRecorderButton());
  EXPECT_EQ(model.notificationProblem(), "Notifications are turned off for Murmelvane.");

  // A notice and a test message behind an active alarm stay hidden.
  center_.presentTestResult("Command ran (exit 0).");
  EXPECT_EQ(model.state(), "active");
}

// A snapshot, a test's result, the notice's end or a button announces only the properties of the
// panel whose values it changed, the sources and the recorder button once through their one
// signal; a snapshot that moves no value of the panel (another alarm behind the primary one among
// them) announces nothing.
TEST_F(RecordingAlarmPanelTest, AChangeAnnouncesOnlyWhatItChanged) {
  RecordingAlarmPanelModel model(center_);
  testing::NotifySpy spy(model, RecordingAlarmPanelModel::staticMetaObject);
  const auto stall = alarm(Code::microphoneStalled, Severity::critical, 10);
  const auto write = alarm(Code::fileWriteStalled, Severity::warning, 20);
  const std::string problem = "Notifications are turned off for Murmelvane.";
  const auto present = [&](std::vector<ActiveRecordingAlarm> alarms, bool recording,
                           RecordingSourceStatus microphone = RecordingSourceStatus::off,
                           std::optional<Book::Change> change = std::nullopt) {
    auto made = snapshot(std::move(alarms), recording);
    made.notificationProblem = problem;
    made.indicators.microphone.status = microphone;
    center_.present(made, std::move(change));
  };
  const std::set<std::string> header = {"stateChanged",    "iconSymbolChanged", "iconColorNameChanged",
                                        "titleChanged",    "subtitleChanged",   "detailChanged"};
  const auto with = [](std::set<std::string> names, std::initializer_list<std::string> more) {
    names.insert(more);
    return names;
  };

  // In order, each from where the one before left the panel.
  const testing::AnnouncedStep steps[] = {
      {"an empty snapshot", [&] { center_.present(snapshot({}, false), std::nullopt); }, {}},
      {"an alarm after a recording", [&] { present({stall}, false); },
       with(header, {"borderColorNameChanged", "showsDetailChanged", "notificationProblemChanged"})},
      {"the same snapshot again", [&] { present({stall}, false); }, {}},
      {"the alarm while recording", [&] { present({stall}, true); }, {"showsIndicatorsChanged"}},
      {"the microphone lost", [&] { present({stall}, true, RecordingSourceStatus::lost); },
       {"microphoneStatusChanged"}},
      {"a second alarm behind the first", [&] { present({stall, write}, true, RecordingSourceStatus::lost); }, {}},
      {"a test's result behind the alarm", [&] { center_.presentTestResult("Command ran (exit 0)."); }, {}},
      {"the alarms cleared", [&] {
         present({}, true, RecordingSourceStatus::lost, Book::Change{Book::Cleared{stall, "back", at(30)}});
       }, with(header, {"borderColorNameChanged", "showsIndicatorsChanged", "notificationProblemChanged"})},
      {"the notice's five seconds out", [&] { timers_.advance(5000ms); },
       with(header, {"borderColorNameChanged", "notificationProblemChanged"})},
      {"the test's OK", [&] { model.pressDefault(); },
       with(header, {"showsDetailChanged", "notificationProblemChanged"})},
  };
  for (const auto& step : steps) {
    spy.clear();
    step.change();
    platform::MainThread::pump();
    EXPECT_EQ(spy.emitted(), step.announced) << step.what;
  }
  EXPECT_EQ(model.state(), "empty");
  EXPECT_EQ(model.microphoneStatus(), "lost");
}

TEST(RecordingAlarmViewsTest, CapsulesSayTheirStatusAndNameTheSourceAsAPersonWould) {
  RecordingAlarmViews views;
  struct Case {
    const char* label;
    const char* status;
    bool muted;
    const char* colour;
    bool struck;
    const char* tooltip;
    const char* spoken;
  };
  const Case cases[] = {
      {"MIC", "live", true, "green", true, "MIC: muted", "Microphone receiving audio"},
      {"MIC", "lost", true, "red", false, "MIC: no audio for over 5 seconds", "Microphone no audio for over 5 seconds"},
      {"SYS", "off", false, "gray", false, "SYSTEM: not recorded", "System audio not recorded"},
      {"SYSTEM", "off", false, "gray", false, "SYSTEM: not recorded", "SYSTEM not recorded"},
      {"SYS", "late", false, "orange", false, "SYSTEM: no audio for over 2 seconds",
       "System audio no audio for over 2 seconds"},
      {"MIC", "waiting", false, "gray", false, "MIC: starting", "Microphone starting"},
      {"MIC", "paused", true, "gray", true, "MIC: muted", "Microphone paused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.status);
    EXPECT_EQ(views.statusColorName(c.status), c.colour);
    EXPECT_EQ(views.isStruckThrough(c.status, c.muted), c.struck);
    EXPECT_EQ(views.capsuleTooltip(c.label, c.status, c.muted), c.tooltip);
    EXPECT_EQ(views.capsuleSpokenLabel(c.label, c.status), c.spoken);
  }
}

TEST(RecordingAlarmViewsTest, TitlesCountTheOtherAlarmsAndDetailsFitOneLine) {
  RecordingAlarmViews views;
  EXPECT_EQ(views.bannerTitle("Disk full", 0), "Disk full");
  EXPECT_EQ(views.bannerTitle("Disk full", 2), "Disk full  +2");
  EXPECT_EQ(views.cardTitle("Disk full", 1), "Disk full (+1 more)");
  EXPECT_EQ(views.cardTitle("Disk full", 0), "Disk full");
  EXPECT_EQ(views.otherCount(0), 0);
  EXPECT_EQ(views.otherCount(1), 0);
  EXPECT_EQ(views.otherCount(3), 2);
  EXPECT_EQ(views.oneLine("first\nsecond\r\nthird\rfourth"), "first second third fourth");
  EXPECT_EQ(views.spokenAlarm("Disk full", ""), "Recording problem: Disk full. ");
  // No alarm: no "Recording problem: ." for a screen reader.
  EXPECT_EQ(views.spokenAlarm("", ""), "");
  EXPECT_EQ(views.severityColorName("critical"), "red");
  EXPECT_EQ(views.severityColorName("warning"), "orange");
  for (const Code code : allRecordingAlarmCodes) {
    SCOPED_TRACE(std::string(recordingAlarmCodeName(code)));
    EXPECT_FALSE(views.symbolName(QString::fromUtf8(recordingAlarmCodeName(code).data())).isEmpty());
  }
  EXPECT_EQ(views.symbolName("appUnresponsive"), "hourglass");
  EXPECT_EQ(views.symbolName("microphoneFallback"), "mic.badge.xmark");
  const QDateTime noon(QDate(2026, 12, 15), QTime(9, 5, 7), QTimeZone::systemTimeZone());
  EXPECT_EQ(views.clockTime(noon), "09:05:07");
}

}  // namespace
}  // namespace murmelvane::app
