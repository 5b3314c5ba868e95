// The alarm model the windows observe.
#include "app/alarms/RecordingAlarmCenter.h"

#include <QDateTime>

#include <algorithm>

#include "app/kit/PanelTimers.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

namespace {

QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QDateTime dateTime(platform::TimePoint time) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

KeyedListModel::Row row(const ActiveRecordingAlarm& alarm) {
  const QString code = text(recordingAlarmCodeName(alarm.code));
  return {code,
          {code, text(recordingAlarmTitle(alarm.code)), text(alarm.detail),
           text(recordingAlarmSeverityName(alarm.severity)), text(recordingAlarmOriginName(alarm.origin)),
           dateTime(alarm.raisedAt), dateTime(alarm.updatedAt), alarm.acknowledged,
           isLiveRecordingAlarm(alarm.code)}};
}

}  // namespace

RecordingAlarmCenter::RecordingAlarmCenter(RecordingAlarm& engine, PanelTimers* timers,
                                           const PanelScreenSource* screens, QObject* parent)
    : QObject(parent),
      engine_(engine),
      timers_(timers ? *timers : PanelTimers::system()),
      panel_(timers, screens) {
  engine_.setPresenter(this);
}

RecordingAlarmCenter::~RecordingAlarmCenter() {
  lifeline_.end();
  if (engine_.presenter() == this) engine_.setPresenter(nullptr);
}

QVariantMap RecordingAlarmCenter::recentlyRecoveredMap() const {
  if (!recentlyRecovered_) return {};
  const auto& alarm = recentlyRecovered_->alarm;
  return {{"code", text(recordingAlarmCodeName(alarm.code))},
          {"title", text(recordingAlarmTitle(alarm.code))},
          {"detail", text(recentlyRecovered_->detail)},
          {"raisedAt", dateTime(alarm.raisedAt)},
          {"at", dateTime(recentlyRecovered_->at)}};
}

void RecordingAlarmCenter::setRecentlyRecovered(std::optional<RecoveredAlarm> recovered) {
  if (recentlyRecovered_ == recovered) return;
  recentlyRecovered_ = std::move(recovered);
  emit recentlyRecoveredChanged();
}

void RecordingAlarmCenter::setPanelRequested(bool requested) {
  if (panelRequested_ == requested) return;
  panelRequested_ = requested;
  emit panelRequestedChanged();
}

bool RecordingAlarmCenter::shouldShowPanel() const {
  if (testMessage_) return true;
  if (panelRequested_) return !snapshot_.alarms.empty() || recentlyRecovered_.has_value();
  // While a recording runs its alarms are the recorder overlay's, unless the details were asked for.
  return snapshot_.needsPanel && !snapshot_.isRecording;
}

void RecordingAlarmCenter::showRecovered(RecoveredAlarm recovered) {
  platform::ThreadChecks::assertMainThread("RecordingAlarmCenter::showRecovered");
  setRecentlyRecovered(recovered);
  const std::uint64_t dismissal = ++recoveredDismissal_;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  timers_.after(recoveredNoticeDuration, [this, alive, dismissal, recovered] {
    if (!alive.isAlive()) return;
    if (dismissal != recoveredDismissal_) return;  // withdrawn or replaced meanwhile
    if (recentlyRecovered_ != recovered) return;
    setRecentlyRecovered(std::nullopt);
    if (snapshot_.alarms.empty()) setPanelRequested(false);
    updatePanel(false);
  });
}

void RecordingAlarmCenter::showDetails() {
  platform::ThreadChecks::assertMainThread("RecordingAlarmCenter::showDetails");
  setPanelRequested(true);
  updatePanel(true);
  if (snapshot_.isRecording) emit showRecorder();
}

std::optional<ActiveRecordingAlarm> RecordingAlarmCenter::primaryAlarm() const {
  if (snapshot_.alarms.empty()) return std::nullopt;
  return snapshot_.alarms.front();
}

bool RecordingAlarmCenter::hasLiveRecordingAlarm() const {
  return snapshot_.isRecording &&
         std::any_of(snapshot_.alarms.begin(), snapshot_.alarms.end(),
                     [](const auto& alarm) { return isLiveRecordingAlarm(alarm.code); });
}

bool RecordingAlarmCenter::hasUnacknowledgedCriticalAlarm() const {
  return std::any_of(snapshot_.alarms.begin(), snapshot_.alarms.end(), [](const auto& alarm) {
    return alarm.severity == RecordingAlarmSeverity::critical && !alarm.acknowledged;
  });
}

QVariantMap RecordingAlarmCenter::primaryAlarmMap() const {
  return alarmsModel_.get(0);
}

QString RecordingAlarmCenter::notificationProblem() const {
  return snapshot_.notificationProblem ? text(*snapshot_.notificationProblem) : QString();
}

QString RecordingAlarmCenter::microphoneStatus() const {
  return text(recordingSourceStatusName(snapshot_.indicators.microphone.status));
}

