// The application's Whisper service: models, downloads, loads and transcriptions.
#include "app/transcription/WhisperService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include "app/settings/GlossaryStore.h"
#include "core/session/SettingsFile.h"
#include "core/transcription/Glossary.h"
#include "core/transcription/WhisperGlossaryPrompt.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Text.h"
#include "platform/speech/WhisperRecognizer.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::MainThread;
using platform::Tasks;
using platform::WhisperModelStore;

namespace {

std::shared_ptr<const Error> sharedError(const Error& error) {
  return std::make_shared<Error>(error);
}

std::shared_ptr<const Error> describe(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Error*>(&error)) return sharedError(*own);
  return sharedError(WhisperServiceError::failed(error.what()));
}

std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// What identifies the file a model was loaded from, so a replaced file gets another chance.
std::string fileIdentity(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return file.string();
  return file.string() + ":" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) +
         "." + std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino);
}

}  // namespace

WhisperService::Dependencies WhisperService::defaultDependencies(platform::Preferences& preferences) {
  Dependencies dependencies;
  dependencies.preferences = &preferences;
  dependencies.dataDirectory = [] { return SettingsFile::dataDirectory(); };
  dependencies.catalogue = platform::WhisperModelCatalogue::load();
  dependencies.hubBaseURL = WhisperModelStore::hubBaseURL();
  dependencies.loadRecognizer = [](const fs::path& file) -> Decoder {
    platform::WhisperLoadOptions options;
    options.maxIdleStates =
        WhisperGlossaryTranscription::concurrency(WhisperGlossaryTranscription::availableCores(), 1 << 20)
            .parallelDecodes;
    return std::make_shared<platform::WhisperRecognizerDecoder>(
        platform::WhisperRecognizer::load(file, options));
  };
  dependencies.glossaryTerms = [] { return Glossary::terms(GlossaryStore().loadText()); };
  static const platform::Log whisperLog("WhisperService", "Whisper");
  dependencies.log = [](const std::string& line) { whisperLog.info(line); };
  return dependencies;
}

