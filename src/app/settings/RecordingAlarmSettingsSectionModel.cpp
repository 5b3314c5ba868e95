// The recording alarms section's model.
#include "app/settings/RecordingAlarmSettingsSectionModel.h"

#include "app/alarms/RecordingAlarm.h"
#include "app/alarms/RecordingAlarmCenter.h"
#include "app/state/PreferencesModel.h"

namespace murmelvane::app {

RecordingAlarmSettingsSectionModel::RecordingAlarmSettingsSectionModel(PreferencesModel& preferences,
                                                                       RecordingAlarm* alarm,
                                                                       RecordingAlarmCenter* center, QObject* parent)
    : QObject(parent), preferences_(preferences), alarm_(alarm), center_(center) {
  const auto publish = [this] { changes_.publish(); };
  connect(&preferences_, &PreferencesModel::recordingAlarmHookEnabledChanged, this, publish);
  connect(&preferences_, &PreferencesModel::recordingAlarmHookCommandChanged, this, publish);
  changes_.settle();
}

RecordingAlarmSettingsSectionModel::~RecordingAlarmSettingsSectionModel() { lifeline_.end(); }

bool RecordingAlarmSettingsSectionModel::hookEnabled() const { return preferences_.recordingAlarmHookEnabled(); }
void RecordingAlarmSettingsSectionModel::setHookEnabled(bool value) { preferences_.setRecordingAlarmHookEnabled(value); }
QString RecordingAlarmSettingsSectionModel::hookCommand() const { return preferences_.recordingAlarmHookCommand(); }
void RecordingAlarmSettingsSectionModel::setHookCommand(const QString& value) {
  preferences_.setRecordingAlarmHookCommand(value);
}

QString RecordingAlarmSettingsSectionModel::statusTitle() const {
  if (!checkedNotifications_) return QStringLiteral("Recording alarms");
  return notificationProblem_ ? QStringLiteral("Notifications cannot carry alarms")
                              : QStringLiteral("Recording alarms are on");
}

QString RecordingAlarmSettingsSectionModel::statusExplanation() const {
  return notificationProblem_ ? QString::fromStdString(*notificationProblem_) : QString::fromUtf8(defaultExplanation);
}

void RecordingAlarmSettingsSectionModel::shown() {
  if (alarm_ == nullptr) return;
  alarm_->checkNotificationSettings([ref = lifeline_.ref(), this](std::optional<std::string> problem) {
    ref.post([this, problem = std::move(problem)] {
      notificationProblem_ = problem;
      checkedNotifications_ = true;
      changes_.publish();
    });
  });
}

void RecordingAlarmSettingsSectionModel::runTest() {
  if (center_) center_->runTest();
}

}  // namespace murmelvane::app
