// The recording alarms section of the Advanced page: whether notifications can carry alarms (asked
// again each time the section comes on screen), the test of the whole alarm chain, and the alarm
// hook's switch and command, stored at once in the application's preferences.
//
// Threading: a QObject of the main thread; the notification check answers on any thread and is
// applied on the main thread while the model lives.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

#include "app/kit/PropertyChanges.h"
#include "platform/Lifeline.h"

namespace murmelvane::app {

class PreferencesModel;
class RecordingAlarm;
class RecordingAlarmCenter;

class RecordingAlarmSettingsSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(bool hookEnabled READ hookEnabled WRITE setHookEnabled NOTIFY hookEnabledChanged FINAL)
  Q_PROPERTY(QString hookCommand READ hookCommand WRITE setHookCommand NOTIFY hookCommandChanged FINAL)
  Q_PROPERTY(bool hasNotificationProblem READ hasNotificationProblem NOTIFY notificationProblemChanged FINAL)
  Q_PROPERTY(bool checkedNotifications READ checkedNotifications NOTIFY checkedNotificationsChanged FINAL)
  Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY statusTitleChanged FINAL)
  Q_PROPERTY(QString statusExplanation READ statusExplanation NOTIFY notificationProblemChanged FINAL)

 public:
  static constexpr const char* defaultExplanation =
      "If something stops being recorded, the recorder turns red and stays on screen, the tray icon turns red, "
      "and you get one notification. A problem that comes and goes notifies at most once every 10 minutes.";

  // The preferences are required; without the alarm engine and centre the check and the test do nothing.
  RecordingAlarmSettingsSectionModel(PreferencesModel& preferences, RecordingAlarm* alarm,
                                     RecordingAlarmCenter* center, QObject* parent = nullptr);
  ~RecordingAlarmSettingsSectionModel() override;

  bool hookEnabled() const;
  void setHookEnabled(bool value);
  QString hookCommand() const;
  void setHookCommand(const QString& value);
  bool hasNotificationProblem() const { return notificationProblem_.has_value(); }
  bool checkedNotifications() const { return checkedNotifications_; }
  QString statusTitle() const;
  QString statusExplanation() const;

  // The section came on screen: notifications are checked again; the earlier answer stays shown
  // until the new one arrives.
  Q_INVOKABLE void shown();
  // Sends the test notification, shows the alarm panel with the outcome and runs the hook when it
  // is set up; returns at once.
  Q_INVOKABLE void runTest();

 signals:
  // Each property's own, emitted only when its value changed; the notification problem's serves
  // the two properties that show it.
  void hookEnabledChanged();
  void hookCommandChanged();
  void notificationProblemChanged();  // whether there is one, and the explanation that tells it
  void checkedNotificationsChanged();
  void statusTitleChanged();

 private:
  PreferencesModel& preferences_;
  RecordingAlarm* alarm_;
  RecordingAlarmCenter* center_;
  std::optional<std::string> notificationProblem_;
  bool checkedNotifications_ = false;
  PropertyChanges changes_{*this, RecordingAlarmSettingsSectionModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
