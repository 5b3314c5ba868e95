// The recorder as the views see it: its published state, the input devices and the level meters
// as Qt properties, and the actions the microphone menus and the mute button forward.
#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/audio/AudioRecorder.h"

namespace murmelvane::app {

// Main thread only. The recorder does its work on its own queues; this object mirrors what it
// publishes on the main thread and announces each change.
class AudioRecorderModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateChanged)
  Q_PROPERTY(bool isPaused READ isPaused NOTIFY stateChanged)
  Q_PROPERTY(QString currentMicrophoneName READ currentMicrophoneName NOTIFY stateChanged)
  Q_PROPERTY(QString currentMicrophoneUID READ currentMicrophoneUID NOTIFY stateChanged)
  Q_PROPERTY(bool isMicrophoneMuted READ isMicrophoneMuted NOTIFY stateChanged)
  Q_PROPERTY(bool isSystemAudioEnabled READ isSystemAudioEnabled NOTIFY stateChanged)
  Q_PROPERTY(bool isSystemAudioAvailable READ isSystemAudioAvailable NOTIFY stateChanged)
  Q_PROPERTY(QString currentWarning READ currentWarning NOTIFY stateChanged)
  Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)
  Q_PROPERTY(QString selectionID READ selectionID NOTIFY devicesChanged)
  Q_PROPERTY(bool isSelectedDeviceMissing READ isSelectedDeviceMissing NOTIFY devicesChanged)
  Q_PROPERTY(double mixedLevel READ mixedLevel NOTIFY metersChanged)
  Q_PROPERTY(double mixedPeak READ mixedPeak NOTIFY metersChanged)
  Q_PROPERTY(double microphoneLevel READ microphoneLevel NOTIFY metersChanged)
  Q_PROPERTY(double microphonePeak READ microphonePeak NOTIFY metersChanged)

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
  QString selectionID() const { return QString::fromStdString(recorder_->devices().selectionID()); }
  bool isSelectedDeviceMissing() const { return recorder_->devices().isSelectedDeviceMissing(); }
  double mixedLevel() const { return meters_.mixed.average; }
  double mixedPeak() const { return meters_.mixed.peak; }
  double microphoneLevel() const { return meters_.microphone.average; }
  double microphonePeak() const { return meters_.microphone.peak; }

  Q_INVOKABLE void selectMicrophone(const QString& uid);
  Q_INVOKABLE void setMicrophoneMuted(bool muted);
  Q_INVOKABLE void refreshDevices();
  // Recorded seconds of the current capture, pauses excluded.
  Q_INVOKABLE double elapsedRecordingTime() const;

 signals:
  void stateChanged();
  void devicesChanged();
  void metersChanged();

 private:
  std::shared_ptr<AudioRecorder> recorder_;
  RecordingMeterSnapshot meters_;
};

}  // namespace murmelvane::app
