// The application's preferences as typed properties.
#include "app/state/PreferencesModel.h"

#include <mutex>

#include "app/state/MeetingAlertTimeout.h"
#include "core/transcription/WhisperModelVariant.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"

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
  if (key == "processing_mode") emit processingModeChanged();
  if (key == "ai_provider") emit aiProviderChanged();
  if (key == "whisper_model") emit whisperModelChanged();
  if (key == "whisper_language") emit whisperLanguageChanged();
  if (key == "codex_model") emit codexModelChanged();
  if (key == "codex_reasoning_effort") emit codexReasoningEffortChanged();
  if (key == "codex_service_tier") emit codexServiceTierChanged();
  if (key == "claude_model") emit claudeModelChanged();
  if (key == "claude_effort") emit claudeEffortChanged();
  if (key == "antigravity_model") emit antigravityModelChanged();
  if (key == "audio_input_device_uid") emit audioInputDeviceUIDChanged();
  if (key == "recording_alarm_hook_command") emit recordingAlarmHookCommandChanged();
  if (key == "live_transcript_auto_start") emit liveTranscriptAutoStartChanged();
  if (key == "meeting_detection_enabled") emit meetingDetectionEnabledChanged();
  if (key == "missed_meeting_alerts_enabled") emit missedMeetingAlertsEnabledChanged();
  if (key == "audio_channel_activity_enabled") emit audioChannelActivityEnabledChanged();
  if (key == "call_speaker_identification_enabled") emit callSpeakerIdentificationEnabledChanged();
  if (key == "voice_diarization_enabled") emit voiceDiarizationEnabledChanged();
  if (key == "anonymous_telemetry_enabled") emit anonymousTelemetryEnabledChanged();
  if (key == "notify_when_meeting_ready") emit notifyWhenMeetingReadyChanged();
  if (key == "recording_alarm_hook_enabled") emit recordingAlarmHookEnabledChanged();
  if (key == "audio_system_mix_level") emit audioSystemMixLevelChanged();
  if (key == "audio_mic_mix_level") emit audioMicMixLevelChanged();
  if (key == "meeting_alert_timeout") emit meetingAlertTimeoutChanged();
}

QString PreferencesModel::processingMode() const {
  return QString::fromStdString(preferences_.stringValue("processing_mode").value_or("gemini"));
}
void PreferencesModel::setProcessingMode(const QString& value) {
  if (preferences_.contains("processing_mode") && processingMode() == value) return;
  write("processing_mode", [&] { preferences_.set("processing_mode", value.toStdString()); });
}

QString PreferencesModel::aiProvider() const {
  return QString::fromStdString(preferences_.stringValue("ai_provider").value_or("gemini"));
}
void PreferencesModel::setAiProvider(const QString& value) {
  if (preferences_.contains("ai_provider") && aiProvider() == value) return;
  write("ai_provider", [&] { preferences_.set("ai_provider", value.toStdString()); });
}

QString PreferencesModel::whisperModel() const {
  return QString::fromStdString(preferences_.stringValue("whisper_model").value_or(WhisperModelVariant::defaultModelId));
}
void PreferencesModel::setWhisperModel(const QString& value) {
  if (preferences_.contains("whisper_model") && whisperModel() == value) return;
  write("whisper_model", [&] { preferences_.set("whisper_model", value.toStdString()); });
}

QString PreferencesModel::whisperLanguage() const {
  return QString::fromStdString(preferences_.stringValue("whisper_language").value_or("auto"));
}
void PreferencesModel::setWhisperLanguage(const QString& value) {
  if (preferences_.contains("whisper_language") && whisperLanguage() == value) return;
  write("whisper_language", [&] { preferences_.set("whisper_language", value.toStdString()); });
}

QString PreferencesModel::codexModel() const {
  return QString::fromStdString(preferences_.stringValue("codex_model").value_or(""));
}
void PreferencesModel::setCodexModel(const QString& value) {
  if (preferences_.contains("codex_model") && codexModel() == value) return;
  write("codex_model", [&] { preferences_.set("codex_model", value.toStdString()); });
}

