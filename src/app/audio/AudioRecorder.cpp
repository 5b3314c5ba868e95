// The recorder's construction and the lifecycle of one capture: the session folder, start, pause,
// resume, stop, the recorded-time clock, the microphone intake and the source freshness.
#include "app/audio/AudioRecorder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "app/audio/AudioRecorderLog.h"
#include "app/audio/RecorderWarning.h"
#include "app/audio/SystemAudioCapture.h"
#include "core/session/SessionFileNames.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"
#include "platform/audio/DiskSpace.h"
#include "platform/audio/NewSessionFolder.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::secondsBetween;

std::shared_ptr<AudioRecorder> AudioRecorder::create(Dependencies dependencies) {
  std::shared_ptr<AudioRecorder> recorder(new AudioRecorder(std::move(dependencies)));
  recorder->install();
  return recorder;
}

AudioRecorder::AudioRecorder(Dependencies dependencies)
    : backend_(std::move(dependencies.backend)),
      tasks_(std::move(dependencies.tasks)),
      preferences_(dependencies.preferences),
      devices_(std::move(dependencies.devices)),
      clock_(dependencies.clock != nullptr ? dependencies.clock : &platform::Clock::system()),
      timeline_(*clock_),
      scheduler_(dependencies.scheduler ? std::move(dependencies.scheduler) : RecorderScheduler::system()),
      diskSpace_(dependencies.availableDiskBytes ? std::move(dependencies.availableDiskBytes)
                                                 : &AudioRecorder::defaultAvailableDiskBytes),
      writeQueueSeconds_(dependencies.writeQueueSeconds) {
  if (!tasks_) throw std::invalid_argument("AudioRecorder needs a task scope");
  if (preferences_ == nullptr) {
    ownPreferences_ = std::make_unique<platform::Preferences>(platform::Preferences::appDomain);
    preferences_ = ownPreferences_.get();
  }
}

void AudioRecorder::install() {
  if (!devices_) devices_ = AudioInputDeviceManager::create(backend_, *preferences_, tasks_);
  publishIdleMicrophone();
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  // The list comes from the sound server on a worker; the microphone is named once it is there.
  devices_->refreshDevices([weak] {
    if (auto self = weak.lock()) self->publishIdleMicrophone();
  });
  // Device, default and server changes are the configuration changes of this platform.
  backendListener_ = backend_->addListener([weak](platform::CaptureBackendEvent event) {
    if (auto self = weak.lock()) self->onBackendEvent(event);
  });
}

void AudioRecorder::publishIdleMicrophone() {
  // A recording names the microphone it binds itself.
  if (published_.isRecording || pendingChanges_ > 0) return;
  const auto device = devices_->currentDevice();
  const std::string name = device ? device->name : "No microphone";
  const auto uid = device ? std::optional<std::string>(device->id) : std::nullopt;
  if (name == published_.currentMicrophoneName && uid == published_.currentMicrophoneUID) return;
  published_.currentMicrophoneName = name;
  published_.currentMicrophoneUID = uid;
  notifyPublished();
}

AudioRecorder::~AudioRecorder() {
  if (backendListener_ != 0) backend_->removeListener(backendListener_);
}

std::string AudioRecorder::newIdentifier() {
  return platform::TempDir::uuid();
}

void AudioRecorder::notifyPublished() {
  if (publishedObserver_) publishedObserver_();
}

void AudioRecorder::setCurrentWarning(std::optional<std::string> warning) {
  published_.currentWarning = std::move(warning);
  notifyPublished();
}

void AudioRecorder::setOnAlarmEvent(std::function<void(const RecordingAlarmEvent&)> callback) {
  std::lock_guard lock(callbackLock_);
  onAlarmEvent_ = std::move(callback);
}

std::optional<std::int64_t> AudioRecorder::defaultAvailableDiskBytes(const fs::path& folder) {
  const auto available = platform::DiskSpace::availableBytes(folder);
  if (!available)
    recorderLog().error(std::string("Failed to read available disk space: ") + std::strerror(errno));
  return available;
}

