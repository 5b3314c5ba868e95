// The application's preferences as typed properties the views bind to: each key the settings read
// and write has its property, with the default that applies while the key is absent (a stored value
// of another type reads as absent too), and a signal of its own. A change, made here, by another
// part of the application on any thread, or by another process, is announced on the main thread.
// A write that fails (the file is malformed or cannot be written) leaves the value as it was and is
// told through writeFailed.
// Threading: a QObject of the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class PreferencesModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString processingMode READ processingMode WRITE setProcessingMode NOTIFY processingModeChanged)
  Q_PROPERTY(QString aiProvider READ aiProvider WRITE setAiProvider NOTIFY aiProviderChanged)
  Q_PROPERTY(QString whisperModel READ whisperModel WRITE setWhisperModel NOTIFY whisperModelChanged)
  Q_PROPERTY(QString whisperLanguage READ whisperLanguage WRITE setWhisperLanguage NOTIFY whisperLanguageChanged)
  Q_PROPERTY(QString codexModel READ codexModel WRITE setCodexModel NOTIFY codexModelChanged)
  Q_PROPERTY(QString codexReasoningEffort READ codexReasoningEffort WRITE setCodexReasoningEffort NOTIFY codexReasoningEffortChanged)
  Q_PROPERTY(QString codexServiceTier READ codexServiceTier WRITE setCodexServiceTier NOTIFY codexServiceTierChanged)
  Q_PROPERTY(QString claudeModel READ claudeModel WRITE setClaudeModel NOTIFY claudeModelChanged)
  Q_PROPERTY(QString claudeEffort READ claudeEffort WRITE setClaudeEffort NOTIFY claudeEffortChanged)
  Q_PROPERTY(QString antigravityModel READ antigravityModel WRITE setAntigravityModel NOTIFY antigravityModelChanged)
  Q_PROPERTY(QString audioInputDeviceUID READ audioInputDeviceUID WRITE setAudioInputDeviceUID NOTIFY audioInputDeviceUIDChanged)
  Q_PROPERTY(QString recordingAlarmHookCommand READ recordingAlarmHookCommand WRITE setRecordingAlarmHookCommand NOTIFY recordingAlarmHookCommandChanged)
  Q_PROPERTY(bool liveTranscriptAutoStart READ liveTranscriptAutoStart WRITE setLiveTranscriptAutoStart NOTIFY liveTranscriptAutoStartChanged)
  Q_PROPERTY(bool meetingDetectionEnabled READ meetingDetectionEnabled WRITE setMeetingDetectionEnabled NOTIFY meetingDetectionEnabledChanged)
  Q_PROPERTY(bool missedMeetingAlertsEnabled READ missedMeetingAlertsEnabled WRITE setMissedMeetingAlertsEnabled NOTIFY missedMeetingAlertsEnabledChanged)
  Q_PROPERTY(bool audioChannelActivityEnabled READ audioChannelActivityEnabled WRITE setAudioChannelActivityEnabled NOTIFY audioChannelActivityEnabledChanged)
  Q_PROPERTY(bool callSpeakerIdentificationEnabled READ callSpeakerIdentificationEnabled WRITE setCallSpeakerIdentificationEnabled NOTIFY callSpeakerIdentificationEnabledChanged)
  Q_PROPERTY(bool voiceDiarizationEnabled READ voiceDiarizationEnabled WRITE setVoiceDiarizationEnabled NOTIFY voiceDiarizationEnabledChanged)
  Q_PROPERTY(bool anonymousTelemetryEnabled READ anonymousTelemetryEnabled WRITE setAnonymousTelemetryEnabled NOTIFY anonymousTelemetryEnabledChanged)
  Q_PROPERTY(bool notifyWhenMeetingReady READ notifyWhenMeetingReady WRITE setNotifyWhenMeetingReady NOTIFY notifyWhenMeetingReadyChanged)
  Q_PROPERTY(bool recordingAlarmHookEnabled READ recordingAlarmHookEnabled WRITE setRecordingAlarmHookEnabled NOTIFY recordingAlarmHookEnabledChanged)
  Q_PROPERTY(double audioSystemMixLevel READ audioSystemMixLevel WRITE setAudioSystemMixLevel NOTIFY audioSystemMixLevelChanged)
  Q_PROPERTY(double audioMicMixLevel READ audioMicMixLevel WRITE setAudioMicMixLevel NOTIFY audioMicMixLevelChanged)
  Q_PROPERTY(double meetingAlertTimeout READ meetingAlertTimeout WRITE setMeetingAlertTimeout NOTIFY meetingAlertTimeoutChanged)

 public:
  explicit PreferencesModel(platform::Preferences& preferences, QObject* parent = nullptr);
  ~PreferencesModel() override;

  platform::Preferences& preferences() { return preferences_; }

  QString processingMode() const;
  void setProcessingMode(const QString& value);
  QString aiProvider() const;
  void setAiProvider(const QString& value);
  QString whisperModel() const;
  void setWhisperModel(const QString& value);
  QString whisperLanguage() const;
  void setWhisperLanguage(const QString& value);
  QString codexModel() const;
  void setCodexModel(const QString& value);
  QString codexReasoningEffort() const;
  void setCodexReasoningEffort(const QString& value);
  QString codexServiceTier() const;
  void setCodexServiceTier(const QString& value);
  QString claudeModel() const;
  void setClaudeModel(const QString& value);
  QString claudeEffort() const;
  void setClaudeEffort(const QString& value);
  QString antigravityModel() const;
  void setAntigravityModel(const QString& value);
  QString audioInputDeviceUID() const;
  void setAudioInputDeviceUID(const QString& value);
  QString recordingAlarmHookCommand() const;
  void setRecordingAlarmHookCommand(const QString& value);
  bool liveTranscriptAutoStart() const;
  void setLiveTranscriptAutoStart(bool value);
  bool meetingDetectionEnabled() const;
  void setMeetingDetectionEnabled(bool value);
  bool missedMeetingAlertsEnabled() const;
  void setMissedMeetingAlertsEnabled(bool value);
  bool audioChannelActivityEnabled() const;
  void setAudioChannelActivityEnabled(bool value);
  bool callSpeakerIdentificationEnabled() const;
  void setCallSpeakerIdentificationEnabled(bool value);
  bool voiceDiarizationEnabled() const;
  void setVoiceDiarizationEnabled(bool value);
  bool anonymousTelemetryEnabled() const;
  void setAnonymousTelemetryEnabled(bool value);
  bool notifyWhenMeetingReady() const;
  void setNotifyWhenMeetingReady(bool value);
  bool recordingAlarmHookEnabled() const;
  void setRecordingAlarmHookEnabled(bool value);
  double audioSystemMixLevel() const;
  void setAudioSystemMixLevel(double value);
  double audioMicMixLevel() const;
  void setAudioMicMixLevel(double value);
  double meetingAlertTimeout() const;
  void setMeetingAlertTimeout(double value);

 signals:
  // Any key that changed, the ones without a property of their own included.
  void preferenceChanged(const QString& key);
  void writeFailed(const QString& key, const QString& message);
  void processingModeChanged();
  void aiProviderChanged();
  void whisperModelChanged();
  void whisperLanguageChanged();
  void codexModelChanged();
  void codexReasoningEffortChanged();
  void codexServiceTierChanged();
  void claudeModelChanged();
  void claudeEffortChanged();
  void antigravityModelChanged();
  void audioInputDeviceUIDChanged();
  void recordingAlarmHookCommandChanged();
  void liveTranscriptAutoStartChanged();
  void meetingDetectionEnabledChanged();
  void missedMeetingAlertsEnabledChanged();
  void audioChannelActivityEnabledChanged();
  void callSpeakerIdentificationEnabledChanged();
  void voiceDiarizationEnabledChanged();
  void anonymousTelemetryEnabledChanged();
  void notifyWhenMeetingReadyChanged();
  void recordingAlarmHookEnabledChanged();
  void audioSystemMixLevelChanged();
  void audioMicMixLevelChanged();
  void meetingAlertTimeoutChanged();

 private:
  struct Relay;
  void announce(const std::string& key);
  void write(const std::string& key, const std::function<void()>& change);

  platform::Preferences& preferences_;
  std::shared_ptr<Relay> relay_;
  int observer_ = 0;
};

}  // namespace murmelvane::app
