// The Whisper service's published state and the actions views take on it.
#include "app/transcription/WhisperServiceModel.h"

#include <exception>

#include "platform/MainThread.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

using platform::ThreadChecks;

namespace {

std::shared_ptr<const Error> errorOf(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const Error& error) {
    return std::make_shared<Error>(error);
  } catch (const std::exception& error) {
    return std::make_shared<Error>(WhisperServiceError::failed(error.what()));
  } catch (...) {
    return std::make_shared<Error>(WhisperServiceError::failed("Unknown error"));
  }
}

QString text(const std::optional<std::string>& value) {
  return QString::fromStdString(value.value_or(""));
}

QString outcome(const std::shared_ptr<const Error>& error) {
  return error ? QString::fromStdString(error->description()) : QString();
}

}  // namespace

WhisperServiceModel::WhisperServiceModel(WhisperService& service, QObject* parent)
    : QObject(parent),
      service_(service),
      models_({"modelId", "displayName", "size", "description", "downloaded", "downloading",
               "downloadFraction", "receivedBytes", "totalBytes", "bytesPerSecond", "secondsRemaining",
               "loaded", "loading", "recommended"},
              this),
      tasks_(service.tasks()) {
  ThreadChecks::assertMainThread("WhisperServiceModel");
  service_.setObserver([ref = lifeline_.ref(), this](const WhisperService::State& state) {
    ref.post([this, state] { apply(state); });
  });
  state_ = service_.state();
  publishRows();
}

WhisperServiceModel::~WhisperServiceModel() {
  lifeline_.end();
  service_.setObserver(nullptr);
  tasks_.requestStop();
  tasks_.join();
}

void WhisperServiceModel::apply(const WhisperService::State& state) {
  if (state.revision <= state_.revision) return;
  const WhisperService::State before = std::exchange(state_, state);
  if (before.downloadProgress() != state_.downloadProgress()) emit downloadProgressChanged();
  if (before.downloads.empty() != state_.downloads.empty()) emit isDownloadingChanged();
  if (before.downloadingModelId != state_.downloadingModelId) emit downloadingModelIdChanged();
  if (before.downloads != state_.downloads || before.downloadFailures != state_.downloadFailures)
    emit downloadsChanged();
  if (before.loadedModelId != state_.loadedModelId) emit loadedModelIdChanged();
  if (before.loadingModelId != state_.loadingModelId) emit loadingModelIdChanged();
  if (before.lastModelLoadError != state_.lastModelLoadError) emit lastModelLoadErrorChanged();
  if ((before.transcriptions > 0) != (state_.transcriptions > 0)) emit isTranscribingChanged();
  if (before.transcriptionProgress != state_.transcriptionProgress) emit transcriptionProgressChanged();
  if (before.downloadedModels != state_.downloadedModels) emit downloadedModelsChanged();
  if (before.recommendedModelId != state_.recommendedModelId) emit recommendedModelIdChanged();
  publishRows();
}

void WhisperServiceModel::publishRows() {
  std::vector<KeyedListModel::Row> rows;
  for (const auto& variant : WhisperService::availableModels()) {
    const auto download = state_.downloads.find(variant.id);
    const bool downloading = download != state_.downloads.end();
    const platform::WhisperModelDownloadProgress progress = downloading ? download->second : platform::WhisperModelDownloadProgress{};
    const QString id = QString::fromStdString(variant.id);
    rows.push_back({id,
                    {id, QString::fromStdString(variant.displayName), QString::fromStdString(variant.size),
                     QString::fromStdString(variant.description), state_.downloadedModels.contains(variant.id),
                     downloading, progress.fraction().value_or(0),
                     static_cast<qulonglong>(progress.receivedBytes),
                     static_cast<qulonglong>(progress.totalBytes.value_or(0)), progress.bytesPerSecond,
                     progress.secondsRemaining ? QVariant(*progress.secondsRemaining) : QVariant(),
                     state_.loadedModelId == variant.id, state_.loadingModelId == variant.id,
                     state_.recommendedModelId == variant.id}});
  }
  models_.setRows(std::move(rows));
}

void WhisperServiceModel::runAction(std::function<void(std::stop_token)> work,
                                    std::function<void(std::shared_ptr<const Error>)> done) {
  ThreadChecks::assertMainThread("WhisperServiceModel action");
  tasks_.run([ref = lifeline_.ref(), work = std::move(work), done = std::move(done)](std::stop_token stop) {
    std::shared_ptr<const Error> error;
    try {
      work(stop);
    } catch (...) {
      error = errorOf(std::current_exception());
    }
    ref.post([done, error] { done(error); });
  });
}