std::optional<std::int64_t> AudioRecorder::availableDiskBytes(const fs::path& folder) const {
  return diskSpace_(folder);
}

// --- the session folder ------------------------------------------------------------------------

fs::path AudioRecorder::prepareSessionFolder(const fs::path& base) {
  std::error_code error;
  if (!platform::PrivateFiles::createDirectories(base, error)) {
    // An errno, not one of the recorder's own codes: it keeps the system's domain.
    throw Error::fromErrno(error.value(), "Could not create the folder " + base.string());
  }
  if (const auto available = availableDiskBytes(base); available && *available < minimumStartDiskSpaceBytes) {
    throw platform::RecorderError::makeInsufficientDiskSpace(*available, minimumStartDiskSpaceBytes);
  }

  // Each recording gets a folder of its own, created exclusively: two starts in the same second
  // (here, or by the tool) never write into one folder.
  const fs::path folder = platform::NewSessionFolder::create(base, wallNow());
  writerLock_ =
      platform::RecordingWriterIdentity::holdWhileWriting(folder / SessionFileNames::recordingHealth);
  if (!writerLock_)
    recorderLog().error("Could not lock the recording's health file; others go by its contents");
  try {
    platform::AtomicFile::write(folder / SessionFileNames::tags, "");
  } catch (const Error&) {
    writerLock_.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    throw;
  }
  // Should the disk fill up, the recording's final state still gets written (see
  // writeRecordingHealth): without it the next launch would take a stop for a crash.
  if (!platform::PrivateFiles::reserveSpace(folder / SessionFileNames::recordingReserve))
    recorderLog().error("Could not set disk space aside for the recording's final state");
  return folder / SessionFileNames::recordingWAV;
}

std::optional<fs::path> AudioRecorder::prepareChannelActivityDirectory(const fs::path& folder) {
  const auto enabled = preferences_->boolValue(channelActivityPreferenceKey);
  if (enabled.has_value() && !*enabled) return std::nullopt;
  const fs::path channels = folder / SessionFileNames::channelsFolder;
  std::error_code error;
  if (!platform::PrivateFiles::createFolderInside(channels, error)) {
    recorderLog().error("Failed to create channel activity directory: " + error.message());
    return std::nullopt;
  }
  return channels;
}

// --- start ---------------------------------------------------------------------------------------

fs::path AudioRecorder::startRecording(const fs::path& sessionsFolder) {
  platform::ThreadChecks::assertMayBlock("AudioRecorder::startRecording");
  const StartPlan plan = planStart();
  std::optional<Started> started;
  std::exception_ptr error;
  controlQueue_.sync([&] {
    try {
      started = startFromPlan(plan, sessionsFolder);
    } catch (...) {
      error = std::current_exception();
    }
  });
  if (error) {
    applyStartFailure();
    std::rethrow_exception(error);
  }
  applyStarted(*started);
  return started->recordingURL;
}

void AudioRecorder::beginStartRecording(std::function<fs::path()> sessionsFolder,
                                        std::function<void(StartOutcome)> done) {
  StartPlan plan;
  try {
    plan = planStart();
  } catch (...) {
    // Told like every other outcome: after the work in progress on the main thread.
    auto error = std::current_exception();
    onMain([done = std::move(done), error] {
      if (done) done({std::nullopt, error});
    });
    return;
  }
  ++pendingChanges_;
  // The recorder is held until the outcome is told: a start is never left without its owner's answer.
  auto self = shared_from_this();
  controlQueue_.async(
      [self, plan, sessionsFolder = std::move(sessionsFolder), done = std::move(done)]() mutable {
        std::optional<Started> started;
        std::exception_ptr error;
        try {
          started = self->startFromPlan(plan, sessionsFolder());
        } catch (...) {
          error = std::current_exception();
        }
        // The main thread's copy is the last one: the recorder never ends on its own queue.
        platform::MainThread::post([self = std::move(self), started, error, done = std::move(done)] {
          if (error) {
            self->applyStartFailure();
          } else {
            self->applyStarted(*started);
          }
          self->pendingChangeDone();
          if (done) done({started ? std::optional<fs::path>(started->recordingURL) : std::nullopt, error});
        });
      });
}

