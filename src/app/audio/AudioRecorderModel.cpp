// The recorder's Qt facade.
#include "app/audio/AudioRecorderModel.h"

#include <QVariantMap>

#include "platform/ThreadChecks.h"

namespace murmelvane::app {

AudioRecorderModel::AudioRecorderModel(std::shared_ptr<AudioRecorder> recorder, QObject* parent)
    : QObject(parent), recorder_(std::move(recorder)) {
  shown_ = recorder_->published();
  shownSessionURL_ = recorder_->currentSessionURL();
  shownStartTime_ = recorder_->recordingStartTime();
  syncDevices();
  recorder_->setPublishedStateObserver([this] { publishState(); });
  recorder_->devices().setObserver([this] { publishDevices(); });
  recorder_->meterStore().setObserver([this](const RecordingMeterSnapshot& snapshot) {
    meters_ = snapshot;
    emit metersChanged();
  });
}

AudioRecorderModel::~AudioRecorderModel() {
  recorder_->setPublishedStateObserver(nullptr);
  recorder_->devices().setObserver(nullptr);
  recorder_->meterStore().setObserver(nullptr);
}

void AudioRecorderModel::publishState() {
  const auto before = std::exchange(shown_, recorder_->published());
  if (before.isRecording != shown_.isRecording) emit isRecordingChanged();
  if (before.isPaused != shown_.isPaused) emit isPausedChanged();
  if (before.currentMicrophoneName != shown_.currentMicrophoneName) emit currentMicrophoneNameChanged();
  if (before.currentMicrophoneUID != shown_.currentMicrophoneUID) emit currentMicrophoneUIDChanged();
  if (before.isMicrophoneMuted != shown_.isMicrophoneMuted) emit isMicrophoneMutedChanged();
  if (before.isSystemAudioEnabled != shown_.isSystemAudioEnabled) emit isSystemAudioEnabledChanged();
  if (before.isSystemAudioAvailable != shown_.isSystemAudioAvailable) emit isSystemAudioAvailableChanged();
  if (before.currentWarning != shown_.currentWarning) emit currentWarningChanged();
  // The session and its start change with a start, which publishes too.
  if (shownSessionURL_ != recorder_->currentSessionURL()) {
    shownSessionURL_ = recorder_->currentSessionURL();
    emit currentSessionURLChanged();
  }
  if (shownStartTime_ != recorder_->recordingStartTime()) {
    shownStartTime_ = recorder_->recordingStartTime();
    emit recordingStartTimeChanged();
  }
}

void AudioRecorderModel::syncDevices() {
  std::vector<KeyedListModel::Row> rows;
  for (const auto& device : devices()) {
    const QVariantMap fields = device.toMap();
    rows.push_back({fields["id"].toString(), {fields["id"], fields["name"], fields["isBuiltIn"], fields["isDefault"]}});
  }
  devicesModel_.setRows(std::move(rows));
}

void AudioRecorderModel::publishDevices() {
  syncDevices();
  emit devicesChanged();
}

QString AudioRecorderModel::currentMicrophoneUID() const {
  const auto& uid = recorder_->published().currentMicrophoneUID;
  return uid ? QString::fromStdString(*uid) : QString();
}

QString AudioRecorderModel::currentWarning() const {
  const auto& warning = recorder_->published().currentWarning;
  return warning ? QString::fromStdString(*warning) : QString();
}

QVariantList AudioRecorderModel::devices() const {
  QVariantList list;
  const auto& manager = recorder_->devices();
  for (const auto& device : manager.devices()) {
    QVariantMap entry;
    entry["id"] = QString::fromStdString(device.id);
    entry["name"] = QString::fromStdString(device.name);
    entry["isBuiltIn"] = device.isBuiltIn;
    entry["isDefault"] = manager.defaultDeviceUID() && *manager.defaultDeviceUID() == device.id;
    list.push_back(entry);
  }
  return list;
}

void AudioRecorderModel::selectMicrophone(const QString& uid) {
  platform::ThreadChecks::assertMainThread("AudioRecorderModel::selectMicrophone");
  recorder_->selectMicrophone(uid.toStdString());
}

void AudioRecorderModel::setMicrophoneMuted(bool muted) {
  platform::ThreadChecks::assertMainThread("AudioRecorderModel::setMicrophoneMuted");
  recorder_->setMicrophoneMuted(muted);
}

void AudioRecorderModel::refreshDevices() {
  platform::ThreadChecks::assertMainThread("AudioRecorderModel::refreshDevices");
  recorder_->devices().refreshDevices();
}

QString AudioRecorderModel::currentSessionURL() const {
  return shownSessionURL_ ? QString::fromStdString(shownSessionURL_->string()) : QString();
}

QDateTime AudioRecorderModel::recordingStartTime() const {
  if (!shownStartTime_) return {};
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(shownStartTime_->time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

double AudioRecorderModel::elapsedRecordingTime() const {
  return recorder_->elapsedRecordingTime();
}

}  // namespace murmelvane::app
