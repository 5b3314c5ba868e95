// The Recording page's engine part.
#include "app/settings/RecordingEngineSettingsModel.h"

#include <QPointer>
#include <QVariantMap>

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "app/settings/SettingsPercent.h"
#include "app/state/PreferencesModel.h"
#include "app/state/RecorderChoices.h"
#include "app/state/UiContext.h"
#include "app/transcription/ProcessingMode.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/recap/AIProvider.h"

namespace murmelvane::app {

namespace {

QString engineText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

RecordingEngineSettingsModel::Dependencies RecordingEngineSettingsModel::dependencies(UiContext& context) {
  return {context.preferencesModel(), context.recorderChoices(), context.whisper()};
}

RecordingEngineSettingsModel::RecordingEngineSettingsModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(dependencies) {
  if (deps_.preferences == nullptr || deps_.choices == nullptr)
    throw std::invalid_argument("RecordingEngineSettingsModel needs the preferences and the recorder's choices");
  PreferencesModel* preferences = deps_.preferences;
  const auto publish = [this] { changes_.publish(); };
  connect(preferences, &PreferencesModel::preferenceChanged, this, publish);
  for (auto signal : {&RecorderChoices::processingModeChanged, &RecorderChoices::aiProviderChanged})
    connect(deps_.choices, signal, this, publish);
  connect(preferences, &PreferencesModel::whisperModelChanged, this, &RecordingEngineSettingsModel::publishModels);
  if (WhisperServiceModel* whisper = deps_.whisper) {
    for (auto signal : {&WhisperServiceModel::downloadedModelsChanged, &WhisperServiceModel::downloadsChanged,
                        &WhisperServiceModel::isDownloadingChanged, &WhisperServiceModel::loadedModelIdChanged,
                        &WhisperServiceModel::recommendedModelIdChanged, &WhisperServiceModel::downloadProgressChanged}) {
      connect(whisper, signal, this, &RecordingEngineSettingsModel::publishModels);
    }
  }
  publishModels();
  changes_.settle();
}

// MARK: The processing mode

QString RecordingEngineSettingsModel::processingMode() const {
  return engineText(rawValue(deps_.choices->processingMode()));
}

void RecordingEngineSettingsModel::setProcessingMode(const QString& value) {
  deps_.choices->selectProcessingMode(value);
}

QVariantList RecordingEngineSettingsModel::processingModes() const {
  QVariantList modes;
  for (const ProcessingMode mode : RecorderChoices::offeredProcessingModes(deps_.choices->aiProvider()))
    modes.push_back(QVariantMap{{"value", engineText(rawValue(mode))}, {"title", engineText(title(mode))}});
  return modes;
}

QString RecordingEngineSettingsModel::modeDescription() const {
  switch (deps_.choices->processingMode()) {
    case ProcessingMode::whisper:
      return QStringLiteral("All processing is local. No data leaves your machine.");
    case ProcessingMode::hybrid:
      return "Whisper transcribes locally, then " + engineText(AIProviders::displayName(deps_.choices->aiProvider())) +
             " generates the recap from text (no audio upload).";
    case ProcessingMode::recordOnly:
      return QStringLiteral("Only records audio. No transcription or recap generation. Process later.");
    case ProcessingMode::gemini:
      break;
  }
  return QStringLiteral("Audio is sent to Gemini for transcription and recap generation. Gemini only.");
}

bool RecordingEngineSettingsModel::modeDescriptionIsLocal() const {
  return deps_.choices->processingMode() == ProcessingMode::whisper;
}

bool RecordingEngineSettingsModel::showsWhisperModels() const {
  const ProcessingMode mode = deps_.choices->processingMode();
  return mode == ProcessingMode::whisper || mode == ProcessingMode::hybrid;
}

bool RecordingEngineSettingsModel::showsModelRequiredWarning() const {
  return showsWhisperModels() && (deps_.whisper == nullptr || deps_.whisper->downloadedModels().empty());
}

// MARK: The Whisper models

void RecordingEngineSettingsModel::publishModels() {
  std::vector<KeyedListModel::Row> rows;
  const WhisperService::State empty;
  const WhisperService::State& state = deps_.whisper ? deps_.whisper->state() : empty;
  // The tick marks the model that transcribes: the chosen one when it is on disk, else the one
  // transcription falls back to (the same resolution the pipeline uses, from the published list);
  // with no model on disk, none.
  std::optional<std::string> chosen;
  if (const std::string stored = deps_.preferences->whisperModel().toStdString(); !stored.empty()) chosen = stored;
  const std::string selected = state.downloadedModels.empty()
                                   ? std::string()
                                   : WhisperModelLibrary::resolvedModelId(std::nullopt, chosen, state.downloadedModels);
  const bool anyDownload = !state.downloads.empty();
  for (const auto& variant : WhisperService::availableModels()) {
    const auto download = state.downloads.find(variant.id);
    QString status = QStringLiteral("download");
    double progress = 0;
    if (download != state.downloads.end()) {
      status = QStringLiteral("downloading");
      progress = download->second.fraction().value_or(0);
    } else if (state.downloadedModels.contains(variant.id)) {
      status = state.loadedModelId == variant.id ? QStringLiteral("loaded") : QStringLiteral("downloaded");
    }
    const QString id = engineText(variant.id);
    // A failed download is said on its row until the model is downloaded or tried again.
    const auto failure = state.downloadFailures.find(variant.id);
    const bool failed = failure != state.downloadFailures.end() && status == QStringLiteral("download");
    QString onDisk = status == QStringLiteral("loaded")       ? QStringLiteral("Loaded")
                     : status == QStringLiteral("downloaded") ? QStringLiteral("Downloaded")
                     : status == QStringLiteral("downloading")
                         ? QStringLiteral("Downloading, %1").arg(SettingsPercent::cut(progress))
                         : QStringLiteral("Not downloaded");
    if (state.recommendedModelId == variant.id) onDisk += QStringLiteral(", recommended");
    rows.push_back({id,
                    {id, engineText(variant.displayName), engineText(variant.size + " - " + variant.description),
                     state.recommendedModelId == variant.id, selected == variant.id, status, progress,
                     SettingsPercent::cut(progress), !anyDownload,
                     failed ? engineText("Could not download " + variant.displayName + ": " + failure->second)
                            : QString(),
                     onDisk + QStringLiteral(", ") + engineText(variant.size + " - " + variant.description)}});
  }
  whisperModels_.setRows(std::move(rows));
  changes_.publish();
}

QString RecordingEngineSettingsModel::whisperLanguage() const { return deps_.preferences->whisperLanguage(); }
void RecordingEngineSettingsModel::setWhisperLanguage(const QString& value) {
  deps_.preferences->setWhisperLanguage(value);
}

QVariantList RecordingEngineSettingsModel::languages() const {
  return {QVariantMap{{"value", "auto"}, {"title", "Auto-detect"}}, QVariantMap{{"value", "en"}, {"title", "English"}},
          QVariantMap{{"value", "es"}, {"title", "Spanish"}}};
}

int RecordingEngineSettingsModel::whisperLanguageIndex() const {
  const QVariantList offered = languages();
  for (qsizetype i = 0; i < offered.size(); ++i) {
    if (offered[i].toMap().value("value").toString() == whisperLanguage()) return static_cast<int>(i);
  }
  return -1;
}

void RecordingEngineSettingsModel::selectWhisperModel(const QString& modelId) {
  if (deps_.whisper == nullptr) return;
  const std::string id = modelId.toStdString();
  // A model that is not on disk (one that is downloading included) cannot be chosen.
  if (!deps_.whisper->downloadedModels().contains(id)) return;
  deps_.preferences->setWhisperModel(modelId);
  if (deps_.whisper->loadedModelId() != id) deps_.whisper->loadModel(id, [](std::shared_ptr<const Error>) {});
}

void RecordingEngineSettingsModel::downloadWhisperModel(const QString& modelId) {
  if (deps_.whisper == nullptr) return;
  const std::string id = modelId.toStdString();
  QPointer<RecordingEngineSettingsModel> self(this);
  deps_.whisper->downloadModel(id, [self, id](std::shared_ptr<const Error> error) {
    if (!error) return;
    const std::string line = "Failed to download " + id + ": " + error->description();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (self) emit self->downloadFailed(engineText(line));
  });
}

void RecordingEngineSettingsModel::deleteWhisperModel(const QString& modelId) {
  if (deps_.whisper == nullptr) return;
  const std::string id = modelId.toStdString();
  QPointer<RecordingEngineSettingsModel> self(this);
  deps_.whisper->deleteModel(id, [self, id](std::shared_ptr<const Error> error) {
    if (error || !self) return;
    // The selection never names a model that is gone: it moves to another downloaded one, in the
    // catalogue's order; with none left the warning card says what to do.
    PreferencesModel& preferences = *self->deps_.preferences;
    if (preferences.whisperModel().toStdString() != id || self->deps_.whisper == nullptr) return;
    for (const auto& variant : WhisperService::availableModels()) {
      if (variant.id != id && self->deps_.whisper->downloadedModels().contains(variant.id)) {
        preferences.setWhisperModel(engineText(variant.id));
        return;
      }
    }
  });
}

// MARK: Live backup and the mix

bool RecordingEngineSettingsModel::liveTranscriptAutoStart() const { return deps_.preferences->liveTranscriptAutoStart(); }
void RecordingEngineSettingsModel::setLiveTranscriptAutoStart(bool value) {
  deps_.preferences->setLiveTranscriptAutoStart(value);
}

bool RecordingEngineSettingsModel::showsLiveBackupWarning() const {
  return liveTranscriptAutoStart() && (deps_.whisper == nullptr || deps_.whisper->downloadedModels().empty());
}

double RecordingEngineSettingsModel::systemMixLevel() const { return deps_.preferences->audioSystemMixLevel(); }
void RecordingEngineSettingsModel::setSystemMixLevel(double value) { deps_.preferences->setAudioSystemMixLevel(value); }
double RecordingEngineSettingsModel::micMixLevel() const { return deps_.preferences->audioMicMixLevel(); }
void RecordingEngineSettingsModel::setMicMixLevel(double value) { deps_.preferences->setAudioMicMixLevel(value); }
QString RecordingEngineSettingsModel::systemMixPercent() const { return SettingsPercent::cut(systemMixLevel()); }
QString RecordingEngineSettingsModel::micMixPercent() const { return SettingsPercent::cut(micMixLevel()); }

}  // namespace murmelvane::app