AudioRecorder::StartPlan AudioRecorder::planStart() {
  if (published_.isRecording || pendingChanges_ > 0)
    throw platform::RecorderError::makeRecordingAlreadyInProgress();
  StartPlan plan;
  plan.identifier = newIdentifier();
  plan.systemAudioWanted = published_.isSystemAudioEnabled && published_.isSystemAudioAvailable;
  plan.sidecarWanted = writesStereoChannelSidecar;
  return plan;
}

AudioRecorder::Started AudioRecorder::startFromPlan(const StartPlan& plan, const fs::path& sessionsFolder) {
  const fs::path recordingURL = prepareSessionFolder(sessionsFolder);
  const fs::path sessionFolder = recordingURL.parent_path();
  // A start that fails from here on removes the session folder it created, so no empty session is
  // left for the library, the uploads or the recovery to find.
  try {
    StartInput input;
    input.identifier = plan.identifier;
    input.sessionFolder = sessionFolder;
    input.heldFolder = std::make_shared<const platform::HeldFolder>(sessionFolder);
    input.sessionsFolder = sessionsFolder;
    input.recordingFile = platform::WavWriter::create(recordingURL, static_cast<std::uint32_t>(sampleRate), 1,
                                                      platform::WavWriter::Durability::asItGoes);
    input.channelActivityFolder = prepareChannelActivityDirectory(sessionFolder);
    input.systemAudioWanted = plan.systemAudioWanted;
    if (plan.systemAudioWanted && plan.sidecarWanted && input.channelActivityFolder) {
      try {
        input.sidecarFile = platform::WavWriter::create(
            *input.channelActivityFolder / SessionFileNames::channelsSidecar,
            static_cast<std::uint32_t>(sampleRate), 2, platform::WavWriter::Durability::asItGoes);
      } catch (const Error&) {
        // The recording goes on without the sidecar.
      }
    }
    return {recordingURL, startOnControlQueue(std::move(input))};
  } catch (...) {
    writerLock_.reset();
    std::error_code ignored;
    fs::remove_all(sessionFolder, ignored);
    throw;
  }
}

void AudioRecorder::applyStarted(const Started& started) {
  currentRecordingURL_ = started.recordingURL;
  currentSessionURL_ = started.recordingURL.parent_path();
  recordingStartTime_ = started.startedAt;
  lastRecordingDuration_.reset();
  lastCaptureSummary_.reset();
  published_.isMicrophoneMuted = false;
  meterStore_.update(0, 0, 0, 0);
  published_.isRecording = true;
  published_.isPaused = false;
  published_.currentWarning.reset();
  notifyPublished();
}

void AudioRecorder::applyStartFailure() {
  // The last session's folder was still named until now: its views let go of it.
  const bool named = currentSessionURL_ || recordingStartTime_;
  currentRecordingURL_.reset();
  currentSessionURL_.reset();
  recordingStartTime_.reset();
  if (named) notifyPublished();
}

