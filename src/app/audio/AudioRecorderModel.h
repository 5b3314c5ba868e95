// The recorder as the views see it: its published state (each field with its own signal), the input
// devices as a list model, the level meters as Qt properties, and the actions the microphone menus
// and the mute button forward. The recorder's observers serve this one object.
#pragma once

#include <memory>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/kit/KeyedListModel.h"

#include "app/audio/AudioRecorder.h"

namespace murmelvane::app {

// Main thread only. The recorder does its work on its own queues; this object mirrors what it
// publishes on the main thread and announces each change.
class AudioRecorderModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
  Q_PROPERTY(QString currentMicrophoneName READ currentMicrophoneName NOTIFY currentMicrophoneNameChanged)
  Q_PROPERTY(QString currentMicrophoneUID READ currentMicrophoneUID NOTIFY currentMicrophoneUIDChanged)
  Q_PROPERTY(bool isMicrophoneMuted READ isMicrophoneMuted NOTIFY isMicrophoneMutedChanged)
  Q_PROPERTY(bool isSystemAudioEnabled READ isSystemAudioEnabled NOTIFY isSystemAudioEnabledChanged)
  Q_PROPERTY(bool isSystemAudioAvailable READ isSystemAudioAvailable NOTIFY isSystemAudioAvailableChanged)
  Q_PROPERTY(QString currentWarning READ currentWarning NOTIFY currentWarningChanged)
  Q_PROPERTY(KeyedListModel* devices READ devicesModel CONSTANT)
  Q_PROPERTY(QString selectionID READ selectionID NOTIFY devicesChanged)
  Q_PROPERTY(bool isSelectedDeviceMissing READ isSelectedDeviceMissing NOTIFY devicesChanged)
  Q_PROPERTY(double mixedLevel READ mixedLevel NOTIFY metersChanged)
  Q_PROPERTY(double mixedPeak READ mixedPeak NOTIFY metersChanged)
  Q_PROPERTY(double microphoneLevel READ microphoneLevel NOTIFY metersChanged)
  Q_PROPERTY(double microphonePeak READ microphonePeak NOTIFY metersChanged)
  // The folder of the session being recorded (or last recorded); "" before the first recording.
  Q_PROPERTY(QString currentSessionURL READ currentSessionURL NOTIFY currentSessionURLChanged)
  // When the capture of the current recording started; invalid while none was started.
  Q_PROPERTY(QDateTime recordingStartTime READ recordingStartTime NOTIFY recordingStartTimeChanged)

 public:
  explicit AudioRecorderModel(std::shared_ptr<AudioRecorder> recorder, QObject* parent = nullptr);
  ~AudioRecorderModel() override;

  AudioRecorder& recorder() { return *recorder_; }

  bool isRecording() const { return recorder_->published().isRecording; }
  bool isPaused() const { return recorder_->published().isPaused; }
  QString currentMicrophoneName() const {
    return QString::fromStdString(recorder_->published().currentMicrophoneName);
  }
  QString currentMicrophoneUID() const;
  bool isMicrophoneMuted() const { return recorder_->published().isMicrophoneMuted; }
  bool isSystemAudioEnabled() const { return recorder_->published().isSystemAudioEnabled; }
  bool isSystemAudioAvailable() const { return recorder_->published().isSystemAudioAvailable; }
  QString currentWarning() const;
  // Each device as {id, name, isBuiltIn, isDefault}, default device first.
  QVariantList devices() const;
  KeyedListModel* devicesModel() { return &devicesModel_; }
  QString selectionID() const { return QString::fromStdString(recorder_->devices().selectionID()); }
  bool isSelectedDeviceMissing() const { return recorder_->devices().isSelectedDeviceMissing(); }
  double mixedLevel() const { return meters_.mixed.average; }
  double mixedPeak() const { return meters_.mixed.peak; }
  double microphoneLevel() const { return meters_.microphone.average; }
  double microphonePeak() const { return meters_.microphone.peak; }
  QString currentSessionURL() const;
  QDateTime recordingStartTime() const;

  Q_INVOKABLE void selectMicrophone(const QString& uid);
  Q_INVOKABLE void setMicrophoneMuted(bool muted);
  Q_INVOKABLE void refreshDevices();
  // Recorded seconds of the current capture, pauses excluded.
  Q_INVOKABLE double elapsedRecordingTime() const;

 signals:
  void isRecordingChanged();
  void isPausedChanged();
  void currentMicrophoneNameChanged();
  void currentMicrophoneUIDChanged();
  void isMicrophoneMutedChanged();
  void isSystemAudioEnabledChanged();
  void isSystemAudioAvailableChanged();
  void currentWarningChanged();
  // The device list, the selection or whether the selected device is missing changed.
  void devicesChanged();
  void metersChanged();
  void currentSessionURLChanged();
  void recordingStartTimeChanged();

 private:
  void publishState();
  void syncDevices();
  void publishDevices();

  std::shared_ptr<AudioRecorder> recorder_;
  AudioRecorder::PublishedState shown_;  // what the views were last told
  std::optional<std::filesystem::path> shownSessionURL_;
  std::optional<AudioRecorder::TimePoint> shownStartTime_;
  KeyedListModel devicesModel_{{"id", "name", "isBuiltIn", "isDefault"}};
  RecordingMeterSnapshot meters_;
};

}  // namespace murmelvane::app
