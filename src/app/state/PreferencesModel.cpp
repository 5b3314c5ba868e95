// The application's preferences as typed properties.
#include "app/state/PreferencesModel.h"

#include <mutex>

#include "app/state/MeetingAlertTimeout.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/transcription/WhisperModelVariant.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

// What the observer reaches the model through: it may be called on any thread, and once more
// after the model went; the model is set and cleared on the main thread, where the announcements run.
struct PreferencesModel::Relay {
  std::mutex lock;
  PreferencesModel* model = nullptr;  // guarded by lock
};

PreferencesModel::PreferencesModel(platform::Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences), relay_(std::make_shared<Relay>()) {
  relay_->model = this;
  observer_ = preferences_.addObserver([relay = relay_](const std::string& key) {
    // Posted even from the main thread: an observer never repaints inside the write that caused it.
    platform::MainThread::post([relay, key] {
      PreferencesModel* model = nullptr;
      {
        std::lock_guard lock(relay->lock);
        model = relay->model;
      }
      if (model) model->announce(key);
    });
  });
}

PreferencesModel::~PreferencesModel() {
  preferences_.removeObserver(observer_);
  // Announcements already posted, and one still on its way, find no model.
  std::lock_guard lock(relay_->lock);
  relay_->model = nullptr;
}

void PreferencesModel::write(const std::string& key, const std::function<void()>& change) {
  platform::ThreadChecks::assertMainThread("PreferencesModel::write");
  try {
    change();
  } catch (const Error& error) {
    emit writeFailed(QString::fromStdString(key), QString::fromStdString(error.description()));
  } catch (const std::exception& error) {
    emit writeFailed(QString::fromStdString(key), QString::fromUtf8(error.what()));
  }
}

void PreferencesModel::announce(const std::string& key) {
  emit preferenceChanged(QString::fromStdString(key));
  if (key == PreferenceKeys::processingMode) emit processingModeChanged();
  if (key == PreferenceKeys::aiProvider) emit aiProviderChanged();
  if (key == PreferenceKeys::whisperModel) emit whisperModelChanged();
  if (key == PreferenceKeys::whisperLanguage) emit whisperLanguageChanged();
  if (key == PreferenceKeys::codexModel) emit codexModelChanged();
  if (key == PreferenceKeys::codexReasoningEffort) emit codexReasoningEffortChanged();
  if (key == PreferenceKeys::codexServiceTier) emit codexServiceTierChanged();
  if (key == PreferenceKeys::claudeModel) emit claudeModelChanged();
  if (key == PreferenceKeys::claudeEffort) emit claudeEffortChanged();
  if (key == PreferenceKeys::antigravityModel) emit antigravityModelChanged();
  if (key == PreferenceKeys::audioInputDeviceUID) emit audioInputDeviceUIDChanged();
  if (key == PreferenceKeys::recordingAlarmHookCommand) emit recordingAlarmHookCommandChanged();
  if (key == PreferenceKeys::liveTranscriptAutoStart) emit liveTranscriptAutoStartChanged();
  if (key == PreferenceKeys::meetingDetectionEnabled) emit meetingDetectionEnabledChanged();
  if (key == PreferenceKeys::missedMeetingAlertsEnabled) emit missedMeetingAlertsEnabledChanged();
  if (key == PreferenceKeys::audioChannelActivityEnabled) emit audioChannelActivityEnabledChanged();
  if (key == PreferenceKeys::callSpeakerIdentificationEnabled) emit callSpeakerIdentificationEnabledChanged();
  if (key == PreferenceKeys::voiceDiarizationEnabled) emit voiceDiarizationEnabledChanged();
  if (key == PreferenceKeys::anonymousTelemetryEnabled) emit anonymousTelemetryEnabledChanged();
  if (key == PreferenceKeys::notifyWhenMeetingReady) emit notifyWhenMeetingReadyChanged();
  if (key == PreferenceKeys::recordingAlarmHookEnabled) emit recordingAlarmHookEnabledChanged();
  if (key == PreferenceKeys::audioSystemMixLevel) emit audioSystemMixLevelChanged();
  if (key == PreferenceKeys::audioMicMixLevel) emit audioMicMixLevelChanged();
  if (key == PreferenceKeys::meetingAlertTimeout) emit meetingAlertTimeoutChanged();
}

