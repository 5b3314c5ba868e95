// The recording alarm engine on scripted event sequences with a fake clock: what each change
// writes to the capture-event log and diagnostics, which notifications are posted and withdrawn
// (a failed one does not start the quiet period), what the hook receives, and the snapshots the
// presenter gets on the main thread, and the alarm model the windows observe.
// label: integration
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <mutex>
#include <thread>

#include "app/alarms/RecordingAlarm.h"
#include "app/alarms/RecordingAlarmCenter.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Code = RecordingAlarmCode;
using Severity = RecordingAlarmSeverity;
using Origin = RecordingAlarmOrigin;

// The desktop's notification service as the engine sees it: every post and withdrawal, in order,
// and a switch that makes the service refuse posts.
class RecordedNotifications : public RecordingAlarmNotifications {
 public:
  void post(const RecordingAlarmNotification& notification, Completion completion) override {
    bool refuse = false;
    {
      std::lock_guard lock(lock_);
      posted.push_back(notification);
      trace.push_back("post " + notification.identifier);
      refuse = refusing;
    }
    if (completion) completion(!refuse, refuse ? "service restarting" : "");
  }
  void withdraw(const std::string& identifier) override {
    std::lock_guard lock(lock_);
    trace.push_back("withdraw " + identifier);
  }
  void checkSettings(std::function<void(std::optional<std::string>)> completion) override {
    completion(problem);
  }

  std::mutex lock_;
  std::vector<RecordingAlarmNotification> posted;
  std::vector<std::string> trace;
  bool refusing = false;
  std::optional<std::string> problem;
};

class RecordedPresenter : public RecordingAlarmPresenting {
 public:
  void present(const RecordingAlarmSnapshot& snapshot,
               const std::optional<RecordingAlarmBook::Change>& change) override {
    snapshots.push_back(snapshot);
    changes.push_back(change);
  }
  void presentTestResult(const std::optional<std::string>& message) override {
    testResults.push_back(message);
  }

  std::vector<RecordingAlarmSnapshot> snapshots;
  std::vector<std::optional<RecordingAlarmBook::Change>> changes;
  std::vector<std::optional<std::string>> testResults;
};

class RecordingAlarmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThread::resetForTesting();
    fs::create_directories(session_);
    diagnostics_.setEventObserver([this](const DiagnosticsEntry& entry) {
      std::lock_guard lock(diagnosticsLock_);
      events_.push_back(entry);
    });
    engine_.setPresenter(&presenter_);
  }
  void TearDown() override {
    engine_.setPresenter(nullptr);
    platform::MainThread::resetForTesting();
  }

  // Lets the engine, its hook and the main thread finish what was submitted.
  void settle() {
    engine_.waitUntilIdle();
    hook_.waitForPendingRuns();
    engine_.waitUntilIdle();
    platform::MainThread::pump();
  }
  platform::TimePoint at(int seconds) const { return start_ + std::chrono::seconds(seconds); }
  void moveTo(int seconds) {
    clock_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(at(seconds) - clock_.now()));
  }

  void enableHook(const std::string& command) {
    preferences_.set(RecordingAlarmHook::enabledKey, true);
    preferences_.set(RecordingAlarmHook::commandKey, command);
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> result;
    for (const auto& entry : CaptureEventEntry::readAll(session_)) result.push_back(entry.kind);
    return result;
  }
  std::vector<std::string> diagnosticsEvents() {
    std::lock_guard lock(diagnosticsLock_);
    std::vector<std::string> result;
    for (const auto& entry : events_) result.push_back(entry.cat + "/" + entry.event + "/" + entry.level);
    return result;
  }
  void report(Code code, Severity severity, const std::string& detail, int seconds,
              Origin origin = Origin::capture) {
    moveTo(seconds);
    engine_.report(RecordingAlarmEvent::raised(code, severity, detail, at(seconds)), origin);
  }
  void clear(Code code, int seconds, Origin origin = Origin::capture) {
    moveTo(seconds);
    engine_.report(RecordingAlarmEvent::cleared(code, "back", at(seconds)), origin);
  }
  void startRecording() {
    engine_.recordingStarted(session_, at(0), true, [this] { return freshness_; });
  }

  platform::TempDir folder_;
  fs::path session_ = folder_.path() / "data" / "Weekly sync";
  platform::FakeClock clock_;
  const platform::TimePoint start_ = clock_.now();
  platform::Preferences preferences_{"murmelvane.alarm-test", folder_.path() / "preferences"};
  RecordingAlarmHook hook_{preferences_};
  RecordedNotifications notifications_;
  AppDiagnosticsLogger diagnostics_{folder_.path() / "logs", AppDiagnosticsLogger::defaultMaxFileBytes};
  std::mutex diagnosticsLock_;
  std::vector<DiagnosticsEntry> events_;
  RecordedPresenter presenter_;
  RecordingSourceFreshness freshness_{std::nullopt, std::nullopt, true};
  RecordingAlarm engine_{{clock_, notifications_, hook_, diagnostics_, std::chrono::hours(1)}};
};

