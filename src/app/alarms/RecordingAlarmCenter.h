// The main-thread side of the recording alarms that the windows observe: the latest snapshot of
// the engine and what is derived from it (the alarms as a list model, the primary alarm, whether a
// live-capture problem lasts, whether a critical alarm waits for the user), each announced on its
// own when it changes, the outcome of the alarm test, and the user's acknowledgements sent back to
// the engine.
//
// Threading: main thread only. It is the engine's presenter from construction to destruction.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "app/alarms/RecordingAlarm.h"
#include "app/shell/KeyedListModel.h"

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

 public:
  // Shown when the test ran without a hook command.
  static constexpr const char* noCommandTestMessage =
      "Notification and this panel are working. No alarm command is configured.";

  explicit RecordingAlarmCenter(RecordingAlarm& engine, QObject* parent = nullptr);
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

 private:
  RecordingAlarm& engine_;
  RecordingAlarmSnapshot snapshot_;
  KeyedListModel alarmsModel_{{"code", "title", "detail", "severity", "origin", "raisedAt", "updatedAt",
                               "acknowledged", "isLive"}};
  std::optional<std::string> testMessage_;
};

}  // namespace murmelvane::app