QString PreferencesModel::processingMode() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::processingMode).value_or(PreferenceDefaults::processingMode));
}
void PreferencesModel::setProcessingMode(const QString& value) {
  if (preferences_.contains(PreferenceKeys::processingMode) && processingMode() == value) return;
  write(PreferenceKeys::processingMode, [&] { preferences_.set(PreferenceKeys::processingMode, value.toStdString()); });
}

QString PreferencesModel::aiProvider() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::aiProvider).value_or(PreferenceDefaults::aiProvider));
}
void PreferencesModel::setAiProvider(const QString& value) {
  if (preferences_.contains(PreferenceKeys::aiProvider) && aiProvider() == value) return;
  write(PreferenceKeys::aiProvider, [&] { preferences_.set(PreferenceKeys::aiProvider, value.toStdString()); });
}

QString PreferencesModel::whisperModel() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::whisperModel).value_or(PreferenceDefaults::whisperModel));
}
void PreferencesModel::setWhisperModel(const QString& value) {
  if (preferences_.contains(PreferenceKeys::whisperModel) && whisperModel() == value) return;
  write(PreferenceKeys::whisperModel, [&] { preferences_.set(PreferenceKeys::whisperModel, value.toStdString()); });
}

QString PreferencesModel::whisperLanguage() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::whisperLanguage).value_or(PreferenceDefaults::whisperLanguage));
}
void PreferencesModel::setWhisperLanguage(const QString& value) {
  if (preferences_.contains(PreferenceKeys::whisperLanguage) && whisperLanguage() == value) return;
  write(PreferenceKeys::whisperLanguage, [&] { preferences_.set(PreferenceKeys::whisperLanguage, value.toStdString()); });
}

QString PreferencesModel::codexModel() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::codexModel).value_or(""));
}
void PreferencesModel::setCodexModel(const QString& value) {
  if (preferences_.contains(PreferenceKeys::codexModel) && codexModel() == value) return;
  write(PreferenceKeys::codexModel, [&] { preferences_.set(PreferenceKeys::codexModel, value.toStdString()); });
}

QString PreferencesModel::codexReasoningEffort() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::codexReasoningEffort).value_or(""));
}
void PreferencesModel::setCodexReasoningEffort(const QString& value) {
  if (preferences_.contains(PreferenceKeys::codexReasoningEffort) && codexReasoningEffort() == value) return;
  write(PreferenceKeys::codexReasoningEffort, [&] { preferences_.set(PreferenceKeys::codexReasoningEffort, value.toStdString()); });
}

QString PreferencesModel::codexServiceTier() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::codexServiceTier).value_or(""));
}
void PreferencesModel::setCodexServiceTier(const QString& value) {
  if (preferences_.contains(PreferenceKeys::codexServiceTier) && codexServiceTier() == value) return;
  write(PreferenceKeys::codexServiceTier, [&] { preferences_.set(PreferenceKeys::codexServiceTier, value.toStdString()); });
}

QString PreferencesModel::claudeModel() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::claudeModel).value_or(""));
}
void PreferencesModel::setClaudeModel(const QString& value) {
  if (preferences_.contains(PreferenceKeys::claudeModel) && claudeModel() == value) return;
  write(PreferenceKeys::claudeModel, [&] { preferences_.set(PreferenceKeys::claudeModel, value.toStdString()); });
}

QString PreferencesModel::claudeEffort() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::claudeEffort).value_or(""));
}
void PreferencesModel::setClaudeEffort(const QString& value) {
  if (preferences_.contains(PreferenceKeys::claudeEffort) && claudeEffort() == value) return;
  write(PreferenceKeys::claudeEffort, [&] { preferences_.set(PreferenceKeys::claudeEffort, value.toStdString()); });
}

QString PreferencesModel::antigravityModel() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::antigravityModel).value_or(""));
}
void PreferencesModel::setAntigravityModel(const QString& value) {
  if (preferences_.contains(PreferenceKeys::antigravityModel) && antigravityModel() == value) return;
  write(PreferenceKeys::antigravityModel, [&] { preferences_.set(PreferenceKeys::antigravityModel, value.toStdString()); });
}

