// The application's Whisper service: models, downloads, loads and transcriptions, blocking the caller.
#include "app/transcription/WhisperService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <thread>

#include "app/transcription/GlossaryStore.h"
#include "core/session/DataDirectoryReader.h"
#include "core/session/DataDirectoryUse.h"
#include "core/transcription/Glossary.h"
#include "core/transcription/WhisperGlossaryPrompt.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/TaskScope.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"
#include "platform/speech/WhisperRecognizer.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::ThreadChecks;
using platform::WhisperModelStore;
using Clock = std::chrono::steady_clock;

namespace {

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

// The service's own errors and the engine's pass as they are; anything else becomes a failure.
std::exception_ptr asError(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const Error&) {
    return thrown;
  } catch (const std::exception& error) {
    return std::make_exception_ptr(WhisperServiceError::failed(error.what()));
  } catch (...) {
    return std::make_exception_ptr(WhisperServiceError::failed("Unknown error"));
  }
}

std::optional<std::string> descriptionOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& failure) {
    return failure.description();
  } catch (const std::exception& failure) {
    return std::string(failure.what());
  } catch (...) {
    return std::nullopt;
  }
}

// A stop from the caller or from the service going away.
class EitherStop {
 public:
  EitherStop(std::stop_token caller, std::stop_token service)
      : fromCaller_(std::move(caller), Request{&source_}), fromService_(std::move(service), Request{&source_}) {}
  std::stop_token token() const { return source_.get_token(); }

 private:
  struct Request {
    std::stop_source* source;
    void operator()() const { source->request_stop(); }
  };
  std::stop_source source_;
  std::stop_callback<Request> fromCaller_;
  std::stop_callback<Request> fromService_;
};

}  // namespace

double WhisperService::State::downloadProgress() const {
  if (!downloadingModelId) return lastDownloadProgress;
  const auto found = downloads.find(*downloadingModelId);
  return found == downloads.end() ? 0 : found->second.fraction().value_or(0);
}

struct WhisperService::Load {
  std::string modelId;
  bool ended = false;
  std::exception_ptr error;  // of an ended load that failed
};

struct WhisperService::Core {
  mutable std::mutex mutex;
  std::condition_variable_any changed;
  // Everything below is guarded by mutex.
  State state;
  Decoder decoder;
  std::shared_ptr<Load> load;  // the running load
  struct Flight {
    bool ended = false;
    std::exception_ptr error;
  };
  std::map<std::string, std::shared_ptr<Flight>> flights;  // running downloads
  std::vector<std::string> downloadOrder;
  // Models whose files could not be loaded, by the file they were loaded from (path, size, time): not
  // offered as downloaded again until that file changes.
  std::map<std::string, std::string> unloadable;
  // Why the last look at the model folders could not store what it found, while it could not.
  std::optional<std::string> recordFailure;
  Observer observer;
  int busy = 0;  // callers inside the service

  std::stop_source stopping;  // the service is going
  platform::TaskScope loads;  // the engine's loads, which a caller may have stopped waiting for

  // Lock held: publishes the state as it is now, with the lock released meanwhile.
  void publish(std::unique_lock<std::mutex>& lock) {
    ++state.revision;
    State snapshot = state;
    Observer notify = observer;
    lock.unlock();
    changed.notify_all();
    if (notify) notify(snapshot);
    lock.lock();
  }
  void refreshDownloadingModelId() {
    state.downloadingModelId.reset();
    for (auto it = downloadOrder.rbegin(); it != downloadOrder.rend(); ++it) {
      if (state.downloads.contains(*it)) {
        state.downloadingModelId = *it;
        break;
      }
    }
  }
  void endLoad(const std::shared_ptr<Load>& ending, std::exception_ptr error) {
    ending->ended = true;
    ending->error = std::move(error);
    if (load == ending) {
      load.reset();
      state.loadingModelId.reset();
    }
  }
};

// Counts a caller in, so the service waits for it before it goes.
class WhisperServiceBusy {
 public:
  explicit WhisperServiceBusy(std::mutex& mutex, int& busy, std::condition_variable_any& changed)
      : mutex_(mutex), busy_(busy), changed_(changed) {
    std::lock_guard lock(mutex_);
    ++busy_;
  }
  ~WhisperServiceBusy() {
    {
      std::lock_guard lock(mutex_);
      --busy_;
    }
    changed_.notify_all();
  }
  WhisperServiceBusy(const WhisperServiceBusy&) = delete;
  WhisperServiceBusy& operator=(const WhisperServiceBusy&) = delete;