WhisperService::WhisperService(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      library_(*dependencies_.preferences, dependencies_.dataDirectory, dependencies_.catalogue) {
  downloadedModels_ = library_.refreshDownloadedModels(false).downloadedModels;
  refreshRecommendedModel();
  std::vector<KeyedListModel::Row> rows;
  for (const auto& variant : availableModels()) {
    const QString id = QString::fromStdString(variant.id);
    rows.push_back({id,
                    {id, QString::fromStdString(variant.displayName), QString::fromStdString(variant.size),
                     QString::fromStdString(variant.description)}});
  }
  availableModels_.setRows(std::move(rows));
}

WhisperService::~WhisperService() {
  *alive_ = false;
  // A decode must not outlive the service: at the application's end its engine threads would go on
  // reading what the process's exit handlers free. Stopping reaches the engine's abort check, so the
  // wait is short.
  for (auto& task : transcriptionTasks_) task.requestStop();
  for (const auto& task : transcriptionTasks_) task.wait();
}

WhisperService& WhisperService::shared() {
  static platform::Preferences preferences(platform::Preferences::appDomain);
  static WhisperService service(defaultDependencies(preferences));
  return service;
}

void WhisperService::log(const std::string& line) const {
  if (dependencies_.log) dependencies_.log(line);
}

// MARK: Models

fs::path WhisperService::expectedModelFolder(const std::string& modelId) const {
  return library_.expectedModelFolder(modelId);
}

void WhisperService::publishDownloaded(std::set<std::string> models) {
  if (models == downloadedModels_) return;
  downloadedModels_ = std::move(models);
  emit modelsChanged();
}

bool WhisperService::isUnloadable(const std::string& modelId) const {
  const auto found = unloadable_.find(modelId);
  if (found == unloadable_.end()) return false;
  const auto file = WhisperModelStore::modelFile(expectedModelFolder(modelId), modelId);
  return file && fileIdentity(*file) == found->second;
}

void WhisperService::markUnloadable(const std::string& modelId) {
  const auto stored = library_.storedModelPaths();
  const auto folder = stored.contains(modelId) ? fs::path(stored.at(modelId)) : expectedModelFolder(modelId);
  if (const auto file = WhisperModelStore::modelFile(folder, modelId))
    unloadable_[modelId] = fileIdentity(*file);
}

void WhisperService::refreshDownloadedModels(bool validateFiles, std::function<void()> done) {
  std::map<std::string, std::string> unloadable = unloadable_;
  auto excluded = [this, unloadable](const std::string& id) {
    const auto found = unloadable.find(id);
    if (found == unloadable.end()) return false;
    const auto file = WhisperModelStore::modelFile(expectedModelFolder(id), id);
    return file && fileIdentity(*file) == found->second;
  };
  if (!validateFiles) {
    publishDownloaded(library_.refreshDownloadedModels(false, excluded).downloadedModels);
    if (done) MainThread::post(std::move(done));
    return;
  }
  Tasks::run([this, alive = alive_, excluded, done = std::move(done)](std::stop_token) mutable {
    auto refresh = library_.refreshDownloadedModels(true, excluded);
    MainThread::post([this, alive, refresh = std::move(refresh), done = std::move(done)]() mutable {
      if (!*alive) return;
      for (const auto& warning : refresh.warnings) log(warning);
      publishDownloaded(std::move(refresh.downloadedModels));
      if (done) done();
    });
  });
}

std::string WhisperService::resolvedModelId(const std::optional<std::string>& preferred) const {
  auto selected = dependencies_.preferences->stringValue(WhisperModelPaths::selectedModelKey);
  if (selected && selected->empty()) selected.reset();
  return WhisperModelLibrary::resolvedModelId(preferred, selected, downloadedModels_);
}

void WhisperService::refreshRecommendedModel() {
  // Large models need their weights and a few decoding states in memory; small machines decode slowly.
  const double memoryGB = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) *
                          static_cast<double>(::sysconf(_SC_PAGE_SIZE)) / (1024.0 * 1024.0 * 1024.0);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::string id = "openai_whisper-base";
  if (memoryGB >= 15 && cores >= 8) {
    id = "openai_whisper-large-v3-v20240930";
  } else if (memoryGB >= 7 && cores >= 4) {
    id = "openai_whisper-large-v3-v20240930_626MB";
  } else if (memoryGB >= 3.5) {
    id = "openai_whisper-small";
  }
  if (recommendedModelId_ != id) {
    recommendedModelId_ = id;
    log("📋 Recommended Whisper model for this device: " + id);
    emit modelsChanged();
  }
}

// MARK: Downloads and deletion

double WhisperService::downloadProgress() const {
  const auto id = downloadingModelId();
  if (!id) return lastDownloadProgress_;
  return downloads_.at(*id).fraction().value_or(0);
}

std::optional<std::string> WhisperService::downloadingModelId() const {
  for (auto it = downloadOrder_.rbegin(); it != downloadOrder_.rend(); ++it) {
    if (downloads_.contains(*it)) return *it;
  }
  return std::nullopt;
}