TEST_F(RecordingAlarmTest, AnAlarmBackWithinTheQuietPeriodRunsTheHookButDoesNotNotify) {
  const fs::path hookLog = folder_.path() / "hook.log";
  enableHook("printf '%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" \"$6\" >> '" + hookLog.string() + "'");
  startRecording();
  report(Code::microphoneStalled, Severity::critical, "No microphone audio", 0);
  clear(Code::microphoneStalled, 60);
  report(Code::microphoneStalled, Severity::critical, "No microphone audio", 120);
  settle();

  EXPECT_EQ(notifications_.trace, (std::vector<std::string>{"post recording-alarm.microphoneStalled",
                                                            "withdraw recording-alarm.microphoneStalled"}));
  ASSERT_EQ(notifications_.posted.size(), 1u);
  EXPECT_EQ(notifications_.posted[0].title, "Recording problem: Your microphone stopped");
  EXPECT_TRUE(notifications_.posted[0].critical);
  const std::string folder = session_.string();
  EXPECT_EQ(testing::readFile(hookLog), "raised|microphoneStalled|critical|" + folder +
                                            "\ncleared|microphoneStalled||" + folder +
                                            "\nraised|microphoneStalled|critical|" + folder + "\n");
  EXPECT_EQ(kinds(), (std::vector<std::string>{"recording-started", "raised", "cleared", "raised"}));
  const auto entries = CaptureEventEntry::readAll(session_);
  EXPECT_EQ(entries[0].fields.at("systemAudioEnabled"), "true");
  EXPECT_EQ(entries[1].severity, "critical");
  EXPECT_EQ(entries[1].origin, "capture");
  EXPECT_EQ(entries[1].date, at(0));
  EXPECT_FALSE(entries[2].severity);
  EXPECT_EQ(entries[2].detail, "back");
  diagnostics_.waitForPendingWrites();
  EXPECT_EQ(
      diagnosticsEvents(),
      (std::vector<std::string>{"recording/recording_started/info", "audio/recording_alarm_raised/error",
                                "audio/recording_alarm_cleared/info", "audio/recording_alarm_raised/error"}));
  ASSERT_FALSE(presenter_.snapshots.empty());
  EXPECT_TRUE(presenter_.snapshots.back().isRecording);
  ASSERT_EQ(presenter_.snapshots.back().alarms.size(), 1u);
  EXPECT_TRUE(presenter_.snapshots.back().needsPanel);
}

TEST_F(RecordingAlarmTest, ANotificationTheServiceRefusedDoesNotStartTheQuietPeriod) {
  startRecording();
  notifications_.refusing = true;
  report(Code::systemAudioStalled, Severity::critical, "No system audio", 0);
  clear(Code::systemAudioStalled, 30);
  settle();
  notifications_.refusing = false;
  report(Code::systemAudioStalled, Severity::critical, "No system audio", 60);
  clear(Code::systemAudioStalled, 90);
  report(Code::systemAudioStalled, Severity::critical, "No system audio", 120);
  settle();
  // Refused at 0 s, so 60 s notifies; delivered at 60 s, so 120 s does not.
  EXPECT_EQ(notifications_.posted.size(), 2u);
}

