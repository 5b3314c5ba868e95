// The recorder bar's model over scripted inputs.
#include "support/ui/FakeOverlayRecorderModel.h"

#include <QVariantList>

namespace murmelvane::testing {

using app::OverlayRecorderModel;

FakeOverlayRecorderModel::FakeOverlayRecorderModel(QObject* parent) : FakeOverlayRecorderModel(Sources{}, parent) {}

FakeOverlayRecorderModel::FakeOverlayRecorderModel(Sources sources, QObject* parent)
    : OverlayRecorderModel(std::move(sources), parent) {
  scripted.isOverlayActive = true;
  app::PanelScreen screen;
  screen.name = "test";
  screen.frame = screen.visibleFrame = QRectF(0, 0, 1920, 1080);
  scripted.anchor = screen;
  refresh();
}

void FakeOverlayRecorderModel::set(const QVariantMap& values) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    const QString& key = it.key();
    const QVariant& value = it.value();
    auto text = [&]() -> std::optional<std::string> {
      if (value.toString().isEmpty()) return std::nullopt;
      return value.toString().toStdString();
    };
    if (key == "recording") scripted.isRecording = value.toBool();
    else if (key == "paused") scripted.isPaused = value.toBool();
    else if (key == "muted") scripted.isMicrophoneMuted = value.toBool();
    else if (key == "microphone") scripted.microphoneName = value.toString().toStdString();
    else if (key == "warning") scripted.recorderWarning = text();
    else if (key == "alarmSeverity") scripted.alarmSeverity = text();
    else if (key == "alarmCount") scripted.alarmCount = value.toInt();
    else if (key == "alarmCode") scripted.alarmCode = value.toString().toStdString();
    else if (key == "alarmTitle") scripted.alarmTitle = value.toString().toStdString();
    else if (key == "alarmDetail") scripted.alarmDetail = value.toString().toStdString();
    else if (key == "microphoneStatus") scripted.microphoneStatus = value.toString().toStdString();
    else if (key == "systemStatus") scripted.systemAudioStatus = value.toString().toStdString();
    else if (key == "liveAlarm") scripted.hasLiveRecordingAlarm = value.toBool();
    else if (key == "overlayActive") scripted.isOverlayActive = value.toBool();
    else if (key == "activeFolder") scripted.activeCategorySlug = value.toString().toStdString();
    else if (key == "streaming") scripted.isLiveStreaming = value.toBool();
    else if (key == "liveError") scripted.liveError = text();
    else if (key == "models") scripted.hasDownloadedModels = value.toBool();
    else if (key == "discard") scripted.hasDiscardAction = value.toBool();
    else if (key == "prerequisite") scripted.prerequisiteWarning = text();
    else if (key == "calendar") scripted.calendarMessage = text();
    else if (key == "language") scripted.whisperLanguage = value.toString().toStdString();
    else if (key == "compact") scripted.compactPreference = value.toBool();
    else if (key == "elapsed") elapsedSeconds = value.toDouble();
    else if (key == "session") {
      if (value.toString().isEmpty()) scripted.sessionFolder.reset();
      else scripted.sessionFolder = std::filesystem::path(value.toString().toStdString());
    } else if (key == "mode") {
      const QString mode = value.toString();
      scripted.processingMode = mode == "whisper"       ? app::ProcessingMode::whisper
                                : mode == "hybrid"      ? app::ProcessingMode::hybrid
                                : mode == "record-only" ? app::ProcessingMode::recordOnly
                                                        : app::ProcessingMode::gemini;
    } else if (key == "folders") {
      scripted.categories.clear();
      for (const QVariant& name : value.toList()) {
        RecordingCategory category;
        category.name = name.toString().toStdString();
        category.slug = RecordingCategory::normalizedSlug(category.name);
        scripted.categories.push_back(category);
      }
    } else if (key == "devices") {
      scripted.devices.clear();
      for (const QVariant& name : value.toList())
        scripted.devices.push_back({name.toString().toStdString(), name.toString().toStdString()});
    } else if (key == "screenWidth") {
      if (value.toDouble() <= 0) {
        scripted.anchor.reset();
      } else {
        app::PanelScreen screen;
        screen.name = "test";
        screen.frame = screen.visibleFrame = QRectF(0, 0, value.toDouble(), 1080);
        scripted.anchor = screen;
      }
    } else {
      qWarning("FakeOverlayRecorderModel.set: no input named %s", qPrintable(key));
    }
  }
  refresh();
  // The elapsed seconds are no input.
  publishChanges();
}

void FakeOverlayRecorderModel::setMeters(double mixedAverage, double mixedPeak, double microphonePeak) {
  peak = microphonePeak;
  visualizer()->setMeter({mixedAverage, mixedPeak});
  metersUpdated();
}

void FakeOverlayRecorderModel::forward(const std::string& action, const std::string& argument) {
  // The bar's appearance asks for the device list; the tests look at what a person's clicks asked.
  if (action != "refreshDevices") actions_.push_back(QString::fromStdString(argument.empty() ? action : action + ":" + argument));
  // What the engine would then publish.
  if (action == "mute") scripted.isMicrophoneMuted = argument == "1";
  if (action == "compact") scripted.compactPreference = argument == "1";
  if (action == "language") scripted.whisperLanguage = argument;
  if (action == "folder") scripted.activeCategorySlug = argument;
  if (action == "pause") scripted.isPaused = !scripted.isPaused;
  if (action == "microphone") scripted.selectionID = argument;
  refresh();
}

}  // namespace murmelvane::testing