AudioRecorder::TimePoint AudioRecorder::startOnControlQueue(StartInput input) {
  resetCaptureState(input.systemAudioWanted);
  sessionFolderURL_ = input.sessionFolder;
  heldFolder_ = input.heldFolder;
  folderUnavailable_ = false;
  sessionsFolder_ = input.sessionsFolder;
  {
    // Written on threads of their own: a disk that stops answering for a while holds up no capture
    // step, and its audio waits in memory.
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    auto recording = std::make_unique<platform::WavWriteQueue>(
        std::move(input.recordingFile),
        [weak](const platform::WavWriteQueue::Written& written) {
          auto self = weak.lock();
          if (!self) return;
          if (written.error) {
            self->countWriteFailure(written.frames, *written.error, self->now());
          } else {
            self->countWrittenToDisk(written.frames);
          }
        },
        writeQueueSeconds_);
    std::unique_ptr<platform::WavWriteQueue> sidecar;
    // What the disk refused of it is read from its queue (framesRefused) as the next block comes.
    if (input.sidecarFile)
      sidecar = std::make_unique<platform::WavWriteQueue>(std::move(input.sidecarFile), nullptr,
                                                          writeQueueSeconds_);
    std::lock_guard lock(fileWriteLock_);
    audioFile_ = std::move(recording);
    stereoChannelFile_ = std::move(sidecar);
    converter_.reset();
    mixedMeterWindow_.reset();
    mixedMeterWindowHasMicrophone_ = false;
  }
  {
    std::lock_guard lock(systemAudioLock_);
    systemAudioTargetReady_ = true;
    // The microphone is part of every capture; system audio joins once its stream runs.
    systemAudioMix_.setExpected(platform::CaptureMixer::Source::microphone, true, now());
  }
  {
    std::lock_guard lock(statsLock_);
    channelActivityFolder_ = input.channelActivityFolder;
    captureStats_.systemAudioEnabled = input.systemAudioWanted;
  }
  const TimePoint begin = now();
  {
    std::lock_guard lock(lifecycleLock_);
    activeRecordingSessionID_ = input.identifier;
    capturePaused_ = false;
    resumedAt_.reset();
    timingStartedAt_ = begin;
    accumulatedPauseTime_ = 0;
    pauseStartTime_.reset();
  }
  controlSessionID_ = input.identifier;
  resetDeliveryBaseline(begin);

  std::optional<Error> microphoneError;
  try {
    startAudioEngine("recording-started", false);
  } catch (const Error& error) {
    recorderLog().error("Microphone did not start: " + error.description());
    microphoneError = error;
  }

  const TimePoint startedAt = now();
  captureStartedAt_ = startedAt;
  {
    std::lock_guard lock(lifecycleLock_);
    timingStartedAt_ = startedAt;
  }
  resetDeliveryBaseline(startedAt);
  {
    std::lock_guard lock(heartbeatLock_);
    lastMainHeartbeatAt_ = startedAt;
  }
  if (input.systemAudioWanted) {
    systemAudioSupervisor_.phase = platform::SystemAudioSupervisor::Starting{startedAt};
    startSystemAudioCapture(input.identifier, true);
  }
  if (microphoneError) {
    handleRepairFailure(*microphoneError, "recording-started", true);
  } else if (!microphoneOverrideUID_) {
    const auto snapshot = devices_->selectionSnapshot();
    if (platform::AudioInputDevice::isMissing(snapshot.selectedUID, snapshot.devices)) {
      postWarning(std::string(RecorderWarning::microphoneMissingPrefix) + ". Recording with " +
                      captureMicrophoneName_ + ".",
                  true);
    }
  }
  startHealthTimer();
  writeChannelActivitySnapshot("recording-started", false);
  writeRecordingHealth("recording-started");
  // The recording's start as the wall clock dates it (the metadata's and the views').
  return stamp(startedAt);
}