void WhisperServiceModel::refreshDownloadedModels(bool validateFiles, std::function<void()> done) {
  ThreadChecks::assertMainThread("WhisperServiceModel::refreshDownloadedModels");
  if (!validateFiles) {
    service_.refreshDownloadedModels(false);
    apply(service_.state());
    if (done) lifeline_.post(std::move(done));
    return;
  }
  runAction([this](std::stop_token) { service_.refreshDownloadedModels(true); },
            [this, done = std::move(done)](std::shared_ptr<const Error>) {
              apply(service_.state());
              if (done) done();
            });
}

void WhisperServiceModel::downloadModel(const std::string& modelId, Completion done) {
  runAction([this, modelId](std::stop_token stop) { service_.downloadModel(modelId, stop); },
            [this, modelId, done = std::move(done)](std::shared_ptr<const Error> error) {
              apply(service_.state());
              if (done) done(error);
              emit modelDownloaded(QString::fromStdString(modelId), outcome(error));
            });
}

void WhisperServiceModel::deleteModel(const std::string& modelId, Completion done) {
  runAction([this, modelId](std::stop_token) { service_.deleteModel(modelId); },
            [this, modelId, done = std::move(done)](std::shared_ptr<const Error> error) {
              apply(service_.state());
              if (done) done(error);
              emit modelDeleted(QString::fromStdString(modelId), outcome(error));
            });
}

void WhisperServiceModel::forgetModel(const std::string& modelId, std::function<void()> done) {
  runAction([this, modelId](std::stop_token) { service_.forgetModel(modelId); },
            [this, done = std::move(done)](std::shared_ptr<const Error>) {
              apply(service_.state());
              if (done) done();
            });
}

void WhisperServiceModel::loadModel(const std::string& modelId, Completion done) {
  runAction([this, modelId](std::stop_token stop) { service_.loadModel(modelId, stop); },
            [this, modelId, done = std::move(done)](std::shared_ptr<const Error> error) {
              apply(service_.state());
              if (done) done(error);
              emit modelLoaded(QString::fromStdString(modelId), outcome(error));
            });
}

void WhisperServiceModel::transcribe(WhisperTranscription::Request request, TranscriptionDone done) {
  auto result = std::make_shared<std::optional<WhisperTranscriptionResult>>();
  runAction([this, request = std::move(request), result](
                std::stop_token stop) { *result = service_.transcribe(request, stop); },
            [this, result, done = std::move(done)](std::shared_ptr<const Error> error) {
              apply(service_.state());
              if (done) done(error ? std::nullopt : std::move(*result), error);
            });
}

void WhisperServiceModel::transcribeSeparatedChannels(std::vector<float> local, std::vector<float> remote,
                                                      std::optional<std::string> language, bool wordTimestamps,
                                                      std::vector<std::string> sessionParticipants,
                                                      std::optional<std::string> meetingTitle,
                                                      TranscriptionDone done) {
  auto result = std::make_shared<std::optional<WhisperTranscriptionResult>>();
  runAction(
      [this, local = std::move(local), remote = std::move(remote), language = std::move(language),
       wordTimestamps, sessionParticipants = std::move(sessionParticipants),
       meetingTitle = std::move(meetingTitle), result](std::stop_token stop) mutable {
        *result = service_.transcribeSeparatedChannels(std::move(local), std::move(remote), language,
                                                       wordTimestamps, sessionParticipants, meetingTitle, stop);
      },
      [this, result, done = std::move(done)](std::shared_ptr<const Error> error) {
        apply(service_.state());
        if (done) done(error ? std::nullopt : std::move(*result), error);
      });
}

QString WhisperServiceModel::downloadingModelIdForView() const {
  return text(state_.downloadingModelId);
}

QString WhisperServiceModel::loadedModelIdForView() const {
  return text(state_.loadedModelId);
}

QString WhisperServiceModel::loadingModelIdForView() const {
  return text(state_.loadingModelId);
}

QString WhisperServiceModel::lastModelLoadErrorForView() const {
  return text(state_.lastModelLoadError);
}

QStringList WhisperServiceModel::downloadedModelsForView() const {
  QStringList list;
  for (const auto& id : state_.downloadedModels) list << QString::fromStdString(id);
  return list;
}

QString WhisperServiceModel::recommendedModelIdForView() const {
  return text(state_.recommendedModelId);
}

}  // namespace murmelvane::app