QString RecordingAlarmCenter::systemAudioStatus() const {
  return text(recordingSourceStatusName(snapshot_.indicators.system.status));
}

QString RecordingAlarmCenter::testMessage() const {
  return testMessage_ ? text(*testMessage_) : QString();
}

void RecordingAlarmCenter::acknowledgeAll() {
  platform::ThreadChecks::assertMainThread("RecordingAlarmCenter::acknowledgeAll");
  for (const auto& alarm : snapshot_.alarms) {
    if (!alarm.acknowledged || !isLiveRecordingAlarm(alarm.code)) engine_.acknowledge(alarm.code);
  }
  // The pending dismissal, when it fires, finds the notice gone and does nothing.
  setRecentlyRecovered(std::nullopt);
  if (testMessage_) {
    testMessage_.reset();
    emit testMessageChanged();
  }
  setPanelRequested(false);
  updatePanel(false);
}

void RecordingAlarmCenter::dismissTestMessage() {
  platform::ThreadChecks::assertMainThread("RecordingAlarmCenter::dismissTestMessage");
  if (testMessage_) {
    testMessage_.reset();
    emit testMessageChanged();
  }
  updatePanel(false);
}

void RecordingAlarmCenter::runTest() {
  platform::ThreadChecks::assertMainThread("RecordingAlarmCenter::runTest");
  engine_.runTest();
}

void RecordingAlarmCenter::present(const RecordingAlarmSnapshot& snapshot,
                                   const std::optional<RecordingAlarmBook::Change>& change) {
  platform::ThreadChecks::assertMainThread("RecordingAlarmCenter::present");
  if (!(snapshot == snapshot_)) {
    // What the views show of the snapshot before and after: only what changed is announced.
    struct Shown {
      QVariantMap primaryAlarm;
      bool needsPanel, isRecording, hasLiveRecordingAlarm, hasUnacknowledgedCriticalAlarm;
      QString notificationProblem, microphoneStatus, systemAudioStatus;
    };
    auto shown = [this] {
      return Shown{primaryAlarmMap(),      needsPanel(),         isRecording(),       hasLiveRecordingAlarm(),
                   hasUnacknowledgedCriticalAlarm(), notificationProblem(), microphoneStatus(),
                   systemAudioStatus()};
    };
    const Shown before = shown();
    snapshot_ = snapshot;
    std::vector<KeyedListModel::Row> rows;
    for (const auto& alarm : snapshot_.alarms) rows.push_back(row(alarm));
    alarmsModel_.setRows(std::move(rows));
    const Shown after = shown();
    if (before.primaryAlarm != after.primaryAlarm) emit primaryAlarmChanged();
    if (before.needsPanel != after.needsPanel) emit needsPanelChanged();
    if (before.isRecording != after.isRecording) emit isRecordingChanged();
    if (before.notificationProblem != after.notificationProblem) emit notificationProblemChanged();
    if (before.hasLiveRecordingAlarm != after.hasLiveRecordingAlarm) emit hasLiveRecordingAlarmChanged();
    if (before.hasUnacknowledgedCriticalAlarm != after.hasUnacknowledgedCriticalAlarm)
      emit hasUnacknowledgedCriticalAlarmChanged();
    if (before.microphoneStatus != after.microphoneStatus) emit microphoneStatusChanged();
    if (before.systemAudioStatus != after.systemAudioStatus) emit systemAudioStatusChanged();
  }
  if (change) {
    const ActiveRecordingAlarm* worse = nullptr;
    if (const auto* raised = std::get_if<RecordingAlarmBook::Raised>(&*change)) worse = &raised->alarm;
    if (const auto* escalated = std::get_if<RecordingAlarmBook::Escalated>(&*change)) worse = &escalated->alarm;
    if (worse != nullptr) {
      // A new problem withdraws the recovery notice at once.
      ++recoveredDismissal_;
      setRecentlyRecovered(std::nullopt);
      if (snapshot_.isRecording && isLiveRecordingAlarm(worse->code))
        emit alarmNeedsOverlay(text(recordingAlarmCodeName(worse->code)));
    }
    if (const auto* cleared = std::get_if<RecordingAlarmBook::Cleared>(&*change)) {
      const bool liveLeft = std::any_of(snapshot_.alarms.begin(), snapshot_.alarms.end(),
                                        [](const auto& alarm) { return isLiveRecordingAlarm(alarm.code); });
      if (isLiveRecordingAlarm(cleared->alarm.code) && !liveLeft)
        showRecovered({cleared->alarm, cleared->detail, cleared->at});
    }
  }
  if (snapshot_.alarms.empty() && !recentlyRecovered_) setPanelRequested(false);
  updatePanel(false);
}

void RecordingAlarmCenter::presentTestResult(const std::optional<std::string>& message) {
  platform::ThreadChecks::assertMainThread("RecordingAlarmCenter::presentTestResult");
  testMessage_ = message.value_or(noCommandTestMessage);
  emit testMessageChanged();
  updatePanel(false);
}

}  // namespace murmelvane::app
