// The dictation state machine: shortcut decisions, start, silence stop, cancel and failure, then
// the finish path (usable-audio check, model, prepared samples, transcription, clean-up, paste)
// with operation tokens, so a cancel always wins over a late completion.
#include "app/dictation/DictationManager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include <QRegularExpression>
#include <QStringList>

#include "app/dictation/DictationLog.h"
#include "app/transcription/WhisperServiceError.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/transcription/WhisperAudioHygiene.h"
#include "core/transcription/WhisperGlossaryPrompt.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"
#include "platform/speech/WhisperAudioLoader.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {
constexpr const char* meetingMessage = "Stop the current meeting recording before starting dictation.";

// Samples of the recording, prepared for one transcription request.
struct PreparedAudio {
  std::vector<float> samples;
  std::shared_ptr<const Error> error;
};
}  // namespace

DictationManager::DictationManager(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      preferences_(*dependencies_.preferences),
      whisper_(*dependencies_.whisper),
      recorder_(dependencies_.recorder),
      paster_(preferences_, dependencies_.keys) {
  if (!dependencies_.tasks) throw std::invalid_argument("DictationManager needs a task scope");
  registerDefaults();
  migrateSilenceTimeoutDefault();
  if (!dependencies_.globalShortcutsAvailable) {
    unavailableFeatures_ =
        "Global shortcuts need an X11 display (XWayland): use the dictation overlay to start and stop.";
  }
  if (!dependencies_.keys) {
    if (!unavailableFeatures_.empty()) unavailableFeatures_ += " ";
    unavailableFeatures_ +=
        "Automatic paste needs an X11 display (XWayland): dictated text stays on the clipboard for you to "
        "paste.";
  }
  const auto alive = lifeline_.ref();
  recorder_.onMeter = [this, alive](const DictationAudioMeter& meter) {
    if (!alive.isAlive()) return;
    audioMeter_ = meter;
    emit audioMeterChanged();
    handleMeterUpdate(meter);
  };
  recorder_.onSuperseded = [this](const fs::path& file) { discardAudioUnlessKept(file); };
}

DictationManager::~DictationManager() {
  lifeline_.end();
  // The recorder's destruction finishes (and removes) the file on its queue.
  recorder_.abandon(keepsAudio());
}

void DictationManager::registerDefaults() {
  preferences_.registerDefaults(platform::Json{
      {enabledKey, true},
      {shortcutModeKey, "hybrid"},
      {restoreClipboardKey, true},
      {pressReturnKey, false},
      {keepAudioKey, false},
      {restoreDelayKey, 0.6},
      {stopAfterSilenceKey, true},
      {silenceTimeoutKey, 4.0},
  });
}

// A stored timeout below 4 s becomes 4 s once per user; later choices are left alone.
void DictationManager::migrateSilenceTimeoutDefault() {
  const auto timeout = preferences_.doubleValue(silenceTimeoutKey);
  if (!timeout) return;
  try {
    if (preferences_.boolValue(silenceMigratedKey) != true && *timeout < 4)
      preferences_.set(silenceTimeoutKey, 4.0);
    preferences_.set(silenceMigratedKey, true);
  } catch (const std::exception& error) {
    dictationLog().error(std::string("[Dictation] Could not store the silence timeout: ") + error.what());
  }
}

// MARK: published texts

std::string DictationManager::statusTitle() const {
  switch (state_.kind) {
    case DictationState::Kind::idle:
      return "Ready";
    case DictationState::Kind::loadingModel:
      return "Loading Whisper";
    case DictationState::Kind::recording:
      return "Listening";
    case DictationState::Kind::transcribing:
      return "Transcribing";
    case DictationState::Kind::pasting:
      return "Pasting";
    case DictationState::Kind::error:
      return "Needs attention";
  }
  return "Ready";
}

std::string DictationManager::statusDetail() const {
  switch (state_.kind) {
    case DictationState::Kind::idle:
      return "Use the dictation shortcut to speak into the focused app.";
    case DictationState::Kind::loadingModel:
      return "Preparing the local Whisper model.";
    case DictationState::Kind::recording:
      return "Stop dictation to transcribe locally and paste.";
    case DictationState::Kind::transcribing:
      return "Whisper is turning your voice into text locally.";
    case DictationState::Kind::pasting:
      return "Murmelvane is pasting into the focused app.";
    case DictationState::Kind::error:
      return state_.message;
  }
  return {};
}

QDateTime DictationManager::recordingStartedAtForView() const {
  if (!state_.is(DictationState::Kind::recording)) return {};
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(state_.startedAt.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms);
}

double DictationManager::displayLevel(const DictationAudioMeter& meter) {
  const double level = std::max(meter.averagePower, 0.65 * meter.peakPower);
  if (!(level > 0.04)) return 0;
  const double raised = (level - 0.04) / 0.96;
  return std::pow(std::min(1.45 * raised, 1.0), 0.62);
}

std::string DictationManager::cleanedText(const std::string& text) {
  const QStringList words =
      QString::fromStdString(text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  return words.join(' ').trimmed().toStdString();
}

double DictationManager::silenceTimeoutSeconds(std::optional<double> stored) {
  if (!stored || !std::isfinite(*stored) || *stored <= 0) return 4;
  if (*stored <= 3) return 3;
  if (*stored > 8) return 8;
  return *stored;
}

// MARK: state helpers

void DictationManager::setState(DictationState state) {
  if (state == state_) return;
  state_ = std::move(state);
  emit stateChanged();
}

void DictationManager::setLastError(std::optional<std::string> message) {
  if (message == lastError_) return;
  lastError_ = std::move(message);
  emit lastErrorChanged();
}

DictationManager::Token DictationManager::beginOperation() {
  const Token token = nextToken_++;
  activeOperation_ = token;
  return token;
}

void DictationManager::clearOperation(Token token) {
  if (activeOperation_ == token) activeOperation_.reset();
}

void DictationManager::resetSpeechTracking() {
  detectedSpeechDuringRecording_ = false;
  lastSpeechDetectedAt_.reset();
  isStoppingAfterSilence_ = false;
  recentSpeechActivityLevel_ = 0;
}

void DictationManager::notify(const std::string& title, const std::string& body) const {
  if (dependencies_.postUserNotification) dependencies_.postUserNotification(title, body);
}

void DictationManager::notifyBusy() const {
  notify("Dictation is busy", statusDetail());
}

void DictationManager::fail(const std::string& message) {
  activeOperation_.reset();
  isFinishingDictation_ = false;
  resetSpeechTracking();
  setLastError(message);
  setState(DictationState::error(message));
  notify("Dictation failed", message);
}

// MARK: shortcut handlers

void DictationManager::handleHotkeyPressed() {
  platform::ThreadChecks::assertMainThread("DictationManager::handleHotkeyPressed");
  if (isStartingDictation_) return;
  switch (state_.kind) {
    case DictationState::Kind::idle:
    case DictationState::Kind::error:
      startDictation();
      return;
    case DictationState::Kind::recording:
      finishDictation();
      return;
    default:
      notifyBusy();
  }
}

void DictationManager::handleHotkeyHoldStarted() {
  platform::ThreadChecks::assertMainThread("DictationManager::handleHotkeyHoldStarted");
  if (isStartingDictation_) {
    pendingReleaseDuringStart_ = false;
    return;
  }
  switch (state_.kind) {
    case DictationState::Kind::idle:
    case DictationState::Kind::error:
      pendingReleaseDuringStart_ = false;
      startDictation();
      return;
    case DictationState::Kind::recording:
      return;
    default:
      notifyBusy();
  }
}

void DictationManager::handleHotkeyReleased() {
  platform::ThreadChecks::assertMainThread("DictationManager::handleHotkeyReleased");
  if (isStartingDictation_) {
    pendingReleaseDuringStart_ = true;
    return;
  }
  if (state_.is(DictationState::Kind::recording)) finishDictation();
}

// MARK: start

void DictationManager::startDictation() {
  if (isStartingDictation_) return;
  if (dependencies_.isMeetingRecordingIdle && !dependencies_.isMeetingRecordingIdle()) {
    fail(meetingMessage);
    return;
  }
  isStartingDictation_ = true;
  const Token token = beginOperation();
  const auto alive = lifeline_.ref();
  auto answer = [this, alive, token](bool granted) {
    if (alive.isAlive()) continueStart(token, granted);
  };
  if (dependencies_.requestMicrophoneAccess) {
    dependencies_.requestMicrophoneAccess(std::move(answer));
  } else {
    platform::MainThread::post([answer = std::move(answer)] { answer(true); });
  }
}

void DictationManager::continueStart(Token token, bool granted) {
  if (!isStartingDictation_ || !isCurrentOperation(token)) return;
  isStartingDictation_ = false;
  if (!granted) {
    pendingReleaseDuringStart_ = false;
    clearOperation(token);
    fail("Microphone permission is required for dictation.");
    if (dependencies_.openMicrophoneSettings) dependencies_.openMicrophoneSettings();
    return;
  }
  if (dependencies_.isMeetingRecordingIdle && !dependencies_.isMeetingRecordingIdle()) {
    pendingReleaseDuringStart_ = false;
    clearOperation(token);
    fail(meetingMessage);
    return;
  }
  if (pendingReleaseDuringStart_) {
    pendingReleaseDuringStart_ = false;
    clearOperation(token);
    return;
  }
  // The stream opens off the main thread; the start is under way until it is open.
  isStartingDictation_ = true;
  const auto alive = lifeline_.ref();
  recorder_.start([this, alive, token](std::optional<fs::path> file, std::exception_ptr error) {
    if (alive.isAlive()) recordingOpened(token, std::move(file), std::move(error));
  });
}

void DictationManager::recordingOpened(Token token, std::optional<fs::path> opened, std::exception_ptr failure) {
  if (!isStartingDictation_ || !isCurrentOperation(token)) return;
  isStartingDictation_ = false;
  if (failure) {
    clearOperation(token);
    try {
      std::rethrow_exception(failure);
    } catch (const Error& error) {
      fail(error.description());
    } catch (const std::exception& error) {
      fail(error.what());
    } catch (...) {
      fail("Dictation audio failed.");
    }
    return;
  }
  const fs::path file = *opened;
  dictationLog().info("🎙️ Dictation recording started at " + file.string());
  clearOperation(token);
  setLastError(std::nullopt);
  resetSpeechTracking();
  recordingStartedMonotonic_ = dependencies_.clock->monotonicNow();
  setState(DictationState::recording(dependencies_.clock->now()));
  // Let go while the microphone opened: the recording ends as a release right after the start would.
  if (pendingReleaseDuringStart_) {
    pendingReleaseDuringStart_ = false;
    finishDictation();
  }
}

// MARK: silence stop

void DictationManager::handleMeterUpdate(const DictationAudioMeter& meter) {
  if (!state_.is(DictationState::Kind::recording)) return;
  if (!preferences_.boolValue(stopAfterSilenceKey).value_or(true)) return;
  if (isStoppingAfterSilence_ || isFinishingDictation_) return;
  const double level = std::max(meter.averagePower, 0.58 * meter.peakPower);
  recentSpeechActivityLevel_ = std::max(level, 0.92 * recentSpeechActivityLevel_);
  const auto now = dependencies_.clock->monotonicNow();
  if (level >= 0.18) {
    detectedSpeechDuringRecording_ = true;
    lastSpeechDetectedAt_ = now;
    return;
  }
  if (!detectedSpeechDuringRecording_ || !lastSpeechDetectedAt_) return;
  const double threshold = std::clamp(0.42 * recentSpeechActivityLevel_, 0.11, 0.16);
  if (level > threshold) return;
  const double timeout = silenceTimeoutSeconds(preferences_.doubleValue(silenceTimeoutKey));
  const double quiet = std::chrono::duration<double>(now - *lastSpeechDetectedAt_).count();
  if (quiet < timeout) return;
  isStoppingAfterSilence_ = true;
  const auto alive = lifeline_.ref();
  alive.post([this] { stopAfterSilence(); });
}

void DictationManager::stopAfterSilence() {
  finishDictation();
  // The finish path clears the flag itself when it ends; while it runs the flag keeps the stop off.
  if (state_.is(DictationState::Kind::idle) && !isFinishingDictation_) isStoppingAfterSilence_ = false;
}

// MARK: cancel

void DictationManager::cancel() {
  platform::ThreadChecks::assertMainThread("DictationManager::cancel");
  recorder_.abandon(keepsAudio());
  activeOperation_.reset();
  isStartingDictation_ = false;
  pendingReleaseDuringStart_ = false;
  isFinishingDictation_ = false;
  resetSpeechTracking();
  setState(DictationState::idle());
}

// MARK: finish

bool DictationManager::hasUsableAudio(std::chrono::steady_clock::duration elapsed, std::uintmax_t bytes) {
  return elapsed >= minimumRecording && bytes >= minimumAudioBytes;
}

bool DictationManager::keepsAudio() const {
  return preferences_.boolValue(keepAudioKey) == true;
}

void DictationManager::discardAudioUnlessKept(const fs::path& file) const {
  if (keepsAudio()) return;
  // Unlinking waits on the disk, which the GUI thread never does.
  dependencies_.tasks.run([file](std::stop_token) {
    std::error_code ignored;
    fs::remove(file, ignored);
  });
}

std::string DictationManager::preferredModelId() const {
  if (auto own = preferences_.stringValue(modelKey)) {
    const std::string id = platform::Text::trim(*own);
    if (!id.empty()) return id;
  }
  if (auto recording = preferences_.stringValue(recordingModelKey)) return *recording;
  return defaultModelId;
}

bool DictationManager::isDictationModelLoaded() const {
  return whisper_.isModelLoaded() && whisper_.loadedModelId() == whisper_.resolvedModelId(preferredModelId());
}

void DictationManager::ensureModelLoaded(bool openSettingsIfMissing, std::function<void(ErrorPointer)> done) {
  const auto alive = lifeline_.ref();
  whisper_.refreshDownloadedModels(true, [this, alive, openSettingsIfMissing, done = std::move(done)] {
    if (!alive.isAlive()) return;
    const std::string id = whisper_.resolvedModelId(preferredModelId());
    if (whisper_.downloadedModels().contains(id)) {
      if (whisper_.isModelLoaded() && whisper_.loadedModelId() == id) {
        done(nullptr);
        return;
      }
      whisper_.loadModel(id, [alive, done](ErrorPointer error) {
        if (alive.isAlive()) done(std::move(error));
      });
      return;
    }
    if (openSettingsIfMissing && dependencies_.openRecordingSettings) dependencies_.openRecordingSettings();
    done(std::make_shared<WhisperServiceError>(WhisperServiceError::notDownloaded(id)));
  });
}

void DictationManager::preloadModel() {
  platform::ThreadChecks::assertMainThread("DictationManager::preloadModel");
  ensureModelLoaded(false, [](ErrorPointer error) {
    if (error) dictationLog().info("[Dictation] Whisper preload skipped: " + error->description());
  });
}

void DictationManager::finishDictation() {
  if (!state_.is(DictationState::Kind::recording)) return;
  if (isFinishingDictation_) return;
  isFinishingDictation_ = true;
  const auto startedAt = recordingStartedMonotonic_;
  // The state stays "recording" until the file is finished; a cancel meanwhile wins.
  const Token token = beginOperation();
  const auto alive = lifeline_.ref();
  recorder_.stop([this, alive, token, startedAt](std::optional<fs::path> file) {
    if (!alive.isAlive()) return;
    if (!isCurrentOperation(token)) {
      if (file) discardAudioUnlessKept(*file);
      return;
    }
    const auto elapsed = dependencies_.clock->monotonicNow() - startedAt;
    if (!file) {
      recordingFinished(token, elapsed, file, 0);
      return;
    }
    // The file's size is read on a worker: the GUI thread never waits on the disk.
    dependencies_.tasks.run<std::uintmax_t>(
        [path = *file](std::stop_token) -> std::uintmax_t {
          std::error_code error;
          const std::uintmax_t size = fs::file_size(path, error);
          return error ? 0 : size;
        },
        [this, alive, token, elapsed, file](std::uintmax_t bytes) {
          if (!alive.isAlive()) return;
          if (!isCurrentOperation(token)) {
            discardAudioUnlessKept(*file);
            return;
          }
          recordingFinished(token, elapsed, file, bytes);
        });
  });
}

void DictationManager::recordingFinished(Token token, std::chrono::steady_clock::duration elapsed,
                                         const std::optional<fs::path>& file, std::uintmax_t bytes) {
  if (!file) {
    isFinishingDictation_ = false;
    fail("Dictation stopped but no audio file was created.");
    return;
  }
  if (!hasUsableAudio(elapsed, bytes)) {
    discardAudioUnlessKept(*file);
    clearOperation(token);
    resetSpeechTracking();
    isFinishingDictation_ = false;
    setState(DictationState::idle());
    notify("Nothing to paste", "Hold the dictation shortcut a little longer and speak before releasing.");
    return;
  }
  setState(DictationState::loadingModel());
  ensureModelLoaded(true, [this, token, file = *file](ErrorPointer error) {
    if (!isCurrentOperation(token)) {
      discardAudioUnlessKept(file);
      return;
    }
    if (error) {
      failFinish(token, file, *error);
      return;
    }
    transcribe(token, file);
  });
}

void DictationManager::transcribe(Token token, const fs::path& file) {
  setState(DictationState::transcribing());
  const std::string language = preferences_.stringValue(languageKey).value_or("auto");
  if (!whisper_.loadedDecoder()) {
    failFinish(token, file, WhisperServiceError::notLoaded());
    return;
  }
  const auto alive = lifeline_.ref();
  dependencies_.tasks.run<PreparedAudio>(
      [file](std::stop_token stop) {
        PreparedAudio prepared;
        try {
          const int rate = platform::WhisperAudioLoader::sampleRate;
          auto samples = platform::WhisperAudioLoader::load(file, 0, std::nullopt, stop);
          samples = WhisperAudioPreprocessor::highPassFilter(
              samples, rate, WhisperAudioPreprocessor::defaultHighPassCutoffHz);
          samples = WhisperAudioPreprocessor::normalizeSpeechGain(
              samples, rate, WhisperAudioPreprocessor::defaultTargetActiveRMS,
              WhisperAudioPreprocessor::defaultMaxGain, WhisperAudioPreprocessor::defaultMinActiveRMS);
          prepared.samples = WhisperGlossaryAudioGate::trimmingTrailingSilence(samples, rate, 0.4);
        } catch (const Error& error) {
          prepared.error = std::make_shared<Error>(error);
        } catch (const std::exception& error) {
          prepared.error = std::make_shared<WhisperServiceError>(WhisperServiceError::failed(error.what()));
        }
        return prepared;
      },
      [this, alive, token, file, language](PreparedAudio prepared) {
        if (!alive.isAlive()) return;
        if (!isCurrentOperation(token)) {
          discardAudioUnlessKept(file);
          return;
        }
        if (prepared.error) {
          failFinish(token, file, *prepared.error);
          return;
        }
        WhisperTranscription::Request request;
        request.audioArray = std::move(prepared.samples);
        request.alreadyPreprocessed = true;
        request.language = language;
        request.wordTimestamps = false;
        whisper_.transcribe(
            std::move(request),
            [this, alive, token, file](std::optional<WhisperTranscriptionResult> result, ErrorPointer error) {
              if (!alive.isAlive()) return;
              if (!isCurrentOperation(token)) {
                discardAudioUnlessKept(file);
                return;
              }
              if (error || !result) {
                failFinish(token, file, error ? *error : WhisperServiceError::failed("No result"));
                return;
              }
              deliver(token, file, result->text);
            });
      });
}

void DictationManager::deliver(Token token, const fs::path& file, const std::string& rawText) {
  const std::string text = cleanedText(rawText);
  if (text.empty()) {
    discardAudioUnlessKept(file);
    clearOperation(token);
    resetSpeechTracking();
    isFinishingDictation_ = false;
    setState(DictationState::idle());
    notify("Nothing to paste", "Murmelvane did not detect speech in that dictation.");
    return;
  }
  lastText_ = text;
  emit lastTextChanged();
  setState(DictationState::pasting());
  const bool restore = preferences_.boolValue(restoreClipboardKey).value_or(true);
  const bool pressReturn = preferences_.boolValue(pressReturnKey).value_or(false);
  const auto alive = lifeline_.ref();
  paster_.paste(text, restore, pressReturn, [this, alive, token, file](bool leftOnClipboard) {
    if (!alive.isAlive()) return;
    discardAudioUnlessKept(file);
    if (!isCurrentOperation(token)) return;
    clearOperation(token);
    resetSpeechTracking();
    isFinishingDictation_ = false;
    setState(DictationState::idle());
    if (leftOnClipboard) {
      notify("Dictation copied",
             "Enable Accessibility for Murmelvane to paste automatically. Your text is on the clipboard.");
    }
  });
}

void DictationManager::failFinish(Token token, const fs::path& file, const Error& error) {
  if (!isCurrentOperation(token)) {
    discardAudioUnlessKept(file);
    return;
  }
  dictationLog().error("[Dictation] Transcription failed; keeping audio at " + file.string() + ": " +
              error.description());
  clearOperation(token);
  resetSpeechTracking();
  isFinishingDictation_ = false;
  fail(error.description() + " Your dictation audio was kept in " + file.parent_path().string() + ".");
}

// MARK: paste again

void DictationManager::pasteLastText() {
  platform::ThreadChecks::assertMainThread("DictationManager::pasteLastText");
  const bool settled = state_.is(DictationState::Kind::idle) || state_.is(DictationState::Kind::error);
  if (!settled || isStartingDictation_) {
    notifyBusy();
    return;
  }
  if (!lastText_ || platform::Text::trim(*lastText_).empty()) {
    notify("No dictation text yet", "Record a dictation first.");
    return;
  }
  const Token token = beginOperation();
  setState(DictationState::pasting());
  const bool restore = preferences_.boolValue(restoreClipboardKey).value_or(true);
  const auto alive = lifeline_.ref();
  paster_.paste(*lastText_, restore, false, [this, alive, token](bool leftOnClipboard) {
    if (!alive.isAlive() || !isCurrentOperation(token)) return;
    if (leftOnClipboard)
      notify("Text copied", "Enable Accessibility for Murmelvane to paste into the focused app.");
    clearOperation(token);
    setState(DictationState::idle());
  });
}

}  // namespace murmelvane::app