void WhisperService::downloadModel(const std::string& modelId, Completion done) {
  if (downloads_.contains(modelId)) {
    // One download per model: the second caller waits for the first one's outcome.
    downloadWaiters_[modelId].push_back(std::move(done));
    return;
  }
  downloads_[modelId] = {};
  std::erase(downloadOrder_, modelId);
  downloadOrder_.push_back(modelId);
  emit downloadsChanged();
  const fs::path base = library_.modelsBase();
  log("📥 Downloading Whisper model: " + modelId + " to " + base.string() + "...");
  downloadWaiters_[modelId].push_back(std::move(done));

  Tasks::run([this, alive = alive_, modelId, base, catalogue = dependencies_.catalogue,
              hub = dependencies_.hubBaseURL, clock = dependencies_.clock](std::stop_token stop) {
    std::optional<int> lastStep;
    const auto onProgress = [&](const platform::WhisperModelDownloadProgress& progress) {
      // A report is posted when the file came a further half per cent, and at the end.
      const int step = static_cast<int>(progress.fraction().value_or(0) * 200);
      if (!progress.finished && lastStep && *lastStep == step) return;
      lastStep = step;
      MainThread::post([this, alive, modelId, progress] {
        if (!*alive || !downloads_.contains(modelId)) return;
        downloads_[modelId] = progress;
        emit downloadsChanged();
      });
    };
    std::shared_ptr<const Error> error;
    std::optional<fs::path> folder;
    try {
      platform::HttpClient http;
      folder =
          WhisperModelStore::ensureDownloaded(modelId, base, catalogue, http, hub, onProgress, stop, *clock);
      if (const auto issue = WhisperModelStore::integrityIssue(*folder, modelId, catalogue)) {
        try {
          WhisperModelStore::removeModelFolder(base, *folder);
        } catch (const Error&) {
          // The failure to report is the model's.
        }
        error = sharedError(WhisperServiceError::corrupt(modelId, *issue));
      }
    } catch (const std::exception& failure) {
      error = describe(failure);
    }
    MainThread::post([this, alive, modelId, folder, error] {
      if (!*alive) return;
      lastDownloadProgress_ = downloads_.contains(modelId) ? downloads_[modelId].fraction().value_or(0) : 0;
      if (!error) lastDownloadProgress_ = 1.0;
      downloads_.erase(modelId);
      emit downloadsChanged();
      auto waiters = std::move(downloadWaiters_[modelId]);
      downloadWaiters_.erase(modelId);
      const auto finish = [waiters = std::move(waiters), error] {
        for (const auto& waiter : waiters) {
          if (waiter) waiter(error);
        }
      };
      if (error) {
        finish();
        return;
      }
      try {
        WhisperModelPaths::record(*dependencies_.preferences, modelId, *folder);
      } catch (const Error& failure) {
        log("⚠️ Could not record the Whisper model folder: " + failure.description());
      }
      unloadable_.erase(modelId);
      refreshDownloadedModels(true, [this, folder, finish] {
        log("✅ Whisper model downloaded to: " + folder->string());
        finish();
      });
    });
  });
}

void WhisperService::deleteModel(const std::string& modelId, Completion done) {
  const auto refuse = [&](const std::string& message) {
    MainThread::post([done = std::move(done), error = sharedError(WhisperServiceError::inUse(message))] {
      if (done) done(error);
    });
  };
  if (isTranscribing() && loadedModelId_ == modelId) {
    refuse("Cannot delete " + modelId + " while a transcription is running.");
    return;
  }
  if (loadingModelId_ == modelId) {
    refuse("Cannot delete " + modelId + " while it is loading.");
    return;
  }
  const auto stored = library_.storedModelPaths();
  const std::optional<fs::path> recorded =
      stored.contains(modelId) ? std::optional<fs::path>(stored.at(modelId)) : std::nullopt;
  Tasks::run([this, alive = alive_, modelId, recorded, base = library_.modelsBase(),
              done = std::move(done)](std::stop_token) mutable {
    std::shared_ptr<const Error> error;
    if (recorded) {
      try {
        // A recorded path outside the models folder (an edited preference) is never deleted.
        if (!WhisperModelStore::removeModelFolder(base, *recorded)) {
          log("⚠️ Not deleting " + recorded->string() + ": it is not a model folder of " + base.string());
        }
      } catch (const std::exception& failure) {
        error = describe(failure);
      }
    }
    MainThread::post([this, alive, modelId, error, done = std::move(done)]() mutable {
      if (!*alive) return;
      if (error) {
        if (done) done(error);
        return;
      }
      forgetModel(modelId, [this, modelId, done = std::move(done)] {
        log("🗑️ Deleted Whisper model: " + modelId);
        if (done) done(nullptr);
      });
    });
  });
}

void WhisperService::forgetModel(const std::string& modelId, std::function<void()> done) {
  auto paths = library_.storedModelPaths();
  paths.erase(modelId);
  try {
    WhisperModelPaths::write(*dependencies_.preferences, paths);
  } catch (const Error& failure) {
    log("⚠️ Could not record the Whisper model folders: " + failure.description());
  }
  if (loadedModelId_ == modelId) unload();
  refreshDownloadedModels(true, std::move(done));
}

// MARK: Loading