void AudioRecorder::resetCaptureState(bool systemAudioEnabled) {
  {
    std::lock_guard lock(microphoneStateLock_);
    microphoneMutedState_ = false;
    microphoneTransitions_.clear();
  }
  engine_ = Engine{};
  engineDeviceID_.reset();
  microphoneOverrideUID_.reset();
  microphoneFallback_.reset();
  fallbackVerification_.reset();
  builtInFallbackRejected_ = false;
  microphoneChurn_.reset();
  totalMicrophoneConfigurationChanges_ = 0;
  pendingConfigurationChange_.cancel();
  pendingConfigurationChange_ = {};
  scheduledCaptureRepair_.cancel();
  scheduledCaptureRepair_ = {};
  captureRepairAttempts_ = 0;
  captureRepairsSinceRecovery_ = 0;
  lastCaptureRepairAttemptAt_.reset();
  lastCaptureRepairReason_.reset();
  microphoneConfirmation_ = platform::DeliveryConfirmation{};
  fileConfirmation_ = platform::DeliveryConfirmation{};
  writeStallWarningReported_ = false;
  microphoneStallWarningReported_ = false;
  microphoneLossReported_ = false;
  silenceEngineRecoveryAttempts_ = 0;
  lastSilenceEngineRecoveryAt_.reset();

  systemAudioSupervisor_ = platform::SystemAudioSupervisor{};
  systemAudioEnabledForSession_ = systemAudioEnabled;
  systemAudioEverStarted_ = false;
  lastSystemAudioSilenceRestartAt_.reset();
  lastSystemAudioRecoveryReason_.reset();
  systemAudioWarning_.reset();
  systemAudioStallWarningReported_ = false;
  activeAlarms_.clear();
  lastObservedSystemAudioDrops_ = 0;
  lastSystemAudioDropAt_.reset();
  lowDiskWarningReported_ = false;
  criticalDiskWarningReported_ = false;
  lastAvailableDiskBytes_.reset();
  tickCount_ = 0;
  captureStartedAt_.reset();
  closingSummary_.reset();
  {
    std::lock_guard lock(errorReportLock_);
    recordingHealthErrorReported_ = false;
    recordingHealthFailure_.reset();
  }
  {
    std::lock_guard lock(systemAudioLock_);
    currentSystemAudioCaptureID_.reset();
    systemAudioConverter_.reset();
    systemAudioMix_.reset();
    mixPassScheduled_ = false;
    systemAudioCounters_ = SystemAudioCounters{};
    sysBufferLogCount_ = 0;
    mixLogCount_ = 0;
    mixFramesTaken_ = 0;
    finalMixSeconds_.reset();
  }
  {
    std::lock_guard lock(statsLock_);
    captureStats_ = CaptureStats{};
    channelActivity_.reset();
    channelActivityFolder_.reset();
    channelActivityWriteGeneration_ = 0;
    lastChannelActivityCheckpointAt_.reset();
  }
  // No buffer of an earlier capture may still be on its way to the files; the echo estimate starts
  // over with the new recording's first bin.
  audioProcessingQueue_.sync([this] { echoEstimator_.reset(); });
}

// --- pause, resume, recorded time ---------------------------------------------------------------

void AudioRecorder::pauseRecording() {
  if (!published_.isRecording || published_.isPaused) return;
  {
    std::lock_guard lock(lifecycleLock_);
    capturePaused_ = true;
    pauseStartTime_ = now();
  }
  {
    std::lock_guard lock(systemAudioLock_);
    systemAudioMix_.discardPending();
  }
  published_.isPaused = true;
  meterStore_.update(0, 0, 0, 0);
  writeRecordingHealth("paused");
  notifyPublished();
}

void AudioRecorder::resumeRecording() {
  if (!published_.isRecording || !published_.isPaused) return;
  const TimePoint at = now();
  {
    std::lock_guard lock(lifecycleLock_);
    if (pauseStartTime_) accumulatedPauseTime_ += secondsBetween(at, *pauseStartTime_);
    pauseStartTime_.reset();
    capturePaused_ = false;
    resumedAt_ = at;
  }
  published_.isPaused = false;
  notifyPublished();
  onControl([this] { rebaselineAfterResume(); });
}

double AudioRecorder::elapsedRecordingTime() const {
  return elapsedAt(now());
}

double AudioRecorder::elapsedRecordingTime(TimePoint at) const {
  return elapsedAt(timeline_.moment(at));
}

