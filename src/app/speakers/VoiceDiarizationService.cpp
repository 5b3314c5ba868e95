// Voice diarization of a session's remote channel, its stored result, and the engine's parameters.
#include "app/speakers/VoiceDiarizationService.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/speakers/VoiceDiarizationGuard.h"
#include "app/speakers/VoiceDiarizationTimeoutError.h"
#include "app/transcription/ProcessingMode.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/Tasks.h"
#include "platform/speech/CepstralDiarizationEngine.h"
#include "platform/speech/DiarizationModelStore.h"
#include "platform/speech/WhisperAudioLoader.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::DiarizationModelStore;

namespace {

std::string whole(double value) {
  return std::to_string(static_cast<long long>(std::round(value)));
}

std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

VoiceDiarizationService::Dependencies VoiceDiarizationService::defaultDependencies(
    platform::Preferences& preferences) {
  Dependencies d;
  d.preferences = &preferences;
  d.modelsBase = DiarizationModelStore::defaultBase();
  d.bundledParameters = DiarizationModelStore::bundledParameters();
  d.createEngine = [](const fs::path& folder) -> std::unique_ptr<platform::DiarizationEngine> {
    return platform::CepstralDiarizationEngine::load(folder);
  };
  d.loadAudio = [](const fs::path& file, std::stop_token stop) {
    return platform::WhisperAudioLoader::load(file, 0, std::nullopt, stop);
  };
  d.recordEvent = [](const std::string& event, const std::string& level, const Fields& fields) {
    AppDiagnosticsLogger::shared().log("voice_diarizer", event, level, fields);
  };
  return d;
}

VoiceDiarizationService::VoiceDiarizationService(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
  if (!dependencies_.timeoutFor) dependencies_.timeoutFor = &VoiceDiarizationService::timeoutSeconds;
  isModelDownloaded_ = isModelComplete(modelFolder());
}

VoiceDiarizationService::~VoiceDiarizationService() {
  *alive_ = false;
}

VoiceDiarizationService& VoiceDiarizationService::shared() {
  static platform::Preferences preferences(platform::Preferences::appDomain);
  static VoiceDiarizationService service(defaultDependencies(preferences));
  return service;
}

fs::path VoiceDiarizationService::modelFolder() const {
  return DiarizationModelStore::modelFolder(dependencies_.modelsBase);
}

bool VoiceDiarizationService::isModelComplete(const fs::path& folder) {
  return DiarizationModelStore::isComplete(folder);
}

void VoiceDiarizationService::refreshModelState() {
  const bool complete = isModelComplete(modelFolder());
  if (complete == isModelDownloaded_) return;
  isModelDownloaded_ = complete;
  emit stateChanged();
}

bool VoiceDiarizationService::isEnabled() const {
  try {
    return dependencies_.preferences->boolValue(enabledKey).value_or(true);
  } catch (const std::exception&) {
    return true;
  }
}

double VoiceDiarizationService::timeoutSeconds(double audioDurationSeconds) {
  return std::min(std::max(0.25 * audioDurationSeconds, 45.0), 120.0);
}

std::string VoiceDiarizationService::durationSkipMessage(double duration) {
  const std::string cap = whole(durationCapSeconds) + "s";
  if (!std::isfinite(duration)) return "Skipping voice diarization: audio duration is unknown";
  if (duration <= 0)
    return "Skipping voice diarization: audio duration " + oneDecimal(duration) +
           "s is not a positive length";
  // One decimal, so that a duration just above the cap never reads as equal to it.
  return "Skipping voice diarization: audio duration " + oneDecimal(duration) + "s exceeds " + cap +
         " safety cap";
}

void VoiceDiarizationService::downloadModel(std::function<void(std::shared_ptr<const Error>)> done) {
  if (isDownloading_) {
    if (done) done(nullptr);
    return;
  }
  isDownloading_ = true;
  downloadProgress_ = 0;
  lastError_.reset();
  try {
    dependencies_.preferences->set(userRemovedKey, false);
  } catch (const std::exception& e) {
    log_.warning(std::string("Could not clear the removal mark: ") + e.what());
  }
  emit stateChanged();
  std::weak_ptr<bool> alive = alive_;
  const auto base = dependencies_.modelsBase;
  const auto source = dependencies_.bundledParameters;
  struct Result {
    std::shared_ptr<const Error> error;
    bool baseFailed = false;
  };
  platform::Tasks::run<Result>(
      [this, alive, base, source](std::stop_token) {
        Result result;
        std::error_code code;
        fs::create_directories(base, code);
        if (code) {
          result.error =
              std::make_shared<Error>(Error::fromErrno(code.value(), "Could not create " + base.string()));
          result.baseFailed = true;
          return result;
        }
        try {
          DiarizationModelStore::install(source, base, [this, alive](double fraction) {
            platform::MainThread::post([this, alive, fraction] {
              if (alive.expired()) return;
              downloadProgress_ = std::clamp(fraction, 0.0, 1.0);
              emit stateChanged();
            });
          });
        } catch (const Error& e) {
          result.error = std::make_shared<Error>(e);
        }
        return result;
      },
      [this, alive, base, done](Result result) {
        if (alive.expired()) return;
        if (!result.error) {
          downloadProgress_ = 1.0;
          log_.info("Voice diarization parameters installed in " + base.string());
          dependencies_.recordEvent("voice_diarizer_model_downloaded", "info",
                                    {{"repo", DiarizationModelStore::repository}});
        } else if (!result.baseFailed) {
          lastError_ = result.error->description();
          log_.error("Voice diarization model download failed: " + result.error->description());
        }
        isDownloading_ = false;
        isModelDownloaded_ = isModelComplete(modelFolder());
        emit stateChanged();
        if (done) done(result.error);
      });
}

void VoiceDiarizationService::removeModel() {
  // A timed-out run may still be reading the parameters on a worker: never pull them from under it.
  if (isDownloading_ || isDiarizing_ || runningEngines_->load() > 0) return;
  try {
    dependencies_.preferences->set(userRemovedKey, true);
  } catch (const std::exception& e) {
    log_.warning(std::string("Could not store the removal mark: ") + e.what());
  }
  std::error_code ignored;
  fs::remove_all(dependencies_.modelsBase, ignored);
  lastError_.reset();
  isModelDownloaded_ = isModelComplete(modelFolder());
  emit stateChanged();
}

void VoiceDiarizationService::autoDownloadIfNeeded(std::function<void()> done) {
  refreshModelState();
  bool userRemoved = false;
  std::optional<std::string> mode;
  try {
    userRemoved = dependencies_.preferences->boolValue(userRemovedKey).value_or(false);
    mode = dependencies_.preferences->stringValue(processingModeKey);
  } catch (const std::exception&) {
  }
  const auto parsed = processingMode(mode.value_or("hybrid"));
  const bool modeWantsIt = !parsed || *parsed == ProcessingMode::whisper || *parsed == ProcessingMode::hybrid;
  if (!isEnabled() || isModelDownloaded_ || isDownloading_ || userRemoved || !modeWantsIt) {
    if (done) done();
    return;
  }
  log_.info("Installing the voice diarization parameters in the background");
  downloadModel([done](std::shared_ptr<const Error>) {
    if (done) done();
  });
}

void VoiceDiarizationService::finishDiarizing() {
  isDiarizing_ = false;
  emit stateChanged();
}

void VoiceDiarizationService::diarizeRemoteChannel(
    Request request, std::function<void(std::optional<VoiceDiarizationDocument>)> done) {
  // The length of the audio this run would diarize, to tell whether a stored result belongs to it.
  const bool hasSamples = request.remoteSamples && !request.remoteSamples->empty();
  const double expectedDuration =
      hasSamples ? double(request.remoteSamples->size()) / 16000.0 : request.audioDurationSeconds;
  if (const auto stored = VoiceDiarizationDocument::load(request.sessionFolder);
      stored && !stored->containsAudio && std::isfinite(expectedDuration) &&
      std::abs(stored->audioDurationSeconds - expectedDuration) <= storedDurationTolerance) {
    // A stored run that found no voices is an answer too: running again would find none again.
    done(stored->segments.empty() ? std::nullopt : std::optional(*stored));
    return;
  }
  refreshModelState();
  if (!isEnabled() || !isModelDownloaded_ || request.isOneOnOne ||
      !request.channelDiarizer.hasRemoteSpeech() ||
      request.channelDiarizer.remoteSpeechSeconds() < minimumRemoteSpeechSeconds) {
    done(std::nullopt);
    return;
  }
  const double duration = request.audioDurationSeconds;
  if (!(std::isfinite(duration) && duration > 0 && duration <= durationCapSeconds)) {
    log_.info(durationSkipMessage(duration));
    Fields fields{{"status", "skipped_duration_limit"}};
    if (std::isfinite(duration)) fields["audioDurationSec"] = whole(duration);
    dependencies_.recordEvent("voice_diarizer_summary", "info", fields);
    done(std::nullopt);
    return;
  }
  const auto folder = modelFolder();
  if (!isModelComplete(folder)) {
    done(std::nullopt);
    return;
  }
  const fs::path session = request.sessionFolder;
  isDiarizing_ = true;
  emit stateChanged();
  const double timeout = dependencies_.timeoutFor(duration);
  runningEngines_->fetch_add(1);
  auto running = runningEngines_;
  auto createEngine = dependencies_.createEngine;
  auto loadAudio = dependencies_.loadAudio;
  auto operation = [request = std::move(request), folder, createEngine, loadAudio](std::stop_token stop) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<float> samples;
    double masked = 0;
    if (request.remoteSamples && !request.remoteSamples->empty()) {
      samples = *request.remoteSamples;
    } else {
      samples = loadAudio(request.audioURL, stop);
      masked = request.channelDiarizer.maskLocalSamples(samples, 16000, 0.05);
    }
    auto engine = createEngine(folder);
    const auto result = engine->diarize(samples, stop);
    engine->unloadModels();
    std::vector<VoiceDiarizationDocument::EngineSegment> segments;
    segments.reserve(result.segments.size());
    for (const auto& s : result.segments) segments.push_back({s.speakers, s.start, s.end});
    const double processing =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return VoiceDiarizationDocument::fromEngine(segments, result.speakerCount, samples.size(), masked,
                                                processing, DiarizationModelStore::repository,
                                                std::chrono::system_clock::now());
  };
  std::weak_ptr<bool> alive = alive_;
  VoiceDiarizationGuard::runWithTimeout(
      timeout, std::move(operation),
      [this, alive, session, timeout, duration, done](std::optional<VoiceDiarizationDocument> document,
                                                      std::shared_ptr<const Error> error) {
        if (alive.expired()) {
          done(document);
          return;
        }
        if (document) {
          document->save(session);
          log_.info("Remote voice diarization complete: " + std::to_string(document->speakerCount) +
                    " speakers, " + std::to_string(document->segments.size()) + " segments in " +
                    oneDecimal(document->processingSeconds) + "s");
          dependencies_.recordEvent("voice_diarizer_summary", "info",
                                    {{"status", "ok"},
                                     {"speakerCount", std::to_string(document->speakerCount)},
                                     {"segmentCount", std::to_string(document->segments.size())},
                                     {"audioDurationSec", whole(document->audioDurationSeconds)},
                                     {"maskedLocalSec", whole(document->maskedLocalSeconds)},
                                     {"processingSec", oneDecimal(document->processingSeconds)}});
          finishDiarizing();
          done(document);
          return;
        }
        if (dynamic_cast<const VoiceDiarizationTimeoutError*>(error.get())) {
          log_.error("Remote voice diarization timed out after " +
                     std::to_string(static_cast<long long>(timeout)) + "s (non-fatal)");
          dependencies_.recordEvent(
              "voice_diarizer_summary", "warn",
              {{"status", "timeout"}, {"timeoutSec", whole(timeout)}, {"audioDurationSec", whole(duration)}});
        } else {
          log_.error("Remote voice diarization failed (non-fatal): " +
                     (error ? error->description() : std::string()));
          dependencies_.recordEvent(
              "voice_diarizer_summary", "error",
              {{"status", "error"},
               {"errorDomain", error ? error->domain() : std::string("VoiceDiarization")},
               {"errorCode", std::to_string(error ? error->code() : 0)}});
        }
        finishDiarizing();
        done(std::nullopt);
      },
      [running] { running->fetch_sub(1); });
}

}  // namespace murmelvane::app