QString PreferencesModel::codexReasoningEffort() const {
  return QString::fromStdString(preferences_.stringValue("codex_reasoning_effort").value_or(""));
}
void PreferencesModel::setCodexReasoningEffort(const QString& value) {
  if (preferences_.contains("codex_reasoning_effort") && codexReasoningEffort() == value) return;
  write("codex_reasoning_effort", [&] { preferences_.set("codex_reasoning_effort", value.toStdString()); });
}

QString PreferencesModel::codexServiceTier() const {
  return QString::fromStdString(preferences_.stringValue("codex_service_tier").value_or(""));
}
void PreferencesModel::setCodexServiceTier(const QString& value) {
  if (preferences_.contains("codex_service_tier") && codexServiceTier() == value) return;
  write("codex_service_tier", [&] { preferences_.set("codex_service_tier", value.toStdString()); });
}

QString PreferencesModel::claudeModel() const {
  return QString::fromStdString(preferences_.stringValue("claude_model").value_or(""));
}
void PreferencesModel::setClaudeModel(const QString& value) {
  if (preferences_.contains("claude_model") && claudeModel() == value) return;
  write("claude_model", [&] { preferences_.set("claude_model", value.toStdString()); });
}

QString PreferencesModel::claudeEffort() const {
  return QString::fromStdString(preferences_.stringValue("claude_effort").value_or(""));
}
void PreferencesModel::setClaudeEffort(const QString& value) {
  if (preferences_.contains("claude_effort") && claudeEffort() == value) return;
  write("claude_effort", [&] { preferences_.set("claude_effort", value.toStdString()); });
}

QString PreferencesModel::antigravityModel() const {
  return QString::fromStdString(preferences_.stringValue("antigravity_model").value_or(""));
}
void PreferencesModel::setAntigravityModel(const QString& value) {
  if (preferences_.contains("antigravity_model") && antigravityModel() == value) return;
  write("antigravity_model", [&] { preferences_.set("antigravity_model", value.toStdString()); });
}

QString PreferencesModel::audioInputDeviceUID() const {
  return QString::fromStdString(preferences_.stringValue("audio_input_device_uid").value_or(""));
}
void PreferencesModel::setAudioInputDeviceUID(const QString& value) {
  if (preferences_.contains("audio_input_device_uid") && audioInputDeviceUID() == value) return;
  write("audio_input_device_uid", [&] { preferences_.set("audio_input_device_uid", value.toStdString()); });
}

QString PreferencesModel::recordingAlarmHookCommand() const {
  return QString::fromStdString(preferences_.stringValue("recording_alarm_hook_command").value_or(""));
}
void PreferencesModel::setRecordingAlarmHookCommand(const QString& value) {
  if (preferences_.contains("recording_alarm_hook_command") && recordingAlarmHookCommand() == value) return;
  write("recording_alarm_hook_command", [&] { preferences_.set("recording_alarm_hook_command", value.toStdString()); });
}

bool PreferencesModel::liveTranscriptAutoStart() const {
  return preferences_.boolValue("live_transcript_auto_start").value_or(false);
}
void PreferencesModel::setLiveTranscriptAutoStart(bool value) {
  if (preferences_.contains("live_transcript_auto_start") && liveTranscriptAutoStart() == value) return;
  write("live_transcript_auto_start", [&] { preferences_.set("live_transcript_auto_start", value); });
}

bool PreferencesModel::meetingDetectionEnabled() const {
  return preferences_.boolValue("meeting_detection_enabled").value_or(true);
}
void PreferencesModel::setMeetingDetectionEnabled(bool value) {
  if (preferences_.contains("meeting_detection_enabled") && meetingDetectionEnabled() == value) return;
  write("meeting_detection_enabled", [&] { preferences_.set("meeting_detection_enabled", value); });
}

bool PreferencesModel::missedMeetingAlertsEnabled() const {
  return preferences_.boolValue("missed_meeting_alerts_enabled").value_or(true);
}
void PreferencesModel::setMissedMeetingAlertsEnabled(bool value) {
  if (preferences_.contains("missed_meeting_alerts_enabled") && missedMeetingAlertsEnabled() == value) return;
  write("missed_meeting_alerts_enabled", [&] { preferences_.set("missed_meeting_alerts_enabled", value); });
}

