// The recorder column's model over scripted inputs.
#include "support/ui/FakeRecorderStatusModel.h"

#include <QVariantList>

#include "app/coordinator/ProcessingActivityBook.h"

#include <chrono>
#include <cmath>

namespace murmelvane::testing {

using app::RecorderStatusModel;

struct FakeRecorderStatusModel::Time {
  platform::FakeClock clock;
  app::fakes::ManualPanelTimers timers;
  platform::TaskRoot tasks;
};

namespace {

RecorderStatusModel::Sources sourcesOver(platform::FakeClock& clock, app::fakes::ManualPanelTimers& timers,
                                         const platform::TaskScope& tasks) {
  RecorderStatusModel::Sources sources;
  sources.clock = &clock;
  sources.timers = &timers;
  sources.tasks = tasks;
  return sources;
}

std::optional<std::string> text(const QVariant& value) {
  if (value.toString().isEmpty()) return std::nullopt;
  return value.toString().toStdString();
}

}  // namespace

FakeRecorderStatusModel::FakeRecorderStatusModel(QObject* parent)
    : FakeRecorderStatusModel(std::make_shared<Time>(), parent) {}

FakeRecorderStatusModel::FakeRecorderStatusModel(std::shared_ptr<Time> time, QObject* parent)
    : RecorderStatusModel(sourcesOver(time->clock, time->timers, time->tasks), parent),
      time_(std::move(time)),
      clock_(&time_->clock),
      timers_(&time_->timers) {
  refresh();
}

void FakeRecorderStatusModel::set(const QVariantMap& values) {
  const platform::TimePoint now = clock_->now();
  auto ago = [&](const QVariant& value) {
    return now - std::chrono::duration_cast<platform::TimePoint::duration>(
                     std::chrono::duration<double>(value.toDouble()));
  };
  auto seconds = [](const QVariant& value) -> std::optional<double> {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toDouble();
  };
  for (auto it = values.begin(); it != values.end(); ++it) {
    const QString& key = it.key();
    const QVariant& value = it.value();
    if (key == "state") {
      const QString state = value.toString();
      scripted.recordingState = state == "recording" ? app::RecordingState::recording
                                : state == "paused"  ? app::RecordingState::paused
                                                     : app::RecordingState::idle;
      scripted.isRecording = state != "idle";
      scripted.isPaused = state == "paused";
    } else if (key == "muted") {
      scripted.isMicrophoneMuted = value.toBool();
    } else if (key == "microphone") {
      scripted.currentMicrophoneName = value.toString().toStdString();
    } else if (key == "warning") {
      scripted.currentWarning = text(value);
    } else if (key == "devices") {
      scripted.devices.clear();
      for (const QVariant& name : value.toList())
        scripted.devices.push_back({name.toString().toStdString(), name.toString().toStdString()});
    } else if (key == "selection") {
      scripted.selectionID = value.toString().toStdString();
    } else if (key == "defaultDevice") {
      scripted.defaultDeviceName = text(value);
      scripted.currentDeviceName = text(value);
    } else if (key == "currentDevice") {
      scripted.currentDeviceName = text(value);
    } else if (key == "missing") {
      scripted.isSelectedDeviceMissing = value.toBool();
    } else if (key == "count") {
      scripted.processing.backgroundProcessingCount = value.toInt();
    } else if (key == "activities") {
      scripted.processing.activities.clear();
      for (const QVariant& entry : value.toList()) {
        const QVariantMap map = entry.toMap();
        app::ProcessingActivity activity;
        activity.id = map.value("id").toString().toStdString();
        activity.title = map.value("title").toString().toStdString();
        activity.statusText = map.value("status").toString().toStdString();
        activity.startedAt = ago(map.value("startedAgo"));
        activity.stageStartedAt = map.contains("stageAgo") ? ago(map.value("stageAgo")) : activity.startedAt;
        activity.estimatedTotalSeconds = seconds(map.value("estimate"));
        activity.estimateSampleCount = map.value("samples").toLongLong();
        scripted.processing.activities.push_back(activity);
      }
      app::ProcessingActivityBook book;
      book.activities = scripted.processing.activities;
      scripted.processing.latest = book.latest();
    } else if (key == "statusText") {
      scripted.processing.statusText = text(value);
    } else if (key == "startedAgo") {
      if (seconds(value)) scripted.processing.startedAt = ago(value);
      else scripted.processing.startedAt.reset();
    } else if (key == "estimate") {
      scripted.processing.estimatedTotalSeconds = seconds(value);
    } else if (key == "samples") {
      scripted.processing.estimateSampleCount = value.toLongLong();
    } else if (key == "result") {
      const QVariantMap map = value.toMap();
      if (map.isEmpty()) {
        scripted.lastResult.reset();
      } else {
        app::ProcessingResult result;
        result.audioURL = map.value("audio").toString().toStdString();
        if (const auto summary = text(map.value("summary"))) result.summaryURL = *summary;
        result.error = text(map.value("error"));
        result.warning = text(map.value("warning"));
        scripted.lastResult = result;
      }
    } else if (key == "mode") {
      scripted.processingMode = app::processingMode(value.toString().toStdString()).value_or(app::ProcessingMode::gemini);
    } else if (key == "provider") {
      scripted.provider = AIProviders::fromRawValue(value.toString().toStdString()).value_or(AIProvider::gemini);
    } else if (key == "language") {
      scripted.whisperLanguage = value.toString().toStdString();
    } else if (key == "codexModel") {
      scripted.codexModel = value.toString().toStdString();
    } else if (key == "claudeModel") {
      scripted.claudeModel = value.toString().toStdString();
    } else if (key == "antigravityModel") {
      scripted.antigravityModel = value.toString().toStdString();
    } else if (key == "folders") {
      scripted.categories.clear();
      for (const QVariant& name : value.toList()) {
        RecordingCategory category;
        category.name = name.toString().toStdString();
        category.slug = RecordingCategory::normalizedSlug(category.name);
        scripted.categories.push_back(category);
      }
    } else if (key == "activeFolder") {
      scripted.activeCategorySlug = value.toString().toStdString();
    } else if (key == "folderNotice") {
      scripted.folderLimitNotice = value.toString().toStdString();
    } else if (key == "alarmSeverity") {
      scripted.alarmSeverity = text(value);
    } else if (key == "alarmCode") {
      scripted.alarmCode = value.toString().toStdString();
    } else if (key == "alarmTitle") {
      scripted.alarmTitle = value.toString().toStdString();
    } else if (key == "alarmDetail") {
      scripted.alarmDetail = value.toString().toStdString();
    } else if (key == "alarmCount") {
      scripted.alarmCount = value.toInt();
    } else if (key == "microphoneStatus") {
      scripted.microphoneStatus = value.toString().toStdString();
    } else if (key == "systemStatus") {
      scripted.systemAudioStatus = value.toString().toStdString();
    } else if (key == "elapsed") {
      elapsedSeconds = value.toDouble();
    } else if (key == "path") {
      setDataDirectoryPath(value.toString());
    } else {
      qWarning("FakeRecorderStatusModel.set: no input named %s", qPrintable(key));
    }
  }
  refresh();
  // The elapsed seconds are no input.
  publishChanges();
}

void FakeRecorderStatusModel::advance(double seconds) {
  const auto step = std::chrono::milliseconds(std::llround(seconds * 1000));
  // The clock moves with the timers, one second at a time, as the application's would.
  auto left = step;
  while (left.count() > 0) {
    const auto by = std::min(left, std::chrono::milliseconds(1000));
    clock_->advance(by);
    timers_->advance(by);
    left -= by;
  }
}

void FakeRecorderStatusModel::setMeter(double average, double peak) {
  meter = {average, peak};
  meterUpdated();
}

void FakeRecorderStatusModel::forward(const std::string& action, const std::string& argument) {
  // The column's appearance asks for the device list; the tests look at what a person's clicks
  // asked.
  if (action != "refreshDevices")
    actions_.push_back(QString::fromStdString(argument.empty() ? action : action + ":" + argument));
  // What the engine would then publish.
  if (action == "mute") scripted.isMicrophoneMuted = argument == "1";
  if (action == "language") scripted.whisperLanguage = argument;
  if (action == "folder") scripted.activeCategorySlug = argument;
  if (action == "microphone") scripted.selectionID = argument;
  refresh();
}

}  // namespace murmelvane::testing
