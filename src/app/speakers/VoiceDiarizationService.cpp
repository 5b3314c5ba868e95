// Voice diarization of a session's remote channel, its stored result, and the engine's parameters.
#include "app/speakers/VoiceDiarizationService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/speakers/VoiceDiarizationGuard.h"
#include "app/speakers/VoiceDiarizationTimeoutError.h"
#include "app/transcription/ProcessingModeResolution.h"
#include "platform/Paths.h"
#include "platform/ThreadChecks.h"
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
    platform::Preferences& preferences, AppDiagnosticsLogger* diagnostics) {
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
  d.recordEvent = [diagnostics](const std::string& event, const std::string& level, const Fields& fields) {
    if (diagnostics != nullptr) diagnostics->log("voice_diarizer", event, level, fields);
  };
  return d;
}

VoiceDiarizationService::VoiceDiarizationService(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
  if (!dependencies_.tasks) throw std::invalid_argument("VoiceDiarizationService needs a task scope");
  if (!dependencies_.timeoutFor) dependencies_.timeoutFor = &VoiceDiarizationService::timeoutSeconds;
  const bool complete = isModelComplete(modelFolder());
  state_.update([complete](State& state) {
    state.isModelDownloaded = complete;
    return true;
  });
}

fs::path VoiceDiarizationService::modelFolder() const {
  return DiarizationModelStore::modelFolder(dependencies_.modelsBase);
}

bool VoiceDiarizationService::isModelComplete(const fs::path& folder) {
  return DiarizationModelStore::isComplete(folder);
}

void VoiceDiarizationService::refreshModelState() {
  const bool complete = isModelComplete(modelFolder());
  state_.update([complete](State& state) {
    if (complete == state.isModelDownloaded) return false;
    state.isModelDownloaded = complete;
    return true;
  });
}

bool VoiceDiarizationService::isEnabled() const {
  try {
    return dependencies_.preferences->boolValue(enabledKey).value_or(true);
  } catch (const std::exception&) {
    return true;
  }
}