double AudioRecorder::elapsedAt(TimePoint moment) const {
  std::lock_guard lock(lifecycleLock_);
  if (!timingStartedAt_) return 0;
  double elapsed = secondsBetween(moment, *timingStartedAt_) - accumulatedPauseTime_;
  if (pauseStartTime_) elapsed -= std::max(0.0, secondsBetween(moment, *pauseStartTime_));
  return std::isfinite(elapsed) ? std::max(0.0, elapsed) : 0;
}

double AudioRecorder::finalRecordingDuration(TimePoint at) {
  std::lock_guard lock(lifecycleLock_);
  if (pauseStartTime_) {
    accumulatedPauseTime_ += std::max(0.0, secondsBetween(at, *pauseStartTime_));
    pauseStartTime_.reset();
  }
  if (!timingStartedAt_) return 0;
  const double elapsed = secondsBetween(at, *timingStartedAt_) - accumulatedPauseTime_;
  return std::isfinite(elapsed) ? std::max(0.0, elapsed) : 0;
}

bool AudioRecorder::isActiveCaptureSession(const std::string& identifier) const {
  std::lock_guard lock(lifecycleLock_);
  return activeRecordingSessionID_ && *activeRecordingSessionID_ == identifier;
}

platform::LiveAudioChannelActivity AudioRecorder::liveChannelActivity() const {
  std::lock_guard lock(statsLock_);
  return liveAudioActivity_;
}

RecordingSourceFreshness AudioRecorder::sourceFreshness() const {
  const TimePoint at = now();
  std::lock_guard lock(statsLock_);
  RecordingSourceFreshness freshness;
  if (captureStats_.lastMicrophoneWrittenAt) {
    freshness.microphoneBufferAge = std::max(0.0, secondsBetween(at, *captureStats_.lastMicrophoneWrittenAt));
  }
  if (captureStats_.lastSystemAudioConsumedAt) {
    freshness.systemAudioBufferAge =
        std::max(0.0, secondsBetween(at, *captureStats_.lastSystemAudioConsumedAt));
  }
  freshness.systemAudioEnabled = captureStats_.systemAudioEnabled;
  return freshness;
}

// --- stop ----------------------------------------------------------------------------------------

std::optional<fs::path> AudioRecorder::stopRecording() {
  platform::ThreadChecks::assertMayBlock("AudioRecorder::stopRecording");
  if (!published_.isRecording) return std::nullopt;
  const TimePoint at = now();
  lastRecordingDuration_ = finalRecordingDuration(at);
  RecordingCaptureSummary summary;
  const double recorded = *lastRecordingDuration_;
  const auto notice = armStopNotice();
  controlQueue_.sync([&] { summary = closeRecordingFiles(recorded); });
  if (notice) notice->done();
  applyStopped(summary);
  return currentRecordingURL_;
}

void AudioRecorder::beginStopRecording(std::function<void(std::optional<fs::path>& audio)> afterClose,
                                       std::function<void(std::optional<fs::path>)> done) {
  if (pendingChanges_ > 0) {
    // A start or stop under way: this stop follows once it has told its outcome.
    afterPendingChanges_.push_back(
        [this, afterClose = std::move(afterClose), done = std::move(done)]() mutable {
          beginStopRecording(std::move(afterClose), std::move(done));
        });
    return;
  }
  auto self = shared_from_this();
  std::optional<double> recorded;
  if (published_.isRecording) {
    lastRecordingDuration_ = finalRecordingDuration(now());
    recorded = lastRecordingDuration_;
  }
  ++pendingChanges_;
  const std::optional<fs::path> url = recorded ? currentRecordingURL_ : std::nullopt;
  auto notice = recorded ? armStopNotice() : nullptr;
  controlQueue_.async(
      [self, recorded, url, notice, afterClose = std::move(afterClose), done = std::move(done)]() mutable {
        std::optional<RecordingCaptureSummary> summary;
        if (recorded) summary = self->closeRecordingFiles(*recorded);
        if (notice) notice->done();
        std::optional<fs::path> audio = url;
        if (afterClose) afterClose(audio);
        // The main thread's copy is the last one: the recorder never ends on its own queue.
        platform::MainThread::post([self = std::move(self), summary, audio, done = std::move(done)] {
          if (summary) self->applyStopped(*summary);
          self->pendingChangeDone();
          if (done) done(audio);
        });
      });
}

