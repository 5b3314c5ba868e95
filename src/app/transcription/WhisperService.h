// The application's one Whisper service: the model catalogue and the downloaded models, downloads with
// per-model progress, deletion, loading one model at a time with a bounded wait, and transcription of
// recordings, sample arrays and the two capture channels. Its published state belongs to the main
// thread; the work (hashing, downloads, model loads, decoding) runs on worker tasks and posts back.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "app/shell/KeyedListModel.h"
#include "app/transcription/WhisperServiceError.h"
#include "core/transcription/WhisperModelLibrary.h"
#include "core/transcription/WhisperModelVariant.h"
#include "core/transcription/WhisperTranscription.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "platform/Tasks.h"
#include "platform/speech/WhisperDecoder.h"
#include "platform/speech/WhisperModelDownloadProgress.h"

namespace murmelvane::app {

// Threading: every member is called on the main thread, and every callback arrives there (posted).
class WhisperService : public QObject {
  Q_OBJECT
  Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadsChanged)
  Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY downloadsChanged)
  Q_PROPERTY(QString downloadingModelId READ downloadingModelIdForView NOTIFY downloadsChanged)
  Q_PROPERTY(QVariantMap downloads READ downloadsForView NOTIFY downloadsChanged)
  Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY loadStateChanged)
  Q_PROPERTY(bool isModelLoading READ isModelLoading NOTIFY loadStateChanged)
  Q_PROPERTY(QString loadedModelId READ loadedModelIdForView NOTIFY loadStateChanged)
  Q_PROPERTY(QString loadingModelId READ loadingModelIdForView NOTIFY loadStateChanged)
  Q_PROPERTY(QString lastModelLoadError READ lastModelLoadErrorForView NOTIFY loadStateChanged)
  Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY transcriptionChanged)
  Q_PROPERTY(double transcriptionProgress READ transcriptionProgress NOTIFY transcriptionChanged)
  Q_PROPERTY(QStringList downloadedModels READ downloadedModelsForView NOTIFY modelsChanged)
  // The models one can download, keyed by id: id, displayName, size, description.
  Q_PROPERTY(KeyedListModel* availableModels READ availableModelsModel CONSTANT)
  Q_PROPERTY(QString recommendedModelId READ recommendedModelIdForView NOTIFY modelsChanged)

 public:
  using Decoder = std::shared_ptr<const platform::WhisperDecoder>;
  using Completion = std::function<void(std::shared_ptr<const Error> error)>;  // nullptr: success

  static constexpr std::chrono::seconds defaultLoadTimeout{180};

  struct Dependencies {
    platform::Preferences* preferences = nullptr;  // the application's domain; required
    std::function<std::filesystem::path()> dataDirectory;
    platform::WhisperModelCatalogue catalogue;
    std::string hubBaseURL;
    // Loads a model file on a worker thread; throws platform::WhisperError.
    std::function<Decoder(const std::filesystem::path& modelFile)> loadRecognizer;
    // The user's glossary terms, read at each transcription.
    std::function<std::vector<std::string>()> glossaryTerms;
    std::chrono::milliseconds loadTimeout = defaultLoadTimeout;
    const platform::Clock* clock = &platform::Clock::system();
    std::function<void(const std::string&)> log;  // one-line diagnostics
  };
  // The real engine, the bundled catalogue, the model hub, the user's glossary, the data directory of
  // settings.json.
  static Dependencies defaultDependencies(platform::Preferences& preferences);

  explicit WhisperService(Dependencies dependencies, QObject* parent = nullptr);
  ~WhisperService() override;
  // The one instance, over the application's preferences (main thread).
  static WhisperService& shared();

  // Published state.
  double downloadProgress() const;  // of the most recently started running download
  bool isDownloading() const { return !downloads_.empty(); }
  std::optional<std::string> downloadingModelId() const;
  // Every running download with its own progress, so two downloads never share one figure.
  const std::map<std::string, platform::WhisperModelDownloadProgress>& downloads() const {
    return downloads_;
  }
  bool isModelLoaded() const { return decoder_ != nullptr; }
  bool isModelLoading() const { return loadingModelId_.has_value(); }
  const std::optional<std::string>& loadedModelId() const { return loadedModelId_; }
  const std::optional<std::string>& loadingModelId() const { return loadingModelId_; }
  const std::optional<double>& lastModelLoadDurationSeconds() const { return lastModelLoadDuration_; }
  const std::optional<std::string>& lastModelLoadError() const { return lastModelLoadError_; }
  bool isTranscribing() const { return transcriptions_ > 0; }
  double transcriptionProgress() const { return transcriptionProgress_; }
  const std::set<std::string>& downloadedModels() const { return downloadedModels_; }
  static const std::vector<WhisperModelVariant>& availableModels() {
    return WhisperModelVariant::catalogue();
  }
  const std::optional<std::string>& recommendedModelId() const { return recommendedModelId_; }
  // The loaded recognizer, shared with live transcription (each decode runs on its own engine state).
  Decoder loadedDecoder() const { return decoder_; }

  std::filesystem::path expectedModelFolder(const std::string& modelId) const;
  WhisperModelPaths::Paths storedModelPaths() const { return library_.storedModelPaths(); }

  // Without validation, at once from the stored paths; with it, on a worker (files are hashed), then
  // published; `done` runs after the publication.
  void refreshDownloadedModels(bool validateFiles, std::function<void()> done = {});
  // The selected model ("whisper_model") or `preferred`, resolved against downloadedModels().
  std::string resolvedModelId(const std::optional<std::string>& preferred = std::nullopt) const;
  // A rule over this machine's memory and cores (no network).
  void refreshRecommendedModel();

  void downloadModel(const std::string& modelId, Completion done);
  // Refused while the model is transcribing or loading; removes only a folder inside the models folder.
  void deleteModel(const std::string& modelId, Completion done);
  void forgetModel(const std::string& modelId, std::function<void()> done = {});
  void loadModel(const std::string& modelId, Completion done);

  // (terms in the loaded model's prompt, terms given); none without terms, model or tokenizer.
  std::optional<std::pair<int, int>> glossaryPromptTokenCount(const std::vector<std::string>& terms) const;

  using TranscriptionDone = std::function<void(std::optional<WhisperTranscriptionResult> result,
                                               std::shared_ptr<const Error> error)>;
  // `stop` (the caller's, for example a processing run's) reaches the decode as the service's own
  // end does: the decode ends within moments and `done` gets the cancellation.
  void transcribe(WhisperTranscription::Request request, TranscriptionDone done, std::stop_token stop = {});
  void transcribeSeparatedChannels(std::vector<float> local, std::vector<float> remote,
                                   std::optional<std::string> language, bool wordTimestamps,
                                   std::vector<std::string> sessionParticipants,
                                   std::optional<std::string> meetingTitle, TranscriptionDone done,
                                   std::stop_token stop = {});

  // Readers for the views.
  QString downloadingModelIdForView() const;
  QVariantMap downloadsForView() const;
  QString loadedModelIdForView() const;
  QString loadingModelIdForView() const;
  QString lastModelLoadErrorForView() const;
  QStringList downloadedModelsForView() const;
  KeyedListModel* availableModelsModel() { return &availableModels_; }
  QString recommendedModelIdForView() const;

  // Whether a load error means the model's files are damaged (the model is then forgotten).
  static bool isCorruptModelLoadError(const Error& error);

 signals:
  void downloadsChanged();
  void loadStateChanged();
  void transcriptionChanged();
  void modelsChanged();

 private:
  struct Waiter {
    Completion done;
    platform::SerialQueue::Cancellable timeout;
  };
  struct Load {
    std::string modelId;
    std::uint64_t token = 0;
    std::vector<std::shared_ptr<Waiter>> waiters;
    platform::Tasks::Handle task;
    std::vector<std::function<void()>> onEnd;  // requests for other models waiting for this load
  };

  void startLoad(const std::string& modelId, Completion done);
  void finishLoad(std::uint64_t token, Decoder decoder, std::shared_ptr<const Error> error, double seconds);
  void addWaiter(Load& load, Completion done);
  void endLoad(std::shared_ptr<const Error> error);
  void unload();
  void publishDownloaded(std::set<std::string> models);
  void markUnloadable(const std::string& modelId);
  bool isUnloadable(const std::string& modelId) const;
  void runTranscription(
      std::function<WhisperTranscriptionResult(const platform::WhisperDecoder&,
                                               const WhisperTranscription::Observer&, std::stop_token)>
          work,
      TranscriptionDone done, std::stop_token stop);
  void log(const std::string& line) const;

  Dependencies dependencies_;
  WhisperModelLibrary library_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::SerialQueue timers_{"WhisperService timers"};

  std::map<std::string, platform::WhisperModelDownloadProgress> downloads_;
  std::map<std::string, std::vector<Completion>> downloadWaiters_;
  std::vector<std::string> downloadOrder_;
  double lastDownloadProgress_ = 0;
  Decoder decoder_;
  std::optional<std::string> loadedModelId_;
  std::optional<std::string> loadingModelId_;
  std::optional<double> lastModelLoadDuration_;
  std::optional<std::string> lastModelLoadError_;
  std::optional<Load> load_;
  std::uint64_t nextToken_ = 1;
  int transcriptions_ = 0;
  // The decodes on worker threads, stopped and waited for when the service goes.
  std::vector<platform::Tasks::Handle> transcriptionTasks_;
  double transcriptionProgress_ = 0;
  std::set<std::string> downloadedModels_;
  std::optional<std::string> recommendedModelId_;
  KeyedListModel availableModels_{{"id", "displayName", "size", "description"}};
  // Models whose files could not be loaded, by the file they were loaded from (path, size, time): not
  // offered as downloaded again until that file changes.
  std::map<std::string, std::string> unloadable_;
};

}  // namespace murmelvane::app
