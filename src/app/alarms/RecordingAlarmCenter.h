// The main-thread side of the recording alarms that the windows observe: the latest snapshot of
// the engine and what is derived from it (the alarms as a list model, the primary alarm, whether a
// live-capture problem lasts, whether a critical alarm waits for the user), each announced on its
// own when it changes, the outcome of the alarm test, and the user's acknowledgements sent back to
// the engine. It also decides when the floating alarm panel is on screen (owning its window's
// controller): after a recording when alarms wait, whenever the person asked for the details, and
// for an alarm test; and it keeps a short notice for 5 s after the last live-capture problem
// cleared.
//
// Threading: main thread only. It is the engine's presenter from construction to destruction.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/alarms/RecordingAlarm.h"
#include "app/alarms/RecordingAlarmPanelController.h"
#include "app/kit/KeyedListModel.h"
#include "platform/Lifeline.h"

namespace murmelvane::app {

class RecordingAlarmCenter : public QObject, public RecordingAlarmPresenting {
  Q_OBJECT
  // One row per alarm in display order, keyed by its code: code, title, detail, severity, origin,
  // raisedAt, updatedAt, acknowledged, isLive.
  Q_PROPERTY(KeyedListModel* alarms READ alarmsModel CONSTANT)
  Q_PROPERTY(QVariantMap primaryAlarm READ primaryAlarmMap NOTIFY primaryAlarmChanged)
  Q_PROPERTY(bool needsPanel READ needsPanel NOTIFY needsPanelChanged)
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(QString notificationProblem READ notificationProblem NOTIFY notificationProblemChanged)
  Q_PROPERTY(bool hasLiveRecordingAlarm READ hasLiveRecordingAlarm NOTIFY hasLiveRecordingAlarmChanged)
  Q_PROPERTY(bool hasUnacknowledgedCriticalAlarm READ hasUnacknowledgedCriticalAlarm NOTIFY
                 hasUnacknowledgedCriticalAlarmChanged)
  Q_PROPERTY(QString microphoneStatus READ microphoneStatus NOTIFY microphoneStatusChanged)
  Q_PROPERTY(QString systemAudioStatus READ systemAudioStatus NOTIFY systemAudioStatusChanged)
  Q_PROPERTY(QString testMessage READ testMessage NOTIFY testMessageChanged)
  // The live-capture alarm that cleared last, for 5 s: code, title, detail (of the clearing),
  // raisedAt, at (when it cleared); empty when there is none.
  Q_PROPERTY(QVariantMap recentlyRecovered READ recentlyRecoveredMap NOTIFY recentlyRecoveredChanged)
  // The person asked to see the alarms.
  Q_PROPERTY(bool panelRequested READ panelRequested NOTIFY panelRequestedChanged)

 public:
  // Shown when the test ran without a hook command.
  static constexpr const char* noCommandTestMessage =
      "Notification and this panel are working. No alarm command is configured.";

  struct RecoveredAlarm {
    ActiveRecordingAlarm alarm;  // as it stood when it cleared
    std::string detail;          // of the clearing
    platform::TimePoint at;
    bool operator==(const RecoveredAlarm&) const = default;
  };
  static constexpr std::chrono::milliseconds recoveredNoticeDuration{5000};

  // The recovery notice's timer and the panel's delayed steps run on `timers`, the panel is placed
  // on `screens` (the application's when null).
  explicit RecordingAlarmCenter(RecordingAlarm& engine, PanelTimers* timers = nullptr,
                                const PanelScreenSource* screens = nullptr, QObject* parent = nullptr);
  ~RecordingAlarmCenter() override;

  const RecordingAlarmSnapshot& snapshot() const { return snapshot_; }
  std::optional<ActiveRecordingAlarm> primaryAlarm() const;
  // Recording, with at least one alarm that names an ongoing capture problem.
  bool hasLiveRecordingAlarm() const;
  bool hasUnacknowledgedCriticalAlarm() const;

  KeyedListModel* alarmsModel() { return &alarmsModel_; }
  QVariantMap primaryAlarmMap() const;
  bool needsPanel() const { return snapshot_.needsPanel; }
  bool isRecording() const { return snapshot_.isRecording; }
  QString notificationProblem() const;
  QString microphoneStatus() const;
  QString systemAudioStatus() const;
  QString testMessage() const;
  const std::optional<RecoveredAlarm>& recentlyRecovered() const { return recentlyRecovered_; }
  QVariantMap recentlyRecoveredMap() const;
  bool panelRequested() const { return panelRequested_; }
  // The test message, a request for the details while something is to be seen, or alarms waiting
  // after a recording.
  bool shouldShowPanel() const;
  RecordingAlarmPanelController& panel() { return panel_; }

  // Opens the alarm details: the panel comes up (forced to the front) and, while recording, the
  // recorder beside it.
  Q_INVOKABLE void showDetails();
  // The panel's "Show recorder".
  Q_INVOKABLE void requestShowRecorder() { emit showRecorder(); }
  // All floating panels are asserted again.
  void reassertPanel() { panel_.reassert(); }

  // One acknowledgement per unacknowledged alarm and per informational alarm (which leaves the
  // book only when acknowledged), none for an acknowledged live-capture alarm; clears the test message.
  Q_INVOKABLE void acknowledgeAll();
  Q_INVOKABLE void dismissTestMessage();
  Q_INVOKABLE void runTest();

  void present(const RecordingAlarmSnapshot& snapshot,
               const std::optional<RecordingAlarmBook::Change>& change) override;
  void presentTestResult(const std::optional<std::string>& message) override;

 signals:
  void primaryAlarmChanged();
  void needsPanelChanged();
  void isRecordingChanged();
  void notificationProblemChanged();
  void hasLiveRecordingAlarmChanged();
  void hasUnacknowledgedCriticalAlarmChanged();
  void microphoneStatusChanged();
  void systemAudioStatusChanged();
  void testMessageChanged();
  // A live-capture problem was raised or got worse during a recording: the recorder must be seen.
  void alarmNeedsOverlay(const QString& code);
  // The recorder overlay should come up (the details were opened while recording, "Show recorder").
  void showRecorder();
  void recentlyRecoveredChanged();
  void panelRequestedChanged();

 private:
  RecordingAlarm& engine_;
  RecordingAlarmSnapshot snapshot_;
  KeyedListModel alarmsModel_{{"code", "title", "detail", "severity", "origin", "raisedAt", "updatedAt",
                               "acknowledged", "isLive"}};
  std::optional<std::string> testMessage_;
  std::optional<RecoveredAlarm> recentlyRecovered_;
  bool panelRequested_ = false;
  PanelTimers& timers_;
  RecordingAlarmPanelController panel_;
  std::uint64_t recoveredDismissal_ = 0;
  platform::Lifeline lifeline_;

  void showRecovered(RecoveredAlarm recovered);
  void setRecentlyRecovered(std::optional<RecoveredAlarm> recovered);
  void setPanelRequested(bool requested);
  void updatePanel(bool forceShow) { panel_.update(shouldShowPanel(), forceShow); }
};

}  // namespace murmelvane::app
