// The Whisper service as the main thread and its views see it: the service's state published as
// properties, each with its own change signal, the catalogue's models as a list with a row per model,
// and every action a view takes (download, delete, load) with an outcome signal. The actions run the
// service's blocking calls on workers; the main thread never waits for them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/kit/KeyedListModel.h"
#include "app/transcription/WhisperService.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

// Threading: main thread only; every callback and signal arrives there.
class WhisperServiceModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(KeyedListModel* models READ models CONSTANT)
  Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
  Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
  Q_PROPERTY(QString downloadingModelId READ downloadingModelIdForView NOTIFY downloadingModelIdChanged)
  Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY loadedModelIdChanged)
  Q_PROPERTY(QString loadedModelId READ loadedModelIdForView NOTIFY loadedModelIdChanged)
  Q_PROPERTY(bool isModelLoading READ isModelLoading NOTIFY loadingModelIdChanged)
  Q_PROPERTY(QString loadingModelId READ loadingModelIdForView NOTIFY loadingModelIdChanged)
  Q_PROPERTY(QString lastModelLoadError READ lastModelLoadErrorForView NOTIFY lastModelLoadErrorChanged)
  Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
  Q_PROPERTY(double transcriptionProgress READ transcriptionProgress NOTIFY transcriptionProgressChanged)
  Q_PROPERTY(QStringList downloadedModels READ downloadedModelsForView NOTIFY downloadedModelsChanged)
  Q_PROPERTY(QString recommendedModelId READ recommendedModelIdForView NOTIFY recommendedModelIdChanged)

 public:
  using Decoder = WhisperService::Decoder;
  using Completion = std::function<void(std::shared_ptr<const Error> error)>;  // nullptr: success
  using TranscriptionDone = std::function<void(std::optional<WhisperTranscriptionResult> result,
                                               std::shared_ptr<const Error> error)>;

  // The service must outlive this model.
  explicit WhisperServiceModel(WhisperService& service, QObject* parent = nullptr);
  // Stops the actions still running and waits for them.
  ~WhisperServiceModel() override;

  WhisperService& service() { return service_; }
  const WhisperService::State& state() const { return state_; }
  KeyedListModel* models() { return &models_; }

  double downloadProgress() const { return state_.downloadProgress(); }
  bool isDownloading() const { return !state_.downloads.empty(); }
  const std::optional<std::string>& downloadingModelId() const { return state_.downloadingModelId; }
  const std::map<std::string, platform::WhisperModelDownloadProgress>& downloads() const {
    return state_.downloads;
  }
  // Why the model's last download failed, in a person's words; nullopt when it did not.
  std::optional<std::string> downloadFailure(const std::string& modelId) const {
    const auto found = state_.downloadFailures.find(modelId);
    return found == state_.downloadFailures.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  bool isModelLoaded() const { return state_.loadedModelId.has_value(); }
  bool isModelLoading() const { return state_.loadingModelId.has_value(); }
  const std::optional<std::string>& loadedModelId() const { return state_.loadedModelId; }
  const std::optional<std::string>& loadingModelId() const { return state_.loadingModelId; }
  const std::optional<double>& lastModelLoadDurationSeconds() const {
    return state_.lastModelLoadDurationSeconds;
  }
  const std::optional<std::string>& lastModelLoadError() const { return state_.lastModelLoadError; }
  bool isTranscribing() const { return state_.transcriptions > 0; }
  double transcriptionProgress() const { return state_.transcriptionProgress; }
  const std::set<std::string>& downloadedModels() const { return state_.downloadedModels; }
  const std::optional<std::string>& recommendedModelId() const { return state_.recommendedModelId; }
  Decoder loadedDecoder() const { return service_.loadedDecoder(); }
  std::filesystem::path expectedModelFolder(const std::string& modelId) const {
    return service_.expectedModelFolder(modelId);
  }
  WhisperModelPaths::Paths storedModelPaths() const { return service_.storedModelPaths(); }
  std::string resolvedModelId(const std::optional<std::string>& preferred = std::nullopt) const {
    return service_.resolvedModelId(preferred);
  }
  std::optional<std::pair<int, int>> glossaryPromptTokenCount(const std::vector<std::string>& terms) const {
    return service_.glossaryPromptTokenCount(terms);
  }

  // Without validation at once (published before it returns); with it on a worker. `done` runs after
  // the publication.
  void refreshDownloadedModels(bool validateFiles, std::function<void()> done = {});

  // The actions, each ending with its outcome signal (and `done`, when given).
  Q_INVOKABLE void downloadModel(const QString& modelId) { downloadModel(modelId.toStdString(), {}); }
  Q_INVOKABLE void deleteModel(const QString& modelId) { deleteModel(modelId.toStdString(), {}); }
  Q_INVOKABLE void loadModel(const QString& modelId) { loadModel(modelId.toStdString(), {}); }
  void downloadModel(const std::string& modelId, Completion done);
  void deleteModel(const std::string& modelId, Completion done);
  void loadModel(const std::string& modelId, Completion done);
  void forgetModel(const std::string& modelId, std::function<void()> done = {});

  void transcribe(WhisperTranscription::Request request, TranscriptionDone done);
  void transcribeSeparatedChannels(std::vector<float> local, std::vector<float> remote,
                                   std::optional<std::string> language, bool wordTimestamps,
                                   std::vector<std::string> sessionParticipants,
                                   std::optional<std::string> meetingTitle, TranscriptionDone done);

  // Readers for the views.
  QString downloadingModelIdForView() const;
  QString loadedModelIdForView() const;
  QString loadingModelIdForView() const;
  QString lastModelLoadErrorForView() const;
  QStringList downloadedModelsForView() const;
  QString recommendedModelIdForView() const;

 signals:
  void downloadProgressChanged();
  void isDownloadingChanged();
  void downloadingModelIdChanged();
  void downloadsChanged();  // any download's own progress, or a download's failure
  void loadedModelIdChanged();
  void loadingModelIdChanged();
  void lastModelLoadErrorChanged();
  void isTranscribingChanged();
  void transcriptionProgressChanged();
  void downloadedModelsChanged();
  void recommendedModelIdChanged();
  // Outcomes: an empty error is success.
  void modelDownloaded(const QString& modelId, const QString& error);
  void modelDeleted(const QString& modelId, const QString& error);
  void modelLoaded(const QString& modelId, const QString& error);

 private:
  // Runs `work` on a worker; its error, or nullptr, reaches `done` on the main thread.
  void runAction(std::function<void(std::stop_token)> work,
                 std::function<void(std::shared_ptr<const Error>)> done);
  void apply(const WhisperService::State& state);
  void publishRows();

  WhisperService& service_;
  WhisperService::State state_;
  KeyedListModel models_;
  platform::TaskScope tasks_;  // under the service's
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