TEST_F(RecordingAlarmTest, AWarningEscalatedToCriticalNotifiesAgainAtOnce) {
  startRecording();
  report(Code::diskProblem, Severity::warning, "Low disk space", 0);
  report(Code::diskProblem, Severity::critical, "Disk almost full", 30);
  report(Code::diskProblem, Severity::critical, "", 40);  // updated: never notifies
  settle();
  ASSERT_EQ(notifications_.posted.size(), 2u);
  EXPECT_EQ(notifications_.posted[0].title, "Disk problem while recording");
  EXPECT_FALSE(notifications_.posted[0].critical);
  EXPECT_EQ(notifications_.posted[1].title, "Recording problem: Disk problem while recording");
  EXPECT_EQ(notifications_.posted[1].identifier, notifications_.posted[0].identifier);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"recording-started", "raised", "raised", "raised"}));
}

TEST_F(RecordingAlarmTest, StoppingEndsLiveAlarmsAndKeepsWhatHappened) {
  startRecording();
  report(Code::microphoneStalled, Severity::critical, "stall", 1);
  report(Code::audioDropped, Severity::critical, "gap", 2);
  engine_.recordingStopped(std::nullopt, at(10),
                           {{"reason", "stopped"}, {"recordedSeconds", "10.000"}, {"durationSeconds", "10"}});
  settle();
  const auto entries = CaptureEventEntry::readAll(session_);
  ASSERT_EQ(entries.back().kind, "recording-stopped");
  EXPECT_EQ(entries.back().fields, (std::map<std::string, std::string>{{"activeAlarms", "microphoneStalled"},
                                                                       {"durationSeconds", "10"},
                                                                       {"reason", "stopped"},
                                                                       {"recordedSeconds", "10.000"}}));
  EXPECT_EQ(notifications_.trace.back(), "withdraw recording-alarm.microphoneStalled");
  const auto& last = presenter_.snapshots.back();
  EXPECT_FALSE(last.isRecording);
  ASSERT_EQ(last.alarms.size(), 1u);
  EXPECT_EQ(last.alarms[0].code, Code::audioDropped);
  EXPECT_EQ(last.indicators, RecordingSourceIndicators{});
  diagnostics_.waitForPendingWrites();
  std::lock_guard lock(diagnosticsLock_);
  EXPECT_EQ(events_.back().event, "recording_stopped");
  EXPECT_EQ(events_.back().fields,
            (std::map<std::string, std::string>{
                {"activeAlarms", "microphoneStalled"}, {"durationSeconds", "10"}, {"reason", "stopped"}}));
}

TEST_F(RecordingAlarmTest, StoppingWithoutAnyFolderStillWritesDiagnostics) {
  engine_.recordingStopped(std::nullopt, at(10), {{"reason", "stopped"}});
  settle();
  EXPECT_FALSE(fs::exists(session_ / CaptureEventEntry::fileName));
  diagnostics_.waitForPendingWrites();
  EXPECT_EQ(diagnosticsEvents(), (std::vector<std::string>{"recording/recording_stopped/info"}));
}

TEST_F(RecordingAlarmTest, DiscardingDropsAllButTheInterruptionAndCompletesAfterPublishing) {
  report(Code::previousRecordingInterrupted, Severity::critical, "cut", 0, Origin::app);
  startRecording();
  report(Code::audioDropped, Severity::warning, "gap", 1);
  settle();
  const std::size_t before = presenter_.snapshots.size();
  std::optional<std::size_t> seenAtCompletion;
  // Posted from the completion: it reaches the main thread after the snapshot published before it.
  engine_.recordingDiscarded(std::nullopt, at(5), [&] {
    platform::MainThread::post([&] { seenAtCompletion = presenter_.snapshots.size(); });
  });
  settle();
  EXPECT_EQ(seenAtCompletion, before + 1);
  const auto entries = CaptureEventEntry::readAll(session_);
  EXPECT_EQ(entries.back().kind, "recording-discarded");
  EXPECT_EQ(entries.back().fields.at("droppedAlarms"), "audioDropped");
  EXPECT_EQ(entries.back().detail, "Discarded by the user: not processed, moved to the Trash.");
  ASSERT_EQ(presenter_.snapshots.back().alarms.size(), 1u);
  EXPECT_EQ(presenter_.snapshots.back().alarms[0].code, Code::previousRecordingInterrupted);
}