void WhisperService::unload() {
  if (!decoder_ && !loadedModelId_) return;
  decoder_.reset();
  loadedModelId_.reset();
  emit loadStateChanged();
}

bool WhisperService::isCorruptModelLoadError(const Error& error) {
  if (error.domain() == "Whisper") {
    using Code = platform::WhisperError::Code;
    const auto code = static_cast<Code>(error.code());
    if (code == Code::notAModel || code == Code::modelDamaged || code == Code::modelMissing) return true;
  }
  const std::string text = platform::Text::lowercased(error.description());
  for (const char* phrase :
       {"could not open", "error parsing mil model", "model file not found", "weight.bin", "model.mil"}) {
    if (text.find(phrase) != std::string::npos) return true;
  }
  return false;
}

void WhisperService::addWaiter(Load& load, Completion done) {
  auto waiter = std::make_shared<Waiter>();
  waiter->done = std::move(done);
  const bool owner = load.waiters.empty();
  const std::uint64_t token = load.token;
  const std::string modelId = load.modelId;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(dependencies_.loadTimeout).count();
  std::weak_ptr<Waiter> weak = waiter;
  waiter->timeout =
      timers_.after(dependencies_.loadTimeout, [this, alive = alive_, token, weak, owner, modelId, seconds] {
        MainThread::post([this, alive, token, weak, owner, modelId, seconds] {
          if (!*alive || !load_ || load_->token != token) return;
          const auto waiter = weak.lock();
          if (!waiter) return;
          const auto error = sharedError(WhisperServiceError::loadTimedOut(modelId, seconds));
          if (owner) {
            // The caller that started the load gives it up: the load's late result will find its token gone.
            load_->task.requestStop();
            lastModelLoadError_ = error->description();
            endLoad(error);
            return;
          }
          std::erase(load_->waiters, waiter);
          if (waiter->done) waiter->done(error);
        });
      });
  load.waiters.push_back(std::move(waiter));
}

void WhisperService::endLoad(std::shared_ptr<const Error> error) {
  if (!load_) return;
  Load ending = std::move(*load_);
  load_.reset();
  loadingModelId_.reset();
  emit loadStateChanged();
  for (const auto& waiter : ending.waiters) {
    waiter->timeout.cancel();
    if (waiter->done) waiter->done(error);
  }
  for (const auto& next : ending.onEnd) next();
}

void WhisperService::loadModel(const std::string& modelId, Completion done) {
  if (decoder_ && loadedModelId_ == modelId) {
    MainThread::post([done = std::move(done)] {
      if (done) done(nullptr);
    });
    return;
  }
  if (load_ && load_->modelId == modelId) {
    addWaiter(*load_, std::move(done));
    return;
  }
  if (load_) {
    // Another model is loading: wait for it to end (its failure ignored, at most the timeout), then
    // load this one unless it is loaded by then.
    auto proceeded = std::make_shared<bool>(false);
    auto proceed = [this, alive = alive_, modelId, proceeded, done = std::move(done)]() mutable {
      if (!*alive || *proceeded) return;
      *proceeded = true;
      loadModel(modelId, std::move(done));
    };
    auto shared = std::make_shared<decltype(proceed)>(std::move(proceed));
    load_->onEnd.push_back([shared] { (*shared)(); });
    timers_.after(dependencies_.loadTimeout, [shared] { MainThread::post([shared] { (*shared)(); }); });
    return;
  }
  startLoad(modelId, std::move(done));
}

