// The recommended-setup card's model.
#include "app/onboarding/HybridModeRecommendationModel.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

#include "app/state/PreferencesModel.h"
#include "app/state/RecorderChoices.h"
#include "app/transcription/ProcessingMode.h"
#include "app/transcription/WhisperServiceModel.h"

namespace murmelvane::app {

namespace {

QString cardText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

HybridModeRecommendationModel::HybridModeRecommendationModel(PreferencesModel& preferences,
                                                             WhisperServiceModel& whisper, RecorderChoices& choices,
                                                             QObject* parent)
    : QObject(parent), preferences_(preferences), choices_(choices), whisper_(whisper) {
  const auto publish = [this] { changes_.publish(); };
  connect(&choices_, &RecorderChoices::processingModeChanged, this, publish);
  connect(&preferences_, &PreferencesModel::whisperModelChanged, this, publish);
  for (auto signal : {&WhisperServiceModel::downloadedModelsChanged, &WhisperServiceModel::downloadsChanged,
                      &WhisperServiceModel::isDownloadingChanged, &WhisperServiceModel::downloadingModelIdChanged,
                      &WhisperServiceModel::downloadProgressChanged, &WhisperServiceModel::loadedModelIdChanged,
                      &WhisperServiceModel::recommendedModelIdChanged}) {
    connect(&whisper_, signal, this, publish);
  }
  changes_.settle();
}

RecommendedWhisperModel HybridModeRecommendationModel::recommended() const {
  return RecommendedWhisperModel::recommended(whisper_);
}

QString HybridModeRecommendationModel::modelName() const { return cardText(recommended().name); }

QString HybridModeRecommendationModel::sentence() const {
  return "Install " + modelName() + ", then use local transcript with AI recap from text.";
}

QString HybridModeRecommendationModel::modelRowDetail() const {
  const auto model = recommended();
  return cardText(model.name + " - " + model.detail);
}

bool HybridModeRecommendationModel::isDownloadingRecommendedModel() const {
  return whisper_.downloads().contains(recommended().id);
}

bool HybridModeRecommendationModel::isAnotherModelDownloading() const {
  return whisper_.isDownloading() && !isDownloadingRecommendedModel();
}

double HybridModeRecommendationModel::downloadProgress() const {
  const auto download = whisper_.downloads().find(recommended().id);
  if (download == whisper_.downloads().end()) return 0;
  const double fraction = download->second.fraction().value_or(0);
  return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
}

QString HybridModeRecommendationModel::percentText(double fraction) {
  if (!std::isfinite(fraction)) fraction = 0;
  return QString::number(static_cast<int>(std::trunc(std::clamp(fraction, 0.0, 1.0) * 100))) + "%";
}

QString HybridModeRecommendationModel::downloadPercent() const { return percentText(downloadProgress()); }

bool HybridModeRecommendationModel::isDownloaded() const {
  return whisper_.downloadedModels().contains(recommended().id);
}

bool HybridModeRecommendationModel::isHybrid() const {
  return choices_.processingMode() == ProcessingMode::hybrid;
}

bool HybridModeRecommendationModel::isSelected() const {
  return preferences_.whisperModel().toStdString() == recommended().id;
}

bool HybridModeRecommendationModel::isLoaded() const { return whisper_.loadedModelId() == recommended().id; }

QString HybridModeRecommendationModel::primaryButtonTitle() const {
  if (isDownloadingRecommendedModel()) return QStringLiteral("Downloading...");
  if (!isDownloaded()) return QStringLiteral("Download and Use Hybrid");
  if (!isHybrid()) return QStringLiteral("Use Hybrid");
  if (!isSelected()) return QStringLiteral("Use Recommended Model");
  if (isLoaded()) return QStringLiteral("Ready");
  return QStringLiteral("Load Model");
}

QString HybridModeRecommendationModel::primaryButtonSymbol() const {
  if (isDownloadingRecommendedModel() || !isDownloaded()) return QStringLiteral("arrow.down.circle");
  if (!isHybrid()) return QStringLiteral("arrow.triangle.2.circlepath");
  if (!isSelected()) return QStringLiteral("checkmark.circle");
  if (isLoaded()) return QStringLiteral("checkmark.circle.fill");
  return QStringLiteral("cpu");
}

bool HybridModeRecommendationModel::buttonsEnabled() const { return !isLoadingModel_ && !whisper_.isDownloading(); }

void HybridModeRecommendationModel::setLoading(bool loading) {
  if (loading == isLoadingModel_) return;
  isLoadingModel_ = loading;
  changes_.publish();
}

void HybridModeRecommendationModel::setError(const QString& error) {
  if (error == setupError_) return;
  setupError_ = error;
  changes_.publish();
}

void HybridModeRecommendationModel::load(const std::string& modelId, const QString& failurePrefix) {
  if (whisper_.loadedModelId() == modelId) return;
  setLoading(true);
  QPointer<HybridModeRecommendationModel> self(this);
  whisper_.loadModel(modelId, [self, failurePrefix](std::shared_ptr<const Error> error) {
    if (!self) return;
    if (error) self->setError(failurePrefix + cardText(error->description()));
    self->setLoading(false);
  });
}

void HybridModeRecommendationModel::runRecommendedSetup() {
  setError({});
  if (isDownloadingRecommendedModel()) return;
  const std::string id = recommended().id;
  QPointer<HybridModeRecommendationModel> self(this);
  auto useIt = [self, id] {
    if (!self) return;
    self->choices_.selectProcessingMode(cardText(rawValue(ProcessingMode::hybrid)));
    self->preferences_.setWhisperModel(cardText(id));
    self->load(id, QStringLiteral("Downloaded Whisper, but could not load it yet: "));
  };
  if (isDownloaded()) return useIt();
  whisper_.downloadModel(id, [self, useIt, id](std::shared_ptr<const Error> error) {
    if (!self) return;
    if (error) {
      self->setLoading(false);
      // The service's own words when it has them: the host, the file and where to put it by hand.
      self->setError("Could not finish Whisper setup: " +
                     cardText(self->whisper_.downloadFailure(id).value_or(error->description())));
      return;
    }
    useIt();
  });
}

void HybridModeRecommendationModel::selectRecommendedModel() {
  setError({});
  const std::string id = recommended().id;
  preferences_.setWhisperModel(cardText(id));
  if (!isDownloaded()) return;
  load(id, QStringLiteral("Could not load Whisper model: "));
}

}  // namespace murmelvane::app