QString PreferencesModel::audioInputDeviceUID() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::audioInputDeviceUID).value_or(""));
}
void PreferencesModel::setAudioInputDeviceUID(const QString& value) {
  if (preferences_.contains(PreferenceKeys::audioInputDeviceUID) && audioInputDeviceUID() == value) return;
  write(PreferenceKeys::audioInputDeviceUID, [&] { preferences_.set(PreferenceKeys::audioInputDeviceUID, value.toStdString()); });
}

QString PreferencesModel::recordingAlarmHookCommand() const {
  return QString::fromStdString(preferences_.stringValue(PreferenceKeys::recordingAlarmHookCommand).value_or(""));
}
void PreferencesModel::setRecordingAlarmHookCommand(const QString& value) {
  if (preferences_.contains(PreferenceKeys::recordingAlarmHookCommand) && recordingAlarmHookCommand() == value) return;
  write(PreferenceKeys::recordingAlarmHookCommand, [&] { preferences_.set(PreferenceKeys::recordingAlarmHookCommand, value.toStdString()); });
}

bool PreferencesModel::liveTranscriptAutoStart() const {
  return preferences_.boolValue(PreferenceKeys::liveTranscriptAutoStart).value_or(PreferenceDefaults::liveTranscriptAutoStart);
}
void PreferencesModel::setLiveTranscriptAutoStart(bool value) {
  if (preferences_.contains(PreferenceKeys::liveTranscriptAutoStart) && liveTranscriptAutoStart() == value) return;
  write(PreferenceKeys::liveTranscriptAutoStart, [&] { preferences_.set(PreferenceKeys::liveTranscriptAutoStart, value); });
}

bool PreferencesModel::meetingDetectionEnabled() const {
  return preferences_.boolValue(PreferenceKeys::meetingDetectionEnabled).value_or(PreferenceDefaults::meetingDetectionEnabled);
}
void PreferencesModel::setMeetingDetectionEnabled(bool value) {
  if (preferences_.contains(PreferenceKeys::meetingDetectionEnabled) && meetingDetectionEnabled() == value) return;
  write(PreferenceKeys::meetingDetectionEnabled, [&] { preferences_.set(PreferenceKeys::meetingDetectionEnabled, value); });
}

bool PreferencesModel::missedMeetingAlertsEnabled() const {
  return preferences_.boolValue(PreferenceKeys::missedMeetingAlertsEnabled).value_or(PreferenceDefaults::missedMeetingAlertsEnabled);
}
void PreferencesModel::setMissedMeetingAlertsEnabled(bool value) {
  if (preferences_.contains(PreferenceKeys::missedMeetingAlertsEnabled) && missedMeetingAlertsEnabled() == value) return;
  write(PreferenceKeys::missedMeetingAlertsEnabled, [&] { preferences_.set(PreferenceKeys::missedMeetingAlertsEnabled, value); });
}

bool PreferencesModel::audioChannelActivityEnabled() const {
  return preferences_.boolValue(PreferenceKeys::audioChannelActivityEnabled).value_or(PreferenceDefaults::audioChannelActivityEnabled);
}
void PreferencesModel::setAudioChannelActivityEnabled(bool value) {
  if (preferences_.contains(PreferenceKeys::audioChannelActivityEnabled) && audioChannelActivityEnabled() == value) return;
  write(PreferenceKeys::audioChannelActivityEnabled, [&] { preferences_.set(PreferenceKeys::audioChannelActivityEnabled, value); });
}

bool PreferencesModel::callSpeakerIdentificationEnabled() const {
  return preferences_.boolValue(PreferenceKeys::callSpeakerIdentificationEnabled).value_or(PreferenceDefaults::callSpeakerIdentificationEnabled);
}
void PreferencesModel::setCallSpeakerIdentificationEnabled(bool value) {
  if (preferences_.contains(PreferenceKeys::callSpeakerIdentificationEnabled) && callSpeakerIdentificationEnabled() == value) return;
  write(PreferenceKeys::callSpeakerIdentificationEnabled, [&] { preferences_.set(PreferenceKeys::callSpeakerIdentificationEnabled, value); });
}