void WhisperService::startLoad(const std::string& modelId, Completion done) {
  load_ = Load{modelId, nextToken_++, {}, {}, {}};
  addWaiter(*load_, std::move(done));
  const std::uint64_t token = load_->token;

  // Starting a load always drops the previous model first.
  unload();
  const auto stored = library_.storedModelPaths();
  if (!stored.contains(modelId)) {
    const auto error = sharedError(WhisperServiceError::notDownloaded(modelId));
    lastModelLoadError_ = error->description();
    endLoad(error);
    return;
  }
  const fs::path folder = stored.at(modelId);
  log("🔄 Loading Whisper model: " + modelId + " from " + folder.string() + "...");
  loadingModelId_ = modelId;
  lastModelLoadError_.reset();
  emit loadStateChanged();

  load_->task =
      Tasks::run([this, alive = alive_, token, modelId, folder, catalogue = dependencies_.catalogue,
                  loader = dependencies_.loadRecognizer, clock = dependencies_.clock](std::stop_token) {
        const auto start = clock->monotonicNow();
        Decoder decoder;
        std::shared_ptr<const Error> error;
        bool forget = false;
        bool corruptLoad = false;
        if (const auto issue = WhisperModelStore::integrityIssue(folder, modelId, catalogue)) {
          error = sharedError(WhisperServiceError::corrupt(modelId, *issue));
          forget = true;
        } else {
          try {
            decoder = loader(*WhisperModelStore::modelFile(folder, modelId));
          } catch (const std::exception& failure) {
            error = describe(failure);
            if (isCorruptModelLoadError(*error)) {
              error = sharedError(WhisperServiceError::corrupt(modelId, error->description()));
              forget = true;
              corruptLoad = true;
            }
          }
        }
        const double seconds = std::chrono::duration<double>(clock->monotonicNow() - start).count();
        MainThread::post([this, alive, token, modelId, decoder, error, forget, corruptLoad, seconds] {
          if (!*alive) return;
          if (!load_ || load_->token != token) return;  // superseded or given up: the instance is dropped
          if (forget) {
            // A file that cannot load is not offered as downloaded again until it changes.
            if (corruptLoad) markUnloadable(modelId);
            forgetModel(modelId);
          }
          finishLoad(token, decoder, error, seconds);
        });
      });
}

void WhisperService::finishLoad(std::uint64_t, Decoder decoder, std::shared_ptr<const Error> error,
                                double seconds) {
  if (error || !decoder) {
    lastModelLoadError_ = error ? error->description() : std::string("The model could not be loaded.");
    endLoad(error ? error : sharedError(WhisperServiceError::failed(*lastModelLoadError_)));
    return;
  }
  decoder_ = std::move(decoder);
  loadedModelId_ = load_->modelId;
  lastModelLoadDuration_ = seconds;
  log("✅ Whisper model loaded: " + *loadedModelId_ + " in " + oneDecimal(seconds) + "s");
  endLoad(nullptr);
}

std::optional<std::pair<int, int>> WhisperService::glossaryPromptTokenCount(
    const std::vector<std::string>& terms) const {
  if (!WhisperGlossaryPrompt::isEnabledForLocalWhisper || terms.empty() || !decoder_ ||
      !decoder_->tokenizer()) {
    return std::nullopt;
  }
  const auto prompt = WhisperGlossaryTranscription::prompt(*decoder_, terms);
  const int total = static_cast<int>(terms.size());
  if (!prompt) return std::pair{0, total};
  return std::pair{prompt->includedTermCount, total};
}

// MARK: Transcription

void WhisperService::runTranscription(
    std::function<WhisperTranscriptionResult(const platform::WhisperDecoder&,
                                             const WhisperTranscription::Observer&, std::stop_token)>
        work,
    TranscriptionDone done, std::stop_token callerStop) {
  if (!decoder_) {
    MainThread::post([done = std::move(done)] {
      if (done) done(std::nullopt, std::make_shared<Error>(WhisperServiceError::notLoaded()));
    });
    return;
  }
  ++transcriptions_;
  transcriptionProgress_ = 0;
  emit transcriptionChanged();
  std::erase_if(transcriptionTasks_, [](const Tasks::Handle& task) { return task.isFinished(); });
  transcriptionTasks_.push_back(Tasks::run([this, alive = alive_, decoder = decoder_, work = std::move(work),
                                            done = std::move(done),
                                            callerStop = std::move(callerStop)](std::stop_token own) mutable {
    // The decode stops when the service goes and when the caller gives up, whichever comes first.
    std::stop_source either;
    const std::stop_callback onOwn(own, [&either] { either.request_stop(); });
    const std::stop_callback onCaller(callerStop, [&either] { either.request_stop(); });
    const std::stop_token stop = either.get_token();
    WhisperTranscription::Observer observer;
    double posted = 0;
    observer.progress = [&](double value) {
      if (value < posted + 0.005 && value < 0.99) return;
      posted = value;
      MainThread::post([this, alive, value] {
        if (!*alive || value <= transcriptionProgress_) return;
        transcriptionProgress_ = value;
        emit transcriptionChanged();
      });
    };
    observer.log = dependencies_.log;
    std::optional<WhisperTranscriptionResult> result;
    std::shared_ptr<const Error> error;
    try {
      result = work(*decoder, observer, stop);
    } catch (const WhisperTranscriptionError& failure) {
      error = sharedError(WhisperServiceError::failed(failure.description()));
    } catch (const std::exception& failure) {
      error = describe(failure);
    }
    MainThread::post([this, alive, result = std::move(result), error, done = std::move(done)]() mutable {
      if (!*alive) return;
      if (result) {
        transcriptionProgress_ = 1;
        emit transcriptionChanged();
      }
      --transcriptions_;
      transcriptionProgress_ = 0;
      emit transcriptionChanged();
      if (done) done(std::move(result), error);
    });
  }));
}