std::shared_ptr<platform::StopWaitNotice> AudioRecorder::armStopNotice() {
  if (!currentSessionURL_) return nullptr;
  // A stop waits for what is still in memory and the final files to reach the disk; a disk that
  // stopped answering holds it up, and the log says so (at a quit, what the quit waits for).
  auto notice = std::make_shared<platform::StopWaitNotice>(
      *currentSessionURL_, [](const std::string& text) { recorderLog().warning(text); });
  notice->arm();
  return notice;
}

void AudioRecorder::pendingChangeDone() {
  if (--pendingChanges_ > 0 || afterPendingChanges_.empty()) return;
  auto next = std::move(afterPendingChanges_.front());
  afterPendingChanges_.erase(afterPendingChanges_.begin());
  next();
}

void AudioRecorder::applyStopped(const RecordingCaptureSummary& summary) {
  lastCaptureSummary_ = summary;
  published_.isRecording = false;
  published_.isPaused = false;
  published_.currentWarning.reset();
  meterStore_.update(0, 0, 0, 0);
  notifyPublished();
}

RecordingCaptureSummary AudioRecorder::closeRecordingFiles(double recordedSeconds) {
  healthTimer_.cancel();
  healthTimer_ = {};
  ++healthTimerGeneration_;
  pendingConfigurationChange_.cancel();
  pendingConfigurationChange_ = {};
  scheduledCaptureRepair_.cancel();
  scheduledCaptureRepair_ = {};

  // Both streams end first, then what they already delivered is taken in: system-audio buffers
  // still on their queue reach the ring while this capture is still the active one, and the
  // microphone's converter gives up the samples it holds. Only then does the capture stop being
  // the active one, so the end of a recording keeps the audio still buffered.
  stopSystemAudioCapture();
  engine_.stream.reset();
  audioProcessingQueue_.sync([] {});
  {
    std::lock_guard lock(lifecycleLock_);
    activeRecordingSessionID_.reset();
  }
  audioProcessingQueue_.sync([this] {
    std::lock_guard lock(fileWriteLock_);
    if (converter_ && audioFile_) {
      convertedScratch_.clear();
      try {
        converter_->flush(convertedScratch_);
      } catch (const Error& error) {
        recorderLog().error("Could not flush the microphone converter: " + error.description());
        convertedScratch_.clear();
      }
      if (!convertedScratch_.empty()) processMicrophoneSamples(convertedScratch_, now());
    }
  });
  {
    // The last pass fills the file up to the time recorded, not up to the later moment it runs.
    std::lock_guard lock(systemAudioLock_);
    finalMixSeconds_ = recordedSeconds;
  }
  audioProcessingQueue_.sync([this] {
    runMixPass(true);
    finishEchoEstimates();
  });
  controlSessionID_.reset();
  {
    // The summary tells what reached the disk: the audio still in memory is written (as long as a
    // disk that stopped answering takes to answer again) and the last of it synced before it is
    // made. Nothing hands the files blocks any more, and only this queue lets them go.
    platform::WavWriteQueue* recording = nullptr;
    platform::WavWriteQueue* sidecar = nullptr;
    {
      std::lock_guard lock(fileWriteLock_);
      recording = audioFile_.get();
      sidecar = stereoChannelFile_.get();
    }
    if (recording) {
      recording->drain();
      if (!recording->file().sync()) recorderLog().error("The end of the recording could not be saved to disk");
    }
    if (sidecar) {
      sidecar->drain();
      sidecar->file().sync();
    }
  }

  RecordingCaptureSummary summary = makeCaptureSummary(recordedSeconds);
  closingSummary_ = summary;
  // A folder that went away since the last tick stops the recording as one the tick found.
  if (!folderUnavailable_) checkSessionFolder();
  // Through the held folder: a disk unmounted lazily still takes the recording's end, and the next
  // launch reads why it ended.
  const bool endWritten = writeRecordingHealth(folderUnavailable_ ? "folderUnavailable" : "stopped",
                                               std::nullopt, std::nullopt, false);
  // A folder that refused even the recording's end (its disk failed or turned read-only) keeps the
  // last heartbeat of a running recording, which the next launch would take for a crash and resume.
  if (!endWritten && !folderUnavailable_ && heldFolder_)
    rememberStoppedFolder(heldFolder_->path(), wallNow(), StoppedRecordingFolders::Cause::notWritable);
  writeChannelActivitySnapshot("stopped", true);
  std::unique_ptr<platform::WavWriteQueue> recording;
  std::unique_ptr<platform::WavWriteQueue> sidecar;
  {
    std::lock_guard lock(fileWriteLock_);
    recording = std::move(audioFile_);
    sidecar = std::move(stereoChannelFile_);
    converter_.reset();
  }
  if (recording) {
    recorderLog().info("Closing file with " + std::to_string(recording->file().frameCount()) + " frames written");
    try {
      recording->close();
    } catch (const Error& error) {
      recorderLog().error("Closing the recording failed: " + error.description());
    }
  }
  if (sidecar) {
    try {
      sidecar->close();
    } catch (const Error& error) {
      recorderLog().error("Closing the stereo sidecar failed: " + error.description());
    }
  }
  recording.reset();
  sidecar.reset();
  if (heldFolder_) heldFolder_->removeFile(SessionFileNames::recordingReserve);
  {
    std::lock_guard lock(systemAudioLock_);
    systemAudioTargetReady_ = false;
    systemAudioMix_.releasePending();
  }
  {
    std::lock_guard lock(statsLock_);
    ++channelActivityWriteGeneration_;
    channelActivityFolder_.reset();
    liveAudioActivity_ = platform::LiveAudioChannelActivity::unknown;
  }
  channelActivityWriteQueue_.sync([] {});
  engine_ = Engine{};
  sessionFolderURL_.reset();
  // After the last health write: until now the recording ran.
  writerLock_.reset();
  heldFolder_.reset();
  activeAlarms_.clear();
  return summary;
}