TEST_F(RecordingAlarmTest, TheCutFoundAtLaunchAndIgnoredEventsWriteNothing) {
  startRecording();
  settle();
  const std::size_t before = presenter_.snapshots.size();
  clear(Code::microphoneStalled, 1);  // not active
  settle();
  EXPECT_EQ(presenter_.snapshots.size(), before);
  report(Code::previousRecordingInterrupted, Severity::critical, "cut", 2, Origin::app);
  settle();
  EXPECT_EQ(presenter_.snapshots.size(), before + 1);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"recording-started"}));
}

TEST_F(RecordingAlarmTest, AcknowledgingWritesWithdrawsAndPublishes) {
  startRecording();
  report(Code::audioDropped, Severity::critical, "gap", 1);
  settle();
  const std::size_t before = presenter_.snapshots.size();
  moveTo(5);
  engine_.acknowledge(Code::microphoneStalled);  // inactive: nothing
  settle();
  EXPECT_EQ(presenter_.snapshots.size(), before);
  engine_.acknowledge(Code::audioDropped);
  settle();
  const auto entries = CaptureEventEntry::readAll(session_);
  EXPECT_EQ(entries.back().kind, "acknowledged");
  EXPECT_EQ(entries.back().code, "audioDropped");
  EXPECT_EQ(entries.back().detail, "Some audio may be missing");
  EXPECT_EQ(entries.back().date, at(5));
  EXPECT_EQ(notifications_.trace.back(), "withdraw recording-alarm.audioDropped");
  EXPECT_TRUE(presenter_.snapshots.back().alarms.empty());
  ASSERT_TRUE(presenter_.changes.back());
  EXPECT_TRUE(std::holds_alternative<RecordingAlarmBook::Acknowledged>(*presenter_.changes.back()));
}

TEST_F(RecordingAlarmTest, NotificationProblemIsPublishedAndWrittenOnlyDuringARecording) {
  notifications_.problem = "Murmelvane has not been allowed to send notifications.";
  engine_.checkNotificationSettings();
  settle();
  EXPECT_EQ(presenter_.snapshots.back().notificationProblem,
            "Murmelvane has not been allowed to send notifications.");
  EXPECT_FALSE(fs::exists(session_ / CaptureEventEntry::fileName));
  startRecording();
  engine_.checkNotificationSettings();
  settle();
  const auto entries = CaptureEventEntry::readAll(session_);
  EXPECT_EQ(entries.back().kind, "channel-unavailable");
  EXPECT_EQ(entries.back().fields.at("channel"), "notification");
  engine_.setNotificationProblem(std::nullopt);
  settle();
  EXPECT_FALSE(presenter_.snapshots.back().notificationProblem);
  EXPECT_EQ(CaptureEventEntry::readAll(session_).size(), entries.size());
}

TEST_F(RecordingAlarmTest, SourcePollPublishesOnlyWhenAStatusChangesAndPausesAreLogged) {
  freshness_ = {0.2, 0.3, true};
  startRecording();
  settle();
  const std::size_t before = presenter_.snapshots.size();
  moveTo(1);
  engine_.pollSources();
  settle();
  ASSERT_EQ(presenter_.snapshots.size(), before + 1);
  EXPECT_EQ(presenter_.snapshots.back().indicators.microphone.status, RecordingSourceStatus::live);
  moveTo(2);
  engine_.pollSources();
  settle();
  EXPECT_EQ(presenter_.snapshots.size(), before + 1);
  freshness_ = {6.0, 0.3, true};
  moveTo(8);
  engine_.pollSources();
  settle();
  EXPECT_EQ(presenter_.snapshots.back().indicators.microphone.status, RecordingSourceStatus::lost);
  engine_.recordingPaused(at(9));
  engine_.recordingResumed(at(20));
  settle();
  EXPECT_EQ(kinds(),
            (std::vector<std::string>{"recording-started", "recording-paused", "recording-resumed"}));
}