void VoiceDiarizationService::setEnabled(bool enabled) {
  dependencies_.preferences->set(enabledKey, enabled);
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

void VoiceDiarizationService::downloadModel() {
  platform::ThreadChecks::assertMayBlock("VoiceDiarizationService::downloadModel");
  const bool started = state_.update([](State& state) {
    if (state.isDownloading) return false;
    state.isDownloading = true;
    state.downloadProgress = 0;
    state.lastError.reset();
    return true;
  });
  if (!started) return;
  try {
    dependencies_.preferences->set(userRemovedKey, false);
  } catch (const std::exception& e) {
    log_.warning(std::string("Could not clear the removal mark: ") + e.what());
  }
  const auto& base = dependencies_.modelsBase;
  std::shared_ptr<const Error> error;
  bool baseFailed = false;
  std::error_code code;
  fs::create_directories(base, code);
  if (code) {
    error = std::make_shared<Error>(Error::fromErrno(code.value(), "Could not create " + base.string()));
    baseFailed = true;
  } else {
    try {
      DiarizationModelStore::install(dependencies_.bundledParameters, base, [this](double fraction) {
        state_.update([fraction](State& state) {
          state.downloadProgress = std::clamp(fraction, 0.0, 1.0);
          return true;
        });
      });
    } catch (const Error& e) {
      error = std::make_shared<Error>(e);
    }
  }
  if (!error) {
    log_.info("Voice diarization parameters installed in " + base.string());
    dependencies_.recordEvent("voice_diarizer_model_downloaded", "info",
                              {{"repo", DiarizationModelStore::repository}});
  } else if (!baseFailed) {
    log_.error("Voice diarization model download failed: " + error->description());
  }
  const bool complete = isModelComplete(modelFolder());
  state_.update([&](State& state) {
    if (!error) state.downloadProgress = 1.0;
    if (error && !baseFailed) state.lastError = error->description();
    state.isDownloading = false;
    state.isModelDownloaded = complete;
    return true;
  });
  if (error) throw Error(*error);
}

bool VoiceDiarizationService::removeModel() {
  platform::ThreadChecks::assertMayBlock("VoiceDiarizationService::removeModel");
  // A timed-out run may still be reading the parameters on a worker: never pull them from under it.
  const auto now = state();
  if (now.isDownloading || now.isDiarizing() || runningEngines_->load() > 0) return false;
  try {
    dependencies_.preferences->set(userRemovedKey, true);
  } catch (const std::exception& e) {
    log_.warning(std::string("Could not store the removal mark: ") + e.what());
  }
  std::error_code ignored;
  fs::remove_all(dependencies_.modelsBase, ignored);
  const bool complete = isModelComplete(modelFolder());
  state_.update([complete](State& state) {
    state.lastError.reset();
    state.isModelDownloaded = complete;
    return true;
  });
  return true;
}

void VoiceDiarizationService::autoDownloadIfNeeded() {
  refreshModelState();
  bool userRemoved = false;
  std::optional<std::string> mode;
  try {
    userRemoved = dependencies_.preferences->boolValue(userRemovedKey).value_or(false);
    mode = dependencies_.preferences->stringValue(processingModeKey);
  } catch (const std::exception&) {
  }
  const bool modeWantsIt = ProcessingModeResolution::diarizationTreatsAsLocal(mode);
  const auto now = state();
  if (!isEnabled() || now.isModelDownloaded || now.isDownloading || userRemoved || !modeWantsIt) return;
  log_.info("Installing the voice diarization parameters in the background");
  try {
    downloadModel();
  } catch (const Error&) {
    // Noted in the state and the log; the next launch tries again.
  }
}

std::optional<VoiceDiarizationDocument> VoiceDiarizationService::diarizeRemoteChannel(
    Request request, std::stop_token stop, const std::function<void()>& starting) {
  platform::ThreadChecks::assertMayBlock("VoiceDiarizationService::diarizeRemoteChannel");
  // The length of the audio this run would diarize, to tell whether a stored result belongs to it.
  const bool hasSamples = request.remoteSamples && !request.remoteSamples->empty();
  const double expectedDuration =
      hasSamples ? double(request.remoteSamples->size()) / 16000.0 : request.audioDurationSeconds;
  if (const auto stored = VoiceDiarizationDocument::load(request.sessionFolder);
      stored && !stored->containsAudio && std::isfinite(expectedDuration) &&
      std::abs(stored->audioDurationSeconds - expectedDuration) <= storedDurationTolerance) {
    // A stored run that found no voices is an answer too: running again would find none again.
    return stored->segments.empty() ? std::nullopt : std::optional(*stored);
  }
  refreshModelState();
  if (!isEnabled() || !isModelDownloaded() || request.isOneOnOne || !request.channelDiarizer.hasRemoteSpeech() ||
      request.channelDiarizer.remoteSpeechSeconds() < minimumRemoteSpeechSeconds) {
    return std::nullopt;
  }
  const double duration = request.audioDurationSeconds;
  if (!(std::isfinite(duration) && duration > 0 && duration <= durationCapSeconds)) {
    log_.info(durationSkipMessage(duration));
    Fields fields{{"status", "skipped_duration_limit"}};
    if (std::isfinite(duration)) fields["audioDurationSec"] = whole(duration);
    dependencies_.recordEvent("voice_diarizer_summary", "info", fields);
    return std::nullopt;
  }
  const auto folder = modelFolder();
  if (!isModelComplete(folder)) return std::nullopt;
  if (starting) starting();
  const fs::path session = request.sessionFolder;
  state_.update([](State& state) {
    ++state.diarizations;
    return true;
  });
  const double timeout = dependencies_.timeoutFor(duration);
  runningEngines_->fetch_add(1);
  auto running = runningEngines_;
  auto createEngine = dependencies_.createEngine;
  auto loadAudio = dependencies_.loadAudio;
  auto operation = [request = std::move(request), folder, createEngine, loadAudio](std::stop_token token) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<float> samples;
    double masked = 0;
    if (request.remoteSamples && !request.remoteSamples->empty()) {
      samples = *request.remoteSamples;
    } else {
      samples = loadAudio(request.audioURL, token);
      masked = request.channelDiarizer.maskLocalSamples(samples, 16000, 0.05);
    }
    auto engine = createEngine(folder);
    const auto result = engine->diarize(samples, token);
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
  auto outcome = VoiceDiarizationGuard::runWithTimeout(dependencies_.tasks, timeout, std::move(operation),
                                                       stop, [running] { running->fetch_sub(1); });
  const auto finish = [this] {
    state_.update([](State& state) {
      --state.diarizations;
      return true;
    });
  };
  if (auto& document = outcome.document) {
    document->save(session);
    log_.info("Remote voice diarization complete: " + std::to_string(document->speakerCount) + " speakers, " +
              std::to_string(document->segments.size()) + " segments in " +
              oneDecimal(document->processingSeconds) + "s");
    dependencies_.recordEvent("voice_diarizer_summary", "info",
                              {{"status", "ok"},
                               {"speakerCount", std::to_string(document->speakerCount)},
                               {"segmentCount", std::to_string(document->segments.size())},
                               {"audioDurationSec", whole(document->audioDurationSeconds)},
                               {"maskedLocalSec", whole(document->maskedLocalSeconds)},
                               {"processingSec", oneDecimal(document->processingSeconds)}});
    finish();
    return document;
  }
  const auto& error = outcome.error;
  if (stop.stop_requested()) {
    // The run was stopped (the application is going away): no result and nothing to report.
    finish();
    return std::nullopt;
  }
  if (dynamic_cast<const VoiceDiarizationTimeoutError*>(error.get())) {
    log_.error("Remote voice diarization timed out after " + std::to_string(static_cast<long long>(timeout)) +
               "s (non-fatal)");
    dependencies_.recordEvent(
        "voice_diarizer_summary", "warn",
        {{"status", "timeout"}, {"timeoutSec", whole(timeout)}, {"audioDurationSec", whole(duration)}});
  } else {
    log_.error("Remote voice diarization failed (non-fatal): " + (error ? error->description() : std::string()));
    dependencies_.recordEvent("voice_diarizer_summary", "error",
                              {{"status", "error"},
                               {"errorDomain", error ? error->domain() : std::string("VoiceDiarization")},
                               {"errorCode", std::to_string(error ? error->code() : 0)}});
  }
  finish();
  return std::nullopt;
}

}  // namespace murmelvane::app