bool PreferencesModel::voiceDiarizationEnabled() const {
  return preferences_.boolValue(PreferenceKeys::voiceDiarizationEnabled).value_or(PreferenceDefaults::voiceDiarizationEnabled);
}
void PreferencesModel::setVoiceDiarizationEnabled(bool value) {
  if (preferences_.contains(PreferenceKeys::voiceDiarizationEnabled) && voiceDiarizationEnabled() == value) return;
  write(PreferenceKeys::voiceDiarizationEnabled, [&] { preferences_.set(PreferenceKeys::voiceDiarizationEnabled, value); });
}

bool PreferencesModel::anonymousTelemetryEnabled() const {
  return preferences_.boolValue(PreferenceKeys::anonymousTelemetryEnabled).value_or(PreferenceDefaults::anonymousTelemetryEnabled);
}
void PreferencesModel::setAnonymousTelemetryEnabled(bool value) {
  if (preferences_.contains(PreferenceKeys::anonymousTelemetryEnabled) && anonymousTelemetryEnabled() == value) return;
  write(PreferenceKeys::anonymousTelemetryEnabled, [&] { preferences_.set(PreferenceKeys::anonymousTelemetryEnabled, value); });
}

bool PreferencesModel::notifyWhenMeetingReady() const {
  return preferences_.boolValue(PreferenceKeys::notifyWhenMeetingReady).value_or(PreferenceDefaults::notifyWhenMeetingReady);
}
void PreferencesModel::setNotifyWhenMeetingReady(bool value) {
  if (preferences_.contains(PreferenceKeys::notifyWhenMeetingReady) && notifyWhenMeetingReady() == value) return;
  write(PreferenceKeys::notifyWhenMeetingReady, [&] { preferences_.set(PreferenceKeys::notifyWhenMeetingReady, value); });
}

bool PreferencesModel::recordingAlarmHookEnabled() const {
  return preferences_.boolValue(PreferenceKeys::recordingAlarmHookEnabled).value_or(PreferenceDefaults::recordingAlarmHookEnabled);
}
void PreferencesModel::setRecordingAlarmHookEnabled(bool value) {
  if (preferences_.contains(PreferenceKeys::recordingAlarmHookEnabled) && recordingAlarmHookEnabled() == value) return;
  write(PreferenceKeys::recordingAlarmHookEnabled, [&] { preferences_.set(PreferenceKeys::recordingAlarmHookEnabled, value); });
}

double PreferencesModel::audioSystemMixLevel() const {
  return preferences_.doubleValue(PreferenceKeys::audioSystemMixLevel).value_or(PreferenceDefaults::audioSystemMixLevel);
}
void PreferencesModel::setAudioSystemMixLevel(double value) {
  if (preferences_.contains(PreferenceKeys::audioSystemMixLevel) && audioSystemMixLevel() == value) return;
  write(PreferenceKeys::audioSystemMixLevel, [&] { preferences_.set(PreferenceKeys::audioSystemMixLevel, value); });
}

double PreferencesModel::audioMicMixLevel() const {
  return preferences_.doubleValue(PreferenceKeys::audioMicMixLevel).value_or(PreferenceDefaults::audioMicMixLevel);
}
void PreferencesModel::setAudioMicMixLevel(double value) {
  if (preferences_.contains(PreferenceKeys::audioMicMixLevel) && audioMicMixLevel() == value) return;
  write(PreferenceKeys::audioMicMixLevel, [&] { preferences_.set(PreferenceKeys::audioMicMixLevel, value); });
}

double PreferencesModel::meetingAlertTimeout() const {
  return preferences_.doubleValue(PreferenceKeys::meetingAlertTimeout).value_or(PreferenceDefaults::meetingAlertTimeout);
}
void PreferencesModel::setMeetingAlertTimeout(double value) {
  if (preferences_.contains(PreferenceKeys::meetingAlertTimeout) && meetingAlertTimeout() == value) return;
  write(PreferenceKeys::meetingAlertTimeout, [&] { preferences_.set(PreferenceKeys::meetingAlertTimeout, value); });
}

}  // namespace murmelvane::app