void WhisperService::transcribe(WhisperTranscription::Request request, TranscriptionDone done,
                                std::stop_token callerStop) {
  runTranscription(
      [request = std::move(request), terms = dependencies_.glossaryTerms, clock = dependencies_.clock](
          const platform::WhisperDecoder& decoder, const WhisperTranscription::Observer& observer,
          std::stop_token stop) {
        return WhisperTranscription::transcribe(
            decoder, request, terms ? terms() : std::vector<std::string>{}, observer, stop, *clock);
      },
      std::move(done), std::move(callerStop));
}

void WhisperService::transcribeSeparatedChannels(std::vector<float> local, std::vector<float> remote,
                                                 std::optional<std::string> language, bool wordTimestamps,
                                                 std::vector<std::string> sessionParticipants,
                                                 std::optional<std::string> meetingTitle,
                                                 TranscriptionDone done, std::stop_token callerStop) {
  runTranscription(
      [local = std::move(local), remote = std::move(remote), language = std::move(language), wordTimestamps,
       sessionParticipants = std::move(sessionParticipants), meetingTitle = std::move(meetingTitle),
       terms = dependencies_.glossaryTerms,
       clock = dependencies_.clock](const platform::WhisperDecoder& decoder,
                                    const WhisperTranscription::Observer& observer, std::stop_token stop) {
        return WhisperTranscription::transcribeSeparatedChannels(
            decoder, local, remote, language, wordTimestamps, sessionParticipants, meetingTitle,
            terms ? terms() : std::vector<std::string>{}, observer, stop, *clock);
      },
      std::move(done), std::move(callerStop));
}

// MARK: Views

QString WhisperService::downloadingModelIdForView() const {
  return QString::fromStdString(downloadingModelId().value_or(""));
}

QVariantMap WhisperService::downloadsForView() const {
  QVariantMap map;
  for (const auto& [id, progress] : downloads_) {
    QVariantMap entry;
    entry["fraction"] = progress.fraction().value_or(0);
    entry["receivedBytes"] = static_cast<qulonglong>(progress.receivedBytes);
    entry["totalBytes"] = static_cast<qulonglong>(progress.totalBytes.value_or(0));
    entry["bytesPerSecond"] = progress.bytesPerSecond;
    entry["secondsRemaining"] = progress.secondsRemaining ? QVariant(*progress.secondsRemaining) : QVariant();
    map[QString::fromStdString(id)] = entry;
  }
  return map;
}

QString WhisperService::loadedModelIdForView() const {
  return QString::fromStdString(loadedModelId_.value_or(""));
}

QString WhisperService::loadingModelIdForView() const {
  return QString::fromStdString(loadingModelId_.value_or(""));
}

QString WhisperService::lastModelLoadErrorForView() const {
  return QString::fromStdString(lastModelLoadError_.value_or(""));
}

QStringList WhisperService::downloadedModelsForView() const {
  QStringList list;
  for (const auto& id : downloadedModels_) list << QString::fromStdString(id);
  return list;
}

QString WhisperService::recommendedModelIdForView() const {
  return QString::fromStdString(recommendedModelId_.value_or(""));
}

}  // namespace murmelvane::app
