// What the alarm views show: the rules shared by the source capsules, the overlay's banner and the
// sidebar's card row (RecordingAlarmViews, a QML singleton: status texts and colours, tooltips and
// spoken labels, the titles with the count of other alarms, the alarm symbols, clock times), and
// the floating alarm panel's content (RecordingAlarmPanelModel): its state (an active alarm, the
// recovery notice, an alarm test), border, header, texts, the other alarms, and its buttons.
//
// Threading: main thread.
#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "app/kit/PropertyChanges.h"

namespace murmelvane::app {

class RecordingAlarmCenter;

class RecordingAlarmViews : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit RecordingAlarmViews(QObject* parent = nullptr) : QObject(parent) {}

  // A source's status ("off", "waiting", "live", "late", "lost", "paused") as the capsule says it.
  Q_INVOKABLE QString statusText(const QString& status) const;
  // "gray", "green", "orange" or "red".
  Q_INVOKABLE QString statusColorName(const QString& status) const;
  Q_INVOKABLE bool isProblemStatus(const QString& status) const;
  // A muted source is struck through while it is healthy; a problem is never struck through.
  Q_INVOKABLE bool isStruckThrough(const QString& status, bool muted) const;
  // "SYSTEM: receiving audio", "MIC: muted".
  Q_INVOKABLE QString capsuleTooltip(const QString& label, const QString& status, bool muted) const;
  // "System audio receiving audio": muting is not mentioned.
  Q_INVOKABLE QString capsuleSpokenLabel(const QString& label, const QString& status) const;
  // The banner's title line: "Title  +2" with other alarms.
  Q_INVOKABLE QString bannerTitle(const QString& title, int otherCount) const;
  // The card row's title: "Title (+1 more)" with other alarms.
  Q_INVOKABLE QString cardTitle(const QString& title, int otherCount) const;
  // A detail on one line: each line break a space.
  Q_INVOKABLE QString oneLine(const QString& detail) const;
  // "Recording problem: Title. Detail"; empty without a title and a detail.
  Q_INVOKABLE QString spokenAlarm(const QString& title, const QString& detail) const;
  // The symbol of an alarm code ("microphoneStalled" → "mic.slash.fill").
  Q_INVOKABLE QString symbolName(const QString& code) const;
  // "red" for a critical alarm, "orange" for a warning.
  Q_INVOKABLE QString severityColorName(const QString& severity) const;
  // The local time of day, "HH:mm:ss".
  Q_INVOKABLE QString clockTime(const QDateTime& time) const;
  // The alarms besides the primary one.
  Q_INVOKABLE int otherCount(int alarmCount) const { return alarmCount > 1 ? alarmCount - 1 : 0; }
};

// The alarms after the primary one, in the snapshot's order: title, since ("since 10:42:07"),
// colorName (the severity's).
class RecordingAlarmOtherAlarmsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The other alarms belong to the alarm panel's model")

 public:
  enum Role { titleRole = Qt::UserRole + 1, sinceRole, colorNameRole };
  struct Row {
    QString title, since, colorName;
    bool operator==(const Row&) const = default;
  };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void setRows(std::vector<Row> rows);

 private:
  std::vector<Row> rows_;
};

class RecordingAlarmPanelModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The alarm panel's model is made for its window")

  // "active" (the primary alarm), "recovered" (the 5 s notice), "test" (an alarm test's outcome) or
  // "empty", first match wins.
  Q_PROPERTY(QString state READ state NOTIFY stateChanged FINAL)
  // The border: the primary alarm's severity colour ("red", "orange"), "green" for the notice,
  // "neutral" (white at 0.3) otherwise.
  Q_PROPERTY(QString borderColorName READ borderColorName NOTIFY borderColorNameChanged FINAL)
  Q_PROPERTY(QString iconSymbol READ iconSymbol NOTIFY iconSymbolChanged FINAL)
  Q_PROPERTY(QString iconColorName READ iconColorName NOTIFY iconColorNameChanged FINAL)
  Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged FINAL)
  Q_PROPERTY(QString detail READ detail NOTIFY detailChanged FINAL)
  Q_PROPERTY(bool showsDetail READ showsDetail NOTIFY showsDetailChanged FINAL)
  Q_PROPERTY(murmelvane::app::RecordingAlarmOtherAlarmsModel* otherAlarms READ otherAlarms CONSTANT FINAL)
  Q_PROPERTY(bool showsIndicators READ showsIndicators NOTIFY showsIndicatorsChanged FINAL)
  Q_PROPERTY(QString microphoneStatus READ microphoneStatus NOTIFY microphoneStatusChanged FINAL)
  Q_PROPERTY(QString systemAudioStatus READ systemAudioStatus NOTIFY systemAudioStatusChanged FINAL)
  Q_PROPERTY(QString notificationProblem READ notificationProblem NOTIFY notificationProblemChanged FINAL)
  Q_PROPERTY(bool showsRecorderButton READ showsRecorderButton NOTIFY showsIndicatorsChanged FINAL)
  Q_PROPERTY(int panelWidth READ panelWidth CONSTANT FINAL)

 public:
  explicit RecordingAlarmPanelModel(RecordingAlarmCenter& center, QObject* parent = nullptr);

  QString state() const;
  QString borderColorName() const;
  QString iconSymbol() const;
  QString iconColorName() const;
  QString title() const;
  QString subtitle() const;
  QString detail() const;
  bool showsDetail() const;
  RecordingAlarmOtherAlarmsModel* otherAlarms() { return &otherAlarms_; }
  bool showsIndicators() const;
  QString microphoneStatus() const;
  QString systemAudioStatus() const;
  QString notificationProblem() const;
  bool showsRecorderButton() const;
  int panelWidth() const { return 380; }

  // "OK" of the active state: every alarm acknowledged.
  Q_INVOKABLE void acknowledge();
  Q_INVOKABLE void showRecorder();
  // "OK" of the test state.
  Q_INVOKABLE void dismissTest();
  // Return: "OK" of the active or the test state.
  Q_INVOKABLE void pressDefault();
  // Escape: the panel goes as its "OK" sends it, and the recovery notice, which has none, goes as
  // acknowledging the alarms ends it.
  Q_INVOKABLE void dismiss();
  // "Settings": the desktop's notification settings, or a short how-to where there are none.
  Q_INVOKABLE void openNotificationSettings();

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void stateChanged();
  void borderColorNameChanged();
  void iconSymbolChanged();
  void iconColorNameChanged();
  void titleChanged();
  void subtitleChanged();
  void detailChanged();
  void showsDetailChanged();
  void showsIndicatorsChanged();  // and the recorder button: both an active alarm while recording
  void microphoneStatusChanged();
  void systemAudioStatusChanged();
  void notificationProblemChanged();

 private:
  void refresh();

  RecordingAlarmCenter& center_;
  RecordingAlarmOtherAlarmsModel otherAlarms_;
  PropertyChanges changes_{*this, RecordingAlarmPanelModel::staticMetaObject};
};

}  // namespace murmelvane::app