// --- microphone intake ---------------------------------------------------------------------------

void AudioRecorder::handleMicrophoneBuffer(platform::PcmBuffer buffer, TimePoint at) {
  {
    std::lock_guard lock(lifecycleLock_);
    if (capturePaused_) return;
  }
  const bool silent = buffer.isDigitalSilence();
  bool muted = false;
  {
    std::lock_guard lock(microphoneStateLock_);
    muted = microphoneMutedState_;
  }
  {
    std::lock_guard lock(statsLock_);
    ++captureStats_.microphoneBuffersArrived;
    captureStats_.lastMicrophoneArrivalAt = at;
    captureStats_.zeroDetector.observe(silent, muted, at);
  }
  processMicrophoneBuffer(buffer, at);
}

// --- test support --------------------------------------------------------------------------------

void AudioRecorder::waitUntilIdle() {
  platform::Tasks::Handle start;
  controlQueue_.sync([&] { start = systemAudioStartTask_; });
  start.wait();
  for (int round = 0; round < 2; ++round) {
    audioProcessingQueue_.sync([] {});
    controlQueue_.sync([] {});
    channelActivityWriteQueue_.sync([] {});
  }
  std::lock_guard lock(fileWriteLock_);
  if (audioFile_) audioFile_->drain();
  if (stereoChannelFile_) stereoChannelFile_->drain();
}

void AudioRecorder::runHealthTickNow() {
  controlQueue_.sync([this] { healthTick(); });
}

}  // namespace murmelvane::app