bool PreferencesModel::audioChannelActivityEnabled() const {
  return preferences_.boolValue("audio_channel_activity_enabled").value_or(true);
}
void PreferencesModel::setAudioChannelActivityEnabled(bool value) {
  if (preferences_.contains("audio_channel_activity_enabled") && audioChannelActivityEnabled() == value) return;
  write("audio_channel_activity_enabled", [&] { preferences_.set("audio_channel_activity_enabled", value); });
}

bool PreferencesModel::callSpeakerIdentificationEnabled() const {
  return preferences_.boolValue("call_speaker_identification_enabled").value_or(true);
}
void PreferencesModel::setCallSpeakerIdentificationEnabled(bool value) {
  if (preferences_.contains("call_speaker_identification_enabled") && callSpeakerIdentificationEnabled() == value) return;
  write("call_speaker_identification_enabled", [&] { preferences_.set("call_speaker_identification_enabled", value); });
}

bool PreferencesModel::voiceDiarizationEnabled() const {
  return preferences_.boolValue("voice_diarization_enabled").value_or(true);
}
void PreferencesModel::setVoiceDiarizationEnabled(bool value) {
  if (preferences_.contains("voice_diarization_enabled") && voiceDiarizationEnabled() == value) return;
  write("voice_diarization_enabled", [&] { preferences_.set("voice_diarization_enabled", value); });
}

bool PreferencesModel::anonymousTelemetryEnabled() const {
  return preferences_.boolValue("anonymous_telemetry_enabled").value_or(false);
}
void PreferencesModel::setAnonymousTelemetryEnabled(bool value) {
  if (preferences_.contains("anonymous_telemetry_enabled") && anonymousTelemetryEnabled() == value) return;
  write("anonymous_telemetry_enabled", [&] { preferences_.set("anonymous_telemetry_enabled", value); });
}

bool PreferencesModel::notifyWhenMeetingReady() const {
  return preferences_.boolValue("notify_when_meeting_ready").value_or(true);
}
void PreferencesModel::setNotifyWhenMeetingReady(bool value) {
  if (preferences_.contains("notify_when_meeting_ready") && notifyWhenMeetingReady() == value) return;
  write("notify_when_meeting_ready", [&] { preferences_.set("notify_when_meeting_ready", value); });
}

bool PreferencesModel::recordingAlarmHookEnabled() const {
  return preferences_.boolValue("recording_alarm_hook_enabled").value_or(false);
}
void PreferencesModel::setRecordingAlarmHookEnabled(bool value) {
  if (preferences_.contains("recording_alarm_hook_enabled") && recordingAlarmHookEnabled() == value) return;
  write("recording_alarm_hook_enabled", [&] { preferences_.set("recording_alarm_hook_enabled", value); });
}

double PreferencesModel::audioSystemMixLevel() const {
  return preferences_.doubleValue("audio_system_mix_level").value_or(0.699999988079071);
}
void PreferencesModel::setAudioSystemMixLevel(double value) {
  if (preferences_.contains("audio_system_mix_level") && audioSystemMixLevel() == value) return;
  write("audio_system_mix_level", [&] { preferences_.set("audio_system_mix_level", value); });
}

double PreferencesModel::audioMicMixLevel() const {
  return preferences_.doubleValue("audio_mic_mix_level").value_or(1.0);
}
void PreferencesModel::setAudioMicMixLevel(double value) {
  if (preferences_.contains("audio_mic_mix_level") && audioMicMixLevel() == value) return;
  write("audio_mic_mix_level", [&] { preferences_.set("audio_mic_mix_level", value); });
}

double PreferencesModel::meetingAlertTimeout() const {
  return preferences_.doubleValue(MeetingAlertTimeout::key).value_or(MeetingAlertTimeout::defaultSeconds);
}
void PreferencesModel::setMeetingAlertTimeout(double value) {
  if (preferences_.contains("meeting_alert_timeout") && meetingAlertTimeout() == value) return;
  write("meeting_alert_timeout", [&] { preferences_.set("meeting_alert_timeout", value); });
}

}  // namespace murmelvane::app
