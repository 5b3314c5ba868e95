// The application's one Whisper service: the model catalogue and the downloaded models, downloads with
// per-model progress, deletion, loading one model at a time with a bounded wait, and transcription of
// recordings, sample arrays and the two capture channels. Plain C++ for any thread: the work blocks its
// caller (the pipeline's worker calls it directly, with its stop token), and every change of its state
// is handed to one observer, which the main thread's WhisperServiceModel publishes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/transcription/WhisperServiceError.h"
#include "core/transcription/WhisperModelLibrary.h"
#include "core/transcription/WhisperModelVariant.h"
#include "core/transcription/WhisperTranscription.h"
#include "platform/Clock.h"
#include "platform/TaskScope.h"
#include "platform/speech/WhisperDecoder.h"
#include "platform/speech/WhisperModelDownloadProgress.h"

namespace murmelvane::app {

// Threading: every member may be called from any thread. The ones that block (downloads, deletion,
// validation, loads, transcriptions) refuse the main thread of the application (ThreadChecks) and
// take a stop token: a stop ends the wait or the work with platform::TaskCancelled (a stopped
// transcription with the engine's cancellation). The observer runs on the thread that made the
// change, with no lock held.
class WhisperService {
 public:
  using Decoder = std::shared_ptr<const platform::WhisperDecoder>;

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
    // The scope the model loads run in (required): the service stops and joins its own loads as it
    // goes, and the scope's owner all of them.
    platform::TaskScope tasks;
  };
  // The real engine, the bundled catalogue, the model hub, the user's glossary, the data folder
  // `dataDirectory` reads (settings.json's, read at each call, when empty).
  static Dependencies defaultDependencies(platform::Preferences& preferences,
                                          std::function<std::filesystem::path()> dataDirectory = {});

  // What the service is doing, as one snapshot; a later revision replaces an earlier one.
  struct State {
    std::uint64_t revision = 0;
    // Every running download with its own progress, so two downloads never share one figure.
    std::map<std::string, platform::WhisperModelDownloadProgress> downloads;
    std::optional<std::string> downloadingModelId;  // the most recently started running download
    double lastDownloadProgress = 0;                // of the download that ended last
    std::optional<std::string> loadedModelId;
    std::optional<std::string> loadingModelId;
    std::optional<double> lastModelLoadDurationSeconds;
    std::optional<std::string> lastModelLoadError;
    int transcriptions = 0;
    double transcriptionProgress = 0;
    std::set<std::string> downloadedModels;
    std::optional<std::string> recommendedModelId;
    // Why the last download of a model failed, in a person's words (downloadFailureText); dropped
    // when that model's download starts again.
    std::map<std::string, std::string> downloadFailures;

    double downloadProgress() const;  // of downloadingModelId, else lastDownloadProgress
  };
  using Observer = std::function<void(const State& state)>;

  explicit WhisperService(Dependencies dependencies);
  // Stops the transcriptions, downloads and waits still running in it and waits for them to return.
  ~WhisperService();
  // A scope under the service's, for work that reaches the service (its model's actions).
  platform::TaskScope tasks() const { return dependencies_.tasks.child(); }
  WhisperService(const WhisperService&) = delete;
  WhisperService& operator=(const WhisperService&) = delete;

  // The one observer (set before the service is shared with workers).
  void setObserver(Observer observer);
  State state() const;

  static const std::vector<WhisperModelVariant>& availableModels() { return WhisperModelVariant::catalogue(); }
  std::filesystem::path expectedModelFolder(const std::string& modelId) const;
  // Where the downloaded models are kept (in the data folder); reads the data folder.
  std::filesystem::path modelsFolder() const { return library_.modelsBase(); }
  WhisperModelPaths::Paths storedModelPaths() const { return library_.storedModelPaths(); }
  std::optional<std::string> loadedModelId() const;
  // The loaded recognizer, shared with live transcription (each decode runs on its own engine state).
  Decoder loadedDecoder() const;
  // The selected model ("whisper_model") or `preferred`, resolved against the downloaded models.
  std::string resolvedModelId(const std::optional<std::string>& preferred = std::nullopt) const;
  // (terms in the loaded model's prompt, terms given); none without terms, model or tokenizer.
  std::optional<std::pair<int, int>> glossaryPromptTokenCount(const std::vector<std::string>& terms) const;

  // The stored ids at once; with validation (blocking: the files are hashed) the complete folders.
  std::set<std::string> refreshDownloadedModels(bool validateFiles);

  // Blocking. One download per model: a second caller waits for the first one's outcome. Throws the
  // download's error, and publishes its text for the views (State::downloadFailures). A copy on disk
  // that fails its check is set aside first, never deleted (the log says what was wrong with it).
  void downloadModel(const std::string& modelId, std::stop_token stop);
  // A failed download in a person's words, to follow a lead such as "Could not download the model: ":
  // what went wrong (the host it could not reach) and, for a failure of the transfer, how to put
  // the file in place by hand. Empty for a cancelled download. Blocks on disk (it looks for copies
  // set aside in the model's folder).
  std::string downloadFailureText(const std::string& modelId, const std::exception_ptr& error) const;
  // Blocking. Refused (WhisperServiceError::inUse) while the model is transcribing or loading; removes
  // only a folder inside the models folder.
  void deleteModel(const std::string& modelId);
  // Blocking: drops the model's record and validates the rest.
  void forgetModel(const std::string& modelId);
  // Blocking until the model is loaded or the load failed; at most the load timeout. A load of
  // another model is waited for first. Throws the load's error.
  void loadModel(const std::string& modelId, std::stop_token stop);

  // Blocking; throws WhisperServiceError (notLoaded without a model) or the engine's error.
  WhisperTranscriptionResult transcribe(const WhisperTranscription::Request& request, std::stop_token stop);
  WhisperTranscriptionResult transcribeSeparatedChannels(std::vector<float> local, std::vector<float> remote,
                                                         const std::optional<std::string>& language,
                                                         bool wordTimestamps,
                                                         const std::vector<std::string>& sessionParticipants,
                                                         const std::optional<std::string>& meetingTitle,
                                                         std::stop_token stop);

  // Whether a load error means the model's files are damaged (the model is then forgotten).
  static bool isCorruptModelLoadError(const Error& error);

 private:
  struct Core;
  struct Load;
  using Work = std::function<WhisperTranscriptionResult(const platform::WhisperDecoder&,
                                                        const WhisperTranscription::Observer&, std::stop_token)>;
  WhisperTranscriptionResult runTranscription(const Work& work, std::stop_token stop);
  void startLoad(const std::shared_ptr<Load>& load, const std::filesystem::path& folder);
  void log(const std::string& line) const;

  Dependencies dependencies_;
  WhisperModelLibrary library_;
  // The state shared with the loads that outlive a caller that gave up on them.
  std::shared_ptr<Core> core_;
};

}  // namespace murmelvane::app
