// Live transcription sessions, their windows and the backup file.
#include "app/transcription/LiveTranscriptionService.h"

#include <cmath>
#include <stdexcept>

#include "core/preferences/PreferenceKeys.h"
#include "core/transcription/Glossary.h"
#include "core/transcription/LiveWindowTranscription.h"
#include "core/transcription/WhisperModelPaths.h"
#include "core/transcription/WhisperModelVariant.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"
#include "platform/speech/WhisperRecognizer.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::MainThread;

LiveTranscriptionService::Dependencies LiveTranscriptionService::defaultDependencies(
    WhisperServiceModel& whisper, platform::Preferences& preferences, std::function<fs::path()> dataDirectory) {
  Dependencies dependencies;
  dependencies.whisper = &whisper;
  dependencies.preferences = &preferences;
  const auto base = WhisperService::defaultDependencies(preferences, std::move(dataDirectory));
  dependencies.loadRecognizer = base.loadRecognizer;
  dependencies.glossaryTerms = base.glossaryTerms;
  static const platform::Log liveLog("LiveTranscription", "LiveTranscript");
  dependencies.log = [](const std::string& line) { liveLog.info(line); };
  dependencies.tasks = whisper.service().tasks();
  return dependencies;
}

LiveTranscriptionService::LiveTranscriptionService(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
  if (!dependencies_.tasks) throw std::invalid_argument("LiveTranscriptionService needs a task scope");
}

LiveTranscriptionService::~LiveTranscriptionService() {
  lifeline_.end();
  activeToken_ = 0;
  nextWindow_.cancel();
  detach();
}

void LiveTranscriptionService::log(const std::string& line) const {
  if (dependencies_.log) dependencies_.log(line);
}

void LiveTranscriptionService::attach(platform::LiveAudioSource& source) {
  platform::ThreadChecks::assertMainThread("LiveTranscriptionService::attach");
  detach();
  source_ = &source;
  // Windows sit where the chunks sit on the recording's timeline, so live times match recording.wav
  // across lost chunks and when the session starts mid-recording.
  sourceToken_ = source.addConsumer([this](std::int64_t firstSample, std::span<const float> samples) {
    buffer_.append(firstSample, samples);
  });
}

void LiveTranscriptionService::detach() {
  if (source_) source_->removeConsumer(sourceToken_);
  source_ = nullptr;
}

std::optional<std::string> LiveTranscriptionService::languagePreference() const {
  return dependencies_.preferences->stringValue(PreferenceKeys::whisperLanguage);
}

void LiveTranscriptionService::setErrors(std::optional<std::string> error) {
  lastTranscriptionError_ = error;
  if (lastError_ != error) {
    lastError_ = std::move(error);
    emit stateChanged();
  }
}

void LiveTranscriptionService::writeBackup(const std::string& status) {
  if (!outputFile_) return;
  LiveTranscript::BackupHeader header;
  header.status = status;
  header.startedAt = startedAt_;
  header.updatedAt = dependencies_.clock->now();
  header.modelName = WhisperModelVariant::displayNameFor(dependencies_.whisper->resolvedModelId());
  header.windowSeconds = static_cast<int>(LiveAudioBuffer::windowSamples / LiveAudioBuffer::sampleRate);
  header.intervalSeconds =
      static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(dependencies_.interval).count());
  header.lastError = lastTranscriptionError_;
  backups_.async([this, owner = lifeline_.ref(), file = *outputFile_, text = transcript_.backupText(header),
                  status = QString::fromStdString(status)] {
    try {
      platform::AtomicFile::write(file, text);
      owner.post([this, status] { emit backupWritten(status); });
    } catch (const Error& error) {
      const std::string message = "Could not write live transcript backup: " + error.description();
      owner.post([this, message] {
        log("⚠️ " + message);
        setErrors(message);
      });
    }
  });
}