 private:
  std::mutex& mutex_;
  int& busy_;
  std::condition_variable_any& changed_;
};

WhisperService::Dependencies WhisperService::defaultDependencies(platform::Preferences& preferences,
                                                                 std::function<fs::path()> dataDirectory) {
  Dependencies dependencies;
  dependencies.preferences = &preferences;
  dependencies.dataDirectory = dataDirectoryReader(std::move(dataDirectory));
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
  dependencies.glossaryTerms = [glossary = GlossaryStore(dependencies.dataDirectory)] {
    return Glossary::terms(glossary.loadText());
  };
  static const platform::Log whisperLog("WhisperService", "Whisper");
  dependencies.log = [](const std::string& line) { whisperLog.info(line); };
  return dependencies;
}

WhisperService::WhisperService(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      library_(*dependencies_.preferences, dependencies_.dataDirectory, dependencies_.catalogue),
      core_(std::make_shared<Core>()) {
  if (!dependencies_.tasks) throw std::invalid_argument("WhisperService needs a task scope");
  core_->loads = dependencies_.tasks.child();
  core_->state.downloadedModels = library_.refreshDownloadedModels(false).downloadedModels;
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
  core_->state.recommendedModelId = id;
  log("📋 Recommended Whisper model for this device: " + id);
}

WhisperService::~WhisperService() {
  // A decode must not outlive the service: at the application's end its engine threads would go on
  // reading what the process's exit handlers free. Stopping reaches the engine's abort check, so the
  // wait is short.
  core_->stopping.request_stop();
  {
    std::unique_lock lock(core_->mutex);
    core_->observer = nullptr;
    core_->changed.wait(lock, [this] { return core_->busy == 0; });
  }
  core_->loads.requestStop();
  core_->loads.join();
}

void WhisperService::setObserver(Observer observer) {
  std::lock_guard lock(core_->mutex);
  core_->observer = std::move(observer);
}

WhisperService::State WhisperService::state() const {
  std::lock_guard lock(core_->mutex);
  return core_->state;
}

void WhisperService::log(const std::string& line) const {
  if (dependencies_.log) dependencies_.log(line);
}

// MARK: Models

fs::path WhisperService::expectedModelFolder(const std::string& modelId) const {
  return library_.expectedModelFolder(modelId);
}

std::optional<std::string> WhisperService::loadedModelId() const {
  std::lock_guard lock(core_->mutex);
  return core_->decoder ? core_->state.loadedModelId : std::nullopt;
}

WhisperService::Decoder WhisperService::loadedDecoder() const {
  std::lock_guard lock(core_->mutex);
  return core_->decoder;
}

std::set<std::string> WhisperService::refreshDownloadedModels(bool validateFiles) {
  if (validateFiles) ThreadChecks::assertMayBlock("WhisperService::refreshDownloadedModels");
  std::map<std::string, std::string> unloadable;
  {
    std::lock_guard lock(core_->mutex);
    unloadable = core_->unloadable;
  }
  auto excluded = [this, unloadable](const std::string& id) {
    const auto found = unloadable.find(id);
    if (found == unloadable.end()) return false;
    const auto file = WhisperModelStore::modelFile(expectedModelFolder(id), id);
    return file && fileIdentity(*file) == found->second;
  };
  auto refresh = library_.refreshDownloadedModels(validateFiles, excluded);
  for (const auto& warning : refresh.warnings) log(warning);
  std::unique_lock lock(core_->mutex);
  if (validateFiles) core_->recordFailure = refresh.recordFailure;
  if (refresh.downloadedModels != core_->state.downloadedModels) {
    core_->state.downloadedModels = refresh.downloadedModels;
    core_->publish(lock);
  }
  return refresh.downloadedModels;
}

std::string WhisperService::resolvedModelId(const std::optional<std::string>& preferred) const {
  auto selected = dependencies_.preferences->stringValue(WhisperModelPaths::selectedModelKey);
  if (selected && selected->empty()) selected.reset();
  std::set<std::string> downloaded;
  {
    std::lock_guard lock(core_->mutex);
    downloaded = core_->state.downloadedModels;
  }
  return WhisperModelLibrary::resolvedModelId(preferred, selected, downloaded);
}

// MARK: Downloads and deletion

void WhisperService::downloadModel(const std::string& modelId, std::stop_token callerStop) {
  ThreadChecks::assertMayBlock("WhisperService::downloadModel");
  WhisperServiceBusy busy(core_->mutex, core_->busy, core_->changed);
  const EitherStop either(callerStop, core_->stopping.get_token());
  const std::stop_token stop = either.token();
  auto& core = *core_;
  std::unique_lock lock(core.mutex);
  if (const auto running = core.flights.find(modelId); running != core.flights.end()) {
    // One download per model: this caller waits for the first one's outcome.
    const auto flight = running->second;
    if (!core.changed.wait(lock, stop, [&] { return flight->ended; })) throw platform::TaskCancelled();
    if (flight->error) std::rethrow_exception(flight->error);
    return;
  }
  const auto flight = std::make_shared<Core::Flight>();
  core.flights[modelId] = flight;
  core.state.downloads[modelId] = {};
  core.state.downloadFailures.erase(modelId);
  std::erase(core.downloadOrder, modelId);
  core.downloadOrder.push_back(modelId);
  core.refreshDownloadingModelId();
  core.publish(lock);
  lock.unlock();

  std::optional<int> lastStep;
  const auto onProgress = [&](const platform::WhisperModelDownloadProgress& progress) {
    // Published when the file came a further half per cent, and at the end.
    const int step = static_cast<int>(progress.fraction().value_or(0) * 200);
    if (!progress.finished && lastStep && *lastStep == step) return;
    lastStep = step;
    std::unique_lock progressLock(core.mutex);
    if (!core.state.downloads.contains(modelId)) return;
    core.state.downloads[modelId] = progress;
    core.publish(progressLock);
  };
  std::exception_ptr error;
  std::optional<fs::path> folder;
  fs::path base;
  try {
    // The models lie in the data folder: one used before that is missing now is not made anew for
    // them (its disk may not be connected).
    const fs::path dataDirectory = dependencies_.dataDirectory();
    DataDirectoryUse::prepare(DataDirectoryUse::Purpose::modelDownload, dataDirectory,
                              *dependencies_.preferences);
    base = WhisperModelStore::modelsBase(dataDirectory);
    log("📥 Downloading Whisper model: " + modelId + " to " + base.string() + "...");
    // A copy that fails its check may be the one the user put there by hand: it is set aside, and
    // what was wrong with it is said.
    if (const auto aside = WhisperModelStore::setAsideFailedCopy(base, modelId, dependencies_.catalogue))
      log("⚠️ " + aside->description() + ".");
    platform::HttpClient http;
    folder = WhisperModelStore::ensureDownloaded(modelId, base, dependencies_.catalogue, http,
                                                 dependencies_.hubBaseURL, onProgress, stop, *dependencies_.clock);
    if (const auto issue = WhisperModelStore::integrityIssue(*folder, modelId, dependencies_.catalogue)) {
      try {
        WhisperModelStore::removeModelFolder(base, *folder);
      } catch (const Error&) {
        // The failure to report is the model's.
      }
      error = std::make_exception_ptr(WhisperServiceError::corrupt(modelId, *issue));
    }
  } catch (...) {
    error = asError(std::current_exception());
  }
  const std::string failure = error ? downloadFailureText(modelId, error) : std::string();

  lock.lock();
  if (!failure.empty()) core.state.downloadFailures[modelId] = failure;
  const auto ended = core.state.downloads.find(modelId);
  core.state.lastDownloadProgress =
      error ? (ended != core.state.downloads.end() ? ended->second.fraction().value_or(0) : 0) : 1.0;
  core.state.downloads.erase(modelId);
  core.refreshDownloadingModelId();
  core.publish(lock);
  const auto finish = [&](std::exception_ptr outcome) {
    flight->ended = true;
    flight->error = std::move(outcome);
    if (core.flights[modelId] == flight) core.flights.erase(modelId);
    lock.unlock();
    core.changed.notify_all();
  };
  if (error) {
    finish(error);
    std::rethrow_exception(error);
  }
  core.unloadable.erase(modelId);
  lock.unlock();
  try {
    WhisperModelPaths::record(*dependencies_.preferences, modelId, *folder);
  } catch (const Error& failure) {
    log("⚠️ Could not record the Whisper model folder: " + failure.description());
  }
  refreshDownloadedModels(true);
  log("✅ Whisper model downloaded to: " + folder->string());
  lock.lock();
  finish(nullptr);
}

std::string WhisperService::downloadFailureText(const std::string& modelId, const std::exception_ptr& error) const {
  const auto advice = [&] {
    return " " + WhisperModelStore::manualDownloadAdvice(modelId, expectedModelFolder(modelId), dependencies_.hubBaseURL,
                                                         dependencies_.catalogue) +
           ".";
  };
  try {
    std::rethrow_exception(error);
  } catch (const platform::TaskCancelled&) {
    return {};
  } catch (const platform::HttpError& failure) {
    // The transport's own words name the host it could not reach.
    if (failure.kind() == platform::HttpError::Kind::cancelled) return {};
    return failure.description() + advice();
  } catch (const platform::WhisperModelError& failure) {
    const bool transfer = failure.code() == platform::WhisperModelError::downloadFailed ||
                          failure.code() == platform::WhisperModelError::incomplete ||
                          failure.code() == platform::WhisperModelError::checksumMismatch;
    if (!transfer) return failure.description();
    std::string text = failure.description();
    if (text.ends_with(".")) text.pop_back();
    return text + " (" + WhisperModelStore::hubHost(dependencies_.hubBaseURL) + ")." + advice();
  } catch (const Error& failure) {
    return failure.description();
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "Unknown error";
  }
}

void WhisperService::deleteModel(const std::string& modelId) {
  ThreadChecks::assertMayBlock("WhisperService::deleteModel");
  WhisperServiceBusy busy(core_->mutex, core_->busy, core_->changed);
  {
    std::lock_guard lock(core_->mutex);
    const auto& state = core_->state;
    if (state.transcriptions > 0 && core_->decoder && state.loadedModelId == modelId)
      throw WhisperServiceError::inUse("Cannot delete " + modelId + " while a transcription is running.");
    if (state.loadingModelId == modelId)
      throw WhisperServiceError::inUse("Cannot delete " + modelId + " while it is loading.");
  }
  const auto stored = library_.storedModelPaths();
  if (const auto recorded = stored.find(modelId); recorded != stored.end()) {
    const fs::path base = library_.modelsBase();
    try {
      // A recorded path outside the models folder (an edited preference) is never deleted.
      if (!WhisperModelStore::removeModelFolder(base, recorded->second)) {
        log("⚠️ Not deleting " + recorded->second + ": it is not a model folder of " + base.string());
      }
    } catch (...) {
      std::rethrow_exception(asError(std::current_exception()));
    }
  }
  forgetModel(modelId);
  log("🗑️ Deleted Whisper model: " + modelId);
}

void WhisperService::forgetModel(const std::string& modelId) {
  ThreadChecks::assertMayBlock("WhisperService::forgetModel");
  auto paths = library_.storedModelPaths();
  paths.erase(modelId);
  try {
    WhisperModelPaths::write(*dependencies_.preferences, paths);
  } catch (const Error& failure) {
    log("⚠️ Could not record the Whisper model folders: " + failure.description());
  }
  {
    std::unique_lock lock(core_->mutex);
    if (core_->state.loadedModelId == modelId && (core_->decoder || core_->state.loadedModelId)) {
      core_->decoder.reset();
      core_->state.loadedModelId.reset();
      core_->publish(lock);
    }
  }
  refreshDownloadedModels(true);
}

// MARK: Loading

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

void WhisperService::loadModel(const std::string& modelId, std::stop_token callerStop) {
  ThreadChecks::assertMayBlock("WhisperService::loadModel");
  WhisperServiceBusy busy(core_->mutex, core_->busy, core_->changed);
  const EitherStop either(callerStop, core_->stopping.get_token());
  const std::stop_token stop = either.token();
  auto& core = *core_;
  const auto deadline = Clock::now() + dependencies_.loadTimeout;
  std::unique_lock lock(core.mutex);
  for (;;) {
    if (core.decoder && core.state.loadedModelId == modelId) return;
    if (core.load && core.load->modelId != modelId) {
      // Another model is loading: wait for it to end (its failure ignored), then load this one
      // unless it is loaded by then.
      if (!core.changed.wait(lock, stop, [&] { return !core.load || core.load->modelId == modelId; }))
        throw platform::TaskCancelled();
      continue;
    }
    const bool owner = !core.load;
    std::shared_ptr<Load> load = core.load;
    if (owner) {
      load = std::make_shared<Load>();
      load->modelId = modelId;
      core.load = load;
      // Starting a load always drops the previous model first.
      core.decoder.reset();
      core.state.loadedModelId.reset();
      const auto stored = library_.storedModelPaths();
      const auto recorded = stored.find(modelId);
      if (recorded == stored.end()) {
        // A model found on disk whose record the preferences refused is there: the refusal is the fault.
        const bool found = core.recordFailure && core.state.downloadedModels.count(modelId) > 0;
        const auto error = found ? WhisperServiceError::notRecorded(modelId, *core.recordFailure)
                                 : WhisperServiceError::notDownloaded(modelId);
        core.state.lastModelLoadError = error.description();
        core.endLoad(load, std::make_exception_ptr(error));
        core.publish(lock);
        throw error;
      }
      const fs::path folder = recorded->second;
      log("🔄 Loading Whisper model: " + modelId + " from " + folder.string() + "...");
      core.state.loadingModelId = modelId;
      core.state.lastModelLoadError.reset();
      core.publish(lock);
      startLoad(load, folder);
    }
    if (!core.changed.wait_until(lock, stop, deadline, [&] { return load->ended; })) {
      if (stop.stop_requested()) throw platform::TaskCancelled();
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(dependencies_.loadTimeout).count();
      const auto error = WhisperServiceError::loadTimedOut(modelId, seconds);
      if (owner && core.load == load) {
        // The caller that started the load gives it up: the load's late result finds it gone.
        core.state.lastModelLoadError = error.description();
        core.endLoad(load, std::make_exception_ptr(error));
        core.publish(lock);
      }
      throw error;
    }
    if (load->error) std::rethrow_exception(load->error);
    if (core.decoder && core.state.loadedModelId == modelId) return;
    // Loaded and replaced meanwhile by another model's load: try again.
  }
}

void WhisperService::startLoad(const std::shared_ptr<Load>& load, const fs::path& folder) {
  core_->loads.run([this, load, folder](std::stop_token) {
    const std::string modelId = load->modelId;
    const auto start = dependencies_.clock->monotonicNow();
    Decoder decoder;
    std::exception_ptr error;
    bool forget = false;
    bool corruptLoad = false;
    if (const auto issue = WhisperModelStore::integrityIssue(folder, modelId, dependencies_.catalogue)) {
      error = std::make_exception_ptr(WhisperServiceError::corrupt(modelId, *issue));
      forget = true;
    } else {
      try {
        decoder = dependencies_.loadRecognizer(*WhisperModelStore::modelFile(folder, modelId));
      } catch (...) {
        error = asError(std::current_exception());
        try {
          std::rethrow_exception(error);
        } catch (const Error& failure) {
          if (isCorruptModelLoadError(failure)) {
            error = std::make_exception_ptr(WhisperServiceError::corrupt(modelId, failure.description()));
            forget = true;
            corruptLoad = true;
          }
        }
      }
    }
    const double seconds = std::chrono::duration<double>(dependencies_.clock->monotonicNow() - start).count();
    auto& core = *core_;
    if (forget) {
      {
        std::lock_guard lock(core.mutex);
        if (core.load != load) return;  // given up: the result is dropped
        // A file that cannot load is not offered as downloaded again until it changes.
        if (corruptLoad) {
          if (const auto file = WhisperModelStore::modelFile(folder, modelId))
            core.unloadable[modelId] = fileIdentity(*file);
        }
      }
      forgetModel(modelId);
    }
    std::unique_lock lock(core.mutex);
    if (core.load != load) return;  // given up: the result is dropped
    if (error || !decoder) {
      if (!error)
        error = std::make_exception_ptr(WhisperServiceError::failed("The model could not be loaded."));
      core.state.lastModelLoadError = descriptionOf(error);
      core.endLoad(load, error);
    } else {
      core.decoder = std::move(decoder);
      core.state.loadedModelId = modelId;
      core.state.lastModelLoadDurationSeconds = seconds;
      log("✅ Whisper model loaded: " + modelId + " in " + oneDecimal(seconds) + "s");
      core.endLoad(load, nullptr);
    }
    core.publish(lock);
  });
}

std::optional<std::pair<int, int>> WhisperService::glossaryPromptTokenCount(
    const std::vector<std::string>& terms) const {
  const Decoder decoder = loadedDecoder();
  if (!WhisperGlossaryPrompt::isEnabledForLocalWhisper || terms.empty() || !decoder || !decoder->tokenizer()) {
    return std::nullopt;
  }
  const auto prompt = WhisperGlossaryTranscription::prompt(*decoder, terms);
  const int total = static_cast<int>(terms.size());
  if (!prompt) return std::pair{0, total};
  return std::pair{prompt->includedTermCount, total};
}

// MARK: Transcription

WhisperTranscriptionResult WhisperService::runTranscription(const Work& work, std::stop_token callerStop) {
  ThreadChecks::assertMayBlock("WhisperService::transcribe");
  WhisperServiceBusy busy(core_->mutex, core_->busy, core_->changed);
  const EitherStop either(callerStop, core_->stopping.get_token());
  auto& core = *core_;
  Decoder decoder;
  {
    std::unique_lock lock(core.mutex);
    decoder = core.decoder;
    if (!decoder) throw WhisperServiceError::notLoaded();
    ++core.state.transcriptions;
    core.state.transcriptionProgress = 0;
    core.publish(lock);
  }
  WhisperTranscription::Observer observer;
  double published = 0;
  observer.progress = [&](double value) {
    if (value < published + 0.005 && value < 0.99) return;
    published = value;
    std::unique_lock lock(core.mutex);
    if (value <= core.state.transcriptionProgress) return;
    core.state.transcriptionProgress = value;
    core.publish(lock);
  };
  observer.log = dependencies_.log;
  const auto end = [&](bool succeeded) {
    std::unique_lock lock(core.mutex);
    if (succeeded) {
      core.state.transcriptionProgress = 1;
      core.publish(lock);
    }
    --core.state.transcriptions;
    core.state.transcriptionProgress = 0;
    core.publish(lock);
  };
  try {
    auto result = work(*decoder, observer, either.token());
    end(true);
    return result;
  } catch (const WhisperTranscriptionError& failure) {
    end(false);
    throw WhisperServiceError::failed(failure.description());
  } catch (...) {
    end(false);
    std::rethrow_exception(asError(std::current_exception()));
  }
}

WhisperTranscriptionResult WhisperService::transcribe(const WhisperTranscription::Request& request,
                                                      std::stop_token stop) {
  return runTranscription(
      [&request, terms = dependencies_.glossaryTerms, clock = dependencies_.clock](
          const platform::WhisperDecoder& decoder, const WhisperTranscription::Observer& observer,
          std::stop_token token) {
        return WhisperTranscription::transcribe(
            decoder, request, terms ? terms() : std::vector<std::string>{}, observer, token, *clock);
      },
      std::move(stop));
}

WhisperTranscriptionResult WhisperService::transcribeSeparatedChannels(
    std::vector<float> local, std::vector<float> remote, const std::optional<std::string>& language,
    bool wordTimestamps, const std::vector<std::string>& sessionParticipants,
    const std::optional<std::string>& meetingTitle, std::stop_token stop) {
  return runTranscription(
      [&, terms = dependencies_.glossaryTerms, clock = dependencies_.clock](
          const platform::WhisperDecoder& decoder, const WhisperTranscription::Observer& observer,
          std::stop_token token) {
        return WhisperTranscription::transcribeSeparatedChannels(
            decoder, local, remote, language, wordTimestamps, sessionParticipants, meetingTitle,
            terms ? terms() : std::vector<std::string>{}, observer, token, *clock);
      },
      std::move(stop));
}

}  // namespace murmelvane::app