TEST_F(RecordingAlarmTest, AFailedHookIsRecordedWithItsStatusButNotItsOutput) {
  enableHook("echo 'https://bot.example/secret-token'; exit 2");
  startRecording();
  report(Code::fileWriteStalled, Severity::critical, "stalled", 1);
  settle();
  const auto entries = CaptureEventEntry::readAll(session_);
  ASSERT_EQ(entries.back().kind, "hook-failed");
  EXPECT_EQ(entries.back().code, "fileWriteStalled");
  EXPECT_EQ(entries.back().detail, "exit 2");
  EXPECT_EQ(entries.back().fields.at("channel"), "hook");
  EXPECT_EQ(testing::readFile(session_ / CaptureEventEntry::fileName).find("secret-token"),
            std::string::npos);
}

TEST_F(RecordingAlarmTest, AlarmTestNotifiesAndReportsTheHookResult) {
  engine_.runTest();
  settle();
  ASSERT_EQ(notifications_.posted.size(), 1u);
  EXPECT_EQ(notifications_.posted[0], RecordingAlarmNotification::test());
  EXPECT_EQ(presenter_.testResults, (std::vector<std::optional<std::string>>{std::nullopt}));

  enableHook("echo 'https://bot.example/secret-token'; exit 2");
  engine_.runTest();
  settle();
  enableHook("true");
  engine_.runTest();
  settle();
  EXPECT_EQ(presenter_.testResults, (std::vector<std::optional<std::string>>{
                                        std::nullopt, "Command failed: exit 2", "Command ran (exit 0)."}));
  EXPECT_TRUE(presenter_.snapshots.empty());
  EXPECT_FALSE(fs::exists(session_ / CaptureEventEntry::fileName));
}

TEST_F(RecordingAlarmTest, EventsFromTwoThreadsAreTakenInTheOrderSubmitted) {
  startRecording();
  std::thread([&] {
    engine_.report(RecordingAlarmEvent::raised(Code::diskProblem, Severity::warning, "a", at(1)),
                   Origin::capture);
  }).join();
  std::thread([&] {
    engine_.report(RecordingAlarmEvent::cleared(Code::diskProblem, "b", at(2)), Origin::capture);
  }).join();
  settle();
  EXPECT_EQ(kinds(), (std::vector<std::string>{"recording-started", "raised", "cleared"}));
}

// A processing run renames the session folder right after some of its events: each must be on disk,
// after the recorder's own, by the time the run goes on.
TEST_F(RecordingAlarmTest, AProcessingEventIsWrittenBeforeTheRunMovesTheFolder) {
  startRecording();
  const fs::path renamed = session_.parent_path() / "Weekly sync with Ana";
  std::thread([&] {
    CaptureEventEntry entry;
    entry.date = at(5);
    entry.kind = "processing";
    entry.detail = "Speaker attribution completed (none, 0/0 remote segments named).";
    engine_.writeCaptureEvent(entry, session_);
    fs::rename(session_, renamed);
  }).join();
  settle();
  std::vector<std::string> kinds;
  for (const auto& entry : CaptureEventEntry::readAll(renamed)) kinds.push_back(entry.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"recording-started", "processing"}));
  EXPECT_FALSE(fs::exists(session_));
}