void LiveTranscriptionService::startStreaming(const fs::path& outputFolder, WhisperServiceModel::Completion done) {
  platform::ThreadChecks::assertMainThread("LiveTranscriptionService::startStreaming");
  const auto finish = [done](std::shared_ptr<const Error> error) {
    if (done) MainThread::post([done, error] { done(error); });
  };
  if (isStreaming_) {
    finish(nullptr);
    return;
  }
  const std::uint64_t token = nextToken_++;
  activeToken_ = token;
  nextWindow_.cancel();
  outputFile_ = outputFolder / LiveTranscript::fileName;
  buffer_.reset();
  std::string language =
      platform::Text::lowercased(platform::Text::trim(languagePreference().value_or("auto")));
  transcript_ = LiveTranscript(language == "auto" ? "" : language);
  lastTranscriptionError_.reset();
  lastError_.reset();
  startedAt_ = dependencies_.clock->now();
  isStreaming_ = true;
  emit stateChanged();
  writeBackup("Starting");

  if (decoder_) {
    beginLoop(token);
    finish(nullptr);
    return;
  }
  auto& whisper = *dependencies_.whisper;
  const std::string modelId = whisper.resolvedModelId();
  if (whisper.isModelLoaded() && whisper.loadedModelId() == modelId && whisper.loadedDecoder()) {
    // Shared with the Whisper service: every decode runs on its own engine state, so this session's
    // windows and another session's final transcription never share one.
    decoder_ = whisper.loadedDecoder();
    log("Live transcript: reusing already-loaded WhisperService model " + modelId);
    beginLoop(token);
    finish(nullptr);
    return;
  }
  isModelLoading_ = true;
  emit stateChanged();
  const auto paths = WhisperModelPaths::read(*dependencies_.preferences);
  const auto file = paths.contains(modelId)
                        ? platform::WhisperModelStore::modelFile(paths.at(modelId), modelId)
                        : std::nullopt;
  if (!whisper.downloadedModels().contains(modelId) || !file) {
    isModelLoading_ = false;
    failStart(token, std::make_shared<Error>(LiveTranscriptionError::noModel()), done);
    return;
  }
  log("Live transcript: loading model " + modelId);
  dependencies_.tasks.run([this, owner = lifeline_.ref(), token, file = *file,
                           loader = dependencies_.loadRecognizer, done](std::stop_token) {
    WhisperService::Decoder decoder;
    std::shared_ptr<const Error> error;
    try {
      decoder = loader(file);
    } catch (const Error& failure) {
      error = std::make_shared<Error>(failure);
    } catch (const std::exception& failure) {
      error = std::make_shared<Error>(LiveTranscriptionError::failure(failure.what()));
    }
    owner.post([this, token, decoder, error, done] {
      const bool current = activeToken_ == token;
      if (current || activeToken_ == 0) {
        isModelLoading_ = false;
        emit stateChanged();
      }
      if (error) {
        failStart(token, error, done);
        return;
      }
      if (!current || !isStreaming_) {
        if (done) done(nullptr);
        return;
      }
      decoder_ = decoder;
      beginLoop(token);
      if (done) done(nullptr);
    });
  });
}

void LiveTranscriptionService::failStart(std::uint64_t token, std::shared_ptr<const Error> error,
                                         const WhisperServiceModel::Completion& done) {
  if (activeToken_ == token) {
    setErrors(error->description());
    writeBackup("Failed");
    buffer_.reset();
    isStreaming_ = false;
    activeToken_ = 0;
    outputFile_.reset();
    startedAt_.reset();
    emit stateChanged();
  }
  if (done) MainThread::post([done, error] { done(error); });
}

void LiveTranscriptionService::beginLoop(std::uint64_t token) {
  if (activeToken_ != token || !isStreaming_) return;
  writeBackup("Recording");
  scheduleWindow(token);
}

void LiveTranscriptionService::scheduleWindow(std::uint64_t token) {
  if (activeToken_ != token || !isStreaming_) return;
  nextWindow_.cancel();
  nextWindow_ = windows_.after(dependencies_.interval, [this, owner = lifeline_.ref(), token, decoder = decoder_,
                                                        language = languagePreference(),
                                                        terms = dependencies_.glossaryTerms] {
    if (!owner.isAlive() || activeToken_ != token) return;
    auto window = buffer_.takeWindow();
    if (!window || !decoder) {
      owner.post([this, token] { scheduleWindow(token); });
      return;
    }
    std::vector<platform::WhisperChunkResult> results;
    std::shared_ptr<const Error> error;
    bool cancelled = false;
    try {
      results = LiveWindowTranscription::transcribe(*decoder, window->samples, language,
                                                    terms ? terms() : std::vector<std::string>{});
    } catch (const platform::WhisperError& failure) {
      cancelled = failure.kind() == platform::WhisperError::Code::cancelled;
      error = std::make_shared<Error>(failure);
    } catch (const Error& failure) {
      error = std::make_shared<Error>(failure);
    } catch (const std::exception& failure) {
      error = std::make_shared<Error>(LiveTranscriptionError::failure(failure.what()));
    }
    const double start =
        static_cast<double>(window->firstSample) / static_cast<double>(LiveAudioBuffer::sampleRate);
    owner.post([this, token, start, results = std::move(results), error, cancelled]() mutable {
      handleWindow(token, start, std::move(results), error, cancelled);
    });
  });
}

void LiveTranscriptionService::handleWindow(std::uint64_t token, double windowStart,
                                            std::vector<platform::WhisperChunkResult> results,
                                            std::shared_ptr<const Error> error, bool cancelled) {
  // A result of a session that ended, or of an earlier one, never reaches this session's text.
  if (activeToken_ != token || !isStreaming_ || cancelled) return;
  if (error) {
    log("Live transcription error: " + error->description());
    setErrors(error->description());
    writeBackup("Recording");
  } else if (transcript_.merge(results, windowStart)) {
    setErrors(std::nullopt);
    writeBackup("Recording");
  }
  scheduleWindow(token);
}

void LiveTranscriptionService::stopStreaming() {
  platform::ThreadChecks::assertMainThread("LiveTranscriptionService::stopStreaming");
  activeToken_ = 0;
  nextWindow_.cancel();
  const bool wasStreaming = isStreaming_;
  isStreaming_ = false;
  writeBackup("Stopped");
  buffer_.reset();
  transcript_.clear();
  lastTranscriptionError_.reset();
  lastError_.reset();
  outputFile_.reset();
  startedAt_.reset();
  decoder_.reset();
  if (wasStreaming || isModelLoading_) emit stateChanged();
}

}  // namespace murmelvane::app