TEST_F(RecordingAlarmTest, TheObservedModelFollowsSnapshotsAndSendsAcknowledgements) {
  engine_.setPresenter(nullptr);
  RecordingAlarmCenter center(engine_);
  ASSERT_EQ(engine_.presenter(), &center);
  auto* alarms = center.property("alarms").value<KeyedListModel*>();
  ASSERT_NE(alarms, nullptr);
  QAbstractItemModelTester tester(alarms, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(alarms, &QAbstractItemModel::modelReset);
  QSignalSpy recording(&center, &RecordingAlarmCenter::isRecordingChanged);
  QSignalSpy critical(&center, &RecordingAlarmCenter::hasUnacknowledgedCriticalAlarmChanged);
  QSignalSpy primaryChanges(&center, &RecordingAlarmCenter::primaryAlarmChanged);
  QSignalSpy panel(&center, &RecordingAlarmCenter::needsPanelChanged);
  QSignalSpy problem(&center, &RecordingAlarmCenter::notificationProblemChanged);
  QStringList overlays;
  QObject::connect(&center, &RecordingAlarmCenter::alarmNeedsOverlay,
                   [&](const QString& code) { overlays << code; });

  report(Code::previousRecordingInterrupted, Severity::critical, "cut", 0, Origin::app);
  settle();
  EXPECT_FALSE(center.property("hasLiveRecordingAlarm").toBool());
  EXPECT_TRUE(overlays.isEmpty());  // not recording, and it only records what happened

  startRecording();
  report(Code::microphoneFallback, Severity::warning, "Built-in", 1);
  report(Code::microphoneStalled, Severity::critical, "stall", 2);
  settle();
  EXPECT_EQ(recording.count(), 1);
  EXPECT_EQ(critical.count(), 1);  // raised by the cut; the stall changes nothing there
  EXPECT_EQ(problem.count(), 0);
  EXPECT_EQ(overlays, (QStringList{"microphoneFallback", "microphoneStalled"}));
  EXPECT_TRUE(center.property("isRecording").toBool());
  EXPECT_TRUE(center.property("hasLiveRecordingAlarm").toBool());
  EXPECT_TRUE(center.property("hasUnacknowledgedCriticalAlarm").toBool());
  EXPECT_EQ(center.property("microphoneStatus").toString(), "waiting");
  const QVariantMap primary = center.property("primaryAlarm").toMap();
  EXPECT_EQ(primary.value("code").toString(), "microphoneStalled");  // the newest critical one
  EXPECT_EQ(primary.value("title").toString(), "Your microphone stopped");
  ASSERT_EQ(alarms->rowCount(), 3);
  EXPECT_EQ(alarms->get(0), primary);
  // Critical ones first, the newest first among equals.
  EXPECT_EQ(alarms->indexOf("previousRecordingInterrupted"), 1);
  EXPECT_EQ(alarms->indexOf("microphoneFallback"), 2);

  // Acknowledging changes the rows and the critical flag; the recording and the panel stay as
  // they were, and say nothing.
  recording.clear();
  critical.clear();
  panel.clear();
  primaryChanges.clear();
  center.acknowledgeAll();
  settle();
  // The cut left the book; the live conditions stay, acknowledged.
  ASSERT_EQ(alarms->rowCount(), 2);
  EXPECT_TRUE(alarms->get(0)["acknowledged"].toBool());
  EXPECT_FALSE(center.property("hasUnacknowledgedCriticalAlarm").toBool());
  EXPECT_TRUE(center.property("needsPanel").toBool());  // a critical live condition stays up
  EXPECT_EQ(critical.count(), 1);
  EXPECT_GE(primaryChanges.count(), 1);  // it reads as acknowledged now
  EXPECT_EQ(recording.count(), 0);
  EXPECT_EQ(panel.count(), 0);
  const auto acknowledged = kinds();
  EXPECT_EQ(std::count(acknowledged.begin(), acknowledged.end(), "acknowledged"), 3);

  engine_.runTest();
  settle();
  EXPECT_EQ(center.property("testMessage").toString(), RecordingAlarmCenter::noCommandTestMessage);
  center.dismissTestMessage();
  EXPECT_TRUE(center.property("testMessage").toString().isEmpty());

  engine_.recordingStopped(std::nullopt, at(30), {{"reason", "stopped"}});
  settle();
  EXPECT_FALSE(center.property("hasLiveRecordingAlarm").toBool());
  EXPECT_EQ(alarms->rowCount(), 0);
  EXPECT_TRUE(center.property("primaryAlarm").toMap().isEmpty());
  EXPECT_EQ(resets.count(), 0);
}

}  // namespace
}  // namespace murmelvane::app
