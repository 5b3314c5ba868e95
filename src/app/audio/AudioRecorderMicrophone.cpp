// The microphone side of the recorder: the record stream bound to the chosen device, the record of
// microphone transitions, configuration changes, the built-in fallback and its verification, the
// user's choice during a capture, muting, and the capture repair with its back-off.
#include <cmath>

#include "app/audio/AudioRecorder.h"
#include "app/audio/AudioRecorderLog.h"
#include "app/audio/RecorderWarning.h"
#include "platform/Log.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::app {

using platform::addingSeconds;
using platform::AudioInputDevice;
using platform::secondsBetween;

namespace {

std::chrono::milliseconds millisecondsUntil(platform::TimePoint due, platform::TimePoint now) {
  const double seconds = std::max(0.0, secondsBetween(due, now));
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

}  // namespace

// --- engine --------------------------------------------------------------------------------------

void AudioRecorder::startAudioEngine(const std::string& reason, bool resetBaseline) {
  stopAudioEngine();
  const AudioInputDevice device = bindInputDevice(reason);
  const std::uint64_t generation = ++engineGeneration_;
  {
    std::lock_guard lock(fileWriteLock_);
    converter_.reset();
  }
  {
    std::lock_guard lock(statsLock_);
    captureStats_.zeroDetector.zerosSince.reset();
    captureStats_.zeroDetector.lastBufferAt.reset();
  }
  Engine engine;
  engine.generation = generation;
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  auto ended = engine.ended;
  platform::CaptureStreamCallbacks callbacks;
  // The sound server's thread only hands each buffer on, with the moment it was captured: however
  // long its processing waits, it takes its place on the timeline by that moment.
  callbacks.onBuffer = [weak](platform::PcmBuffer buffer) {
    auto self = weak.lock();
    if (!self) return;
    self->audioProcessingQueue_.async([weak, buffer = std::move(buffer), at = self->now()]() mutable {
      if (auto recorder = weak.lock()) recorder->handleMicrophoneBuffer(std::move(buffer), at);
    });
  };
  callbacks.onEnded = [weak, ended, generation](const std::string& reason) {
    ended->reached.store(true);
    auto self = weak.lock();
    if (!self) return;
    recorderLog().error("Microphone stream ended: " + reason);
    self->onControl([self, generation] { self->scheduleConfigurationChange(generation); });
  };
  callbacks.onConfigurationChanged = [weak, generation] {
    auto self = weak.lock();
    if (!self) return;
    self->onControl([self, generation] { self->scheduleConfigurationChange(generation); });
  };
  // The server delivers the recording's own rate and channels: converting the device's audio costs
  // it less than it costs us (bench/RecordBench measures both).
  engine.stream = backend_->openStreamAt(device.id, "Murmelvane microphone", std::move(callbacks),
                                         static_cast<std::uint32_t>(sampleRate), 1);
  engine.format = engine.stream->format();
  if (!(engine.format.sampleRate > 0) || engine.format.channels == 0) {
    engine.stream.reset();
    throw platform::RecorderError::makeInvalidInputFormat();
  }
  engineDeviceID_ = engine.stream->deviceID();
  engine_ = std::move(engine);
  const TimePoint at = now();
  if (resetBaseline) {
    resetDeliveryBaseline(at);
  } else {
    captureActiveSince_ = at;
  }
  recorderLog().info("Audio engine started on " + device.name + " (" + reason + ")");
}

void AudioRecorder::stopAudioEngine() {
  engine_.stream.reset();
  audioProcessingQueue_.sync([] {});
  engine_ = Engine{};
}

AudioInputDevice AudioRecorder::bindInputDevice(const std::string& reason) {
  const auto snapshot = devices_->selectionSnapshot();
  std::optional<AudioInputDevice> device;
  if (microphoneOverrideUID_) device = AudioInputDevice::device(microphoneOverrideUID_, snapshot.devices);
  if (!device) device = snapshot.resolvedDevice();
  if (!device) throw platform::RecorderError::makeNoInputDevice();
  recordMicrophoneTransition(device, reason);
  return *device;
}

void AudioRecorder::recordMicrophoneTransition(const std::optional<AudioInputDevice>& device,
                                               const std::string& reason) {
  const std::string name = device ? device->name : "No microphone";
  const std::optional<std::string> uid = device ? std::optional<std::string>(device->id) : std::nullopt;
  {
    std::lock_guard lock(microphoneStateLock_);
    microphoneNameMirror_ = name;
    microphoneUIDMirror_ = uid;
    microphoneTransitions_.push_back(MicrophoneTransition{now(), uid, name, reason, microphoneMutedState_});
  }
  if (onControlQueue()) {
    captureMicrophoneName_ = name;
    captureMicrophoneUID_ = uid;
  }
  auto publish = [this, name, uid] {
    published_.currentMicrophoneName = name;
    published_.currentMicrophoneUID = uid;
    notifyPublished();
  };
  if (platform::MainThread::isCurrent()) {
    publish();
  } else {
    onMain(publish);
  }
}

void AudioRecorder::resetDeliveryBaseline(TimePoint at) {
  captureActiveSince_ = at;
  deliveryExpectedSince_ = at;
  std::lock_guard lock(statsLock_);
  captureStats_.microphoneExpectedSince = at;
}

void AudioRecorder::rebaselineAfterResume() {
  if (!controlSessionID_) return;
  std::optional<TimePoint> resumed;
  {
    std::lock_guard lock(lifecycleLock_);
    resumed = resumedAt_;
  }
  if (!resumed) return;
  if (deliveryExpectedSince_ && *resumed <= *deliveryExpectedSince_) return;
  resetDeliveryBaseline(*resumed);
  microphoneConfirmation_.reset();
  fileConfirmation_.reset();
  if (systemAudioSupervisor_.phase) {
    if (systemAudioSupervisor_.isStarting()) {
      systemAudioSupervisor_.phase = platform::SystemAudioSupervisor::Starting{*resumed};
    } else if (systemAudioSupervisor_.isRunning()) {
      systemAudioSupervisor_.phase = platform::SystemAudioSupervisor::Running{*resumed};
      systemAudioSupervisor_.healthySince.reset();
    }
  }
  writeRecordingHealth("recording");
}

// --- configuration changes -----------------------------------------------------------------------

void AudioRecorder::onBackendEvent(platform::CaptureBackendEvent event) {
  switch (event) {
    case platform::CaptureBackendEvent::devicesChanged:
    case platform::CaptureBackendEvent::defaultInputChanged:
      onControl([this] { scheduleConfigurationChange(0); });
      break;
    case platform::CaptureBackendEvent::defaultOutputChanged:
      // The default output's monitor now carries other audio: system audio follows it.
      onControl([this] {
        if (controlSessionID_ && systemAudioEnabledForSession_) {
          restartSystemAudioCapture("the default audio output changed", now());
        }
      });
      break;
    case platform::CaptureBackendEvent::serverLost:
      onControl([this] { scheduleConfigurationChange(0); });
      break;
  }
}

void AudioRecorder::scheduleConfigurationChange(std::uint64_t generation) {
  if (!controlSessionID_) return;
  // News from an engine that was already replaced is ignored; device and server news carry none.
  if (generation != 0 && (!engine_.stream || engine_.generation != generation)) return;
  const TimePoint at = now();
  ++totalMicrophoneConfigurationChanges_;
  const bool churning = microphoneChurn_.record(at);
  recorderLog().error("Audio configuration change (" + std::to_string(microphoneChurn_.changes.size()) +
              " in the last " + std::to_string(static_cast<int>(microphoneChurn_.window)) + " s" +
              (churning ? ", churning" : "") + ")");
  pendingConfigurationChange_.cancel();
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  pendingConfigurationChange_ = scheduler_->schedule(
      controlQueue_, std::chrono::milliseconds(static_cast<long long>(configurationChangeDebounce * 1000)),
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->pendingConfigurationChange_ = {};
        self->applyConfigurationChange("audio-configuration-changed");
      });
}

void AudioRecorder::applyConfigurationChange(const std::string& reason) {
  if (!controlSessionID_) return;
  {
    std::lock_guard lock(lifecycleLock_);
    if (capturePaused_) return;
  }
  const TimePoint at = now();
  const auto snapshot = devices_->selectionSnapshot();
  const auto previousUID = captureMicrophoneUID_;
  const std::string previousName = captureMicrophoneName_;
  if (microphoneOverrideUID_ && !AudioInputDevice::device(microphoneOverrideUID_, snapshot.devices)) {
    microphoneOverrideUID_.reset();
  }
  try {
    if (!microphoneOverrideUID_ && AudioInputDevice::isMissing(snapshot.selectedUID, snapshot.devices) &&
        previousUID == snapshot.selectedUID) {
      startAudioEngine("selected-device-disconnected", true);
      postWarning(previousName + std::string(RecorderWarning::microphoneDisconnectedMarker) +
                      captureMicrophoneName_ + ".",
                  true);
      return;
    }
    if (isMicrophoneUnstable(at) && canSwitchToBuiltInMicrophone(snapshot.devices)) {
      const std::string detail = "kept changing its audio configuration (" +
                                 std::to_string(microphoneChurn_.changes.size()) + " times in " +
                                 std::to_string(static_cast<int>(microphoneChurn_.window)) +
                                 " s) and delivered little audio";
      switchToBuiltInMicrophone("unstable-microphone", detail);
      return;
    }
    // A stream keeps the format it was opened with; while it runs on a device that is still
    // there, the change did not touch the capture.
    if (engine_.isRunning() && AudioInputDevice::device(captureMicrophoneUID_, snapshot.devices)) {
      recorderLog().info("Configuration change left the engine running on the same format; not restarting");
      return;
    }
    startAudioEngine(reason, false);
    if (previousUID != captureMicrophoneUID_) {
      postWarning(std::string(RecorderWarning::microphoneChangedPrefix) + previousName + " to " +
                      captureMicrophoneName_ + ".",
                  true);
    }
  } catch (const Error& error) {
    recorderLog().error("Failed to recover from configuration change: " + error.description());
    handleRepairFailure(error, "audio-configuration-changed", true);
  }
}

bool AudioRecorder::isMicrophoneUnstable(TimePoint at) {
  if (!microphoneChurn_.isUnstable(at)) return false;
  const TimePoint expected = deliveryExpectedSince_.value_or(at);
  const TimePoint start = std::max(expected, addingSeconds(at, -microphoneChurn_.window));
  double delivered = 0;
  {
    std::lock_guard lock(statsLock_);
    delivered = captureStats_.deliveryLedger.deliveredSeconds(start, at);
  }
  return platform::MicrophoneStabilityPolicy{}.isUnstable(delivered, secondsBetween(at, start));
}

void AudioRecorder::switchToBuiltInMicrophone(const std::string& reason, const std::string& detail) {
  const auto snapshot = devices_->selectionSnapshot();
  const auto builtIn = AudioInputDevice::builtInDevice(snapshot.devices);
  if (!builtIn) throw platform::RecorderError::makeNoInputDevice();
  const std::string fromName = captureMicrophoneName_;
  const auto fromUID = captureMicrophoneUID_;
  const auto previousOverride = microphoneOverrideUID_;
  microphoneOverrideUID_ = builtIn->id;
  try {
    startAudioEngine("fallback-" + reason, true);
  } catch (const Error&) {
    microphoneOverrideUID_ = previousOverride;
    throw;
  }
  const TimePoint at = now();
  microphoneFallback_ = MicrophoneFallback{at, fromName, fromUID, previousOverride, builtIn->name, reason};
  fallbackVerification_ = FallbackVerification{at, addingSeconds(at, fallbackVerificationAfter)};
  microphoneChurn_.reset();
  recorderLog().error("Switched microphone to " + builtIn->name + ": " + fromName + " " + detail);
  std::string message = std::string(RecorderWarning::microphoneSwitchedPrefix) + builtIn->name + ": " +
                        fromName + " " + detail + ".";
  if (isSystemAudioFlowing(now())) message += " Other participants are still being recorded.";
  raiseAlarm(RecordingAlarmCode::microphoneFallback, RecordingAlarmSeverity::warning, message);
  postWarning(message, true);
}

void AudioRecorder::verifyMicrophoneFallback(TimePoint at) {
  if (!fallbackVerification_ || at < fallbackVerification_->checkAt) return;
  const FallbackVerification verification = *fallbackVerification_;
  fallbackVerification_.reset();
  if (!microphoneFallback_) return;
  std::optional<TimePoint> lastNonZero;
  std::optional<TimePoint> lastArrival;
  {
    std::lock_guard lock(statsLock_);
    lastNonZero = captureStats_.zeroDetector.lastNonZeroAt;
    lastArrival = captureStats_.lastMicrophoneArrivalAt;
  }
  const MicrophoneFallback fallback = *microphoneFallback_;
  if (lastNonZero && *lastNonZero > verification.since) {
    recorderLog().info(fallback.toName + " is delivering audio after the switch");
    return;
  }
  const std::string outcome =
      lastArrival && *lastArrival > verification.since ? "sent only silence" : "sent no audio";
  builtInFallbackRejected_ = true;
  microphoneFallback_.reset();
  microphoneOverrideUID_ = fallback.previousOverrideUID;
  clearAlarm(RecordingAlarmCode::microphoneFallback,
             fallback.toName + " " + outcome + "; switched back to " + fallback.fromName + ".");
  const std::string message = std::string(microphoneStallWarningPrefix) + ": " + fallback.toName + " " +
                              outcome + " after the switch, so Murmelvane switched back to " +
                              fallback.fromName + ". Trying to recover…";
  raiseAlarm(RecordingAlarmCode::microphoneStalled, RecordingAlarmSeverity::critical, message);
  microphoneStallWarningReported_ = true;
  postWarning(message, true);
  try {
    startAudioEngine("fallback-reverted", true);
  } catch (const Error& error) {
    handleRepairFailure(error, "fallback-reverted", true);
  }
}

void AudioRecorder::selectMicrophone(const std::string& uid) {
  if (!platform::MainThread::isCurrent()) {
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    platform::MainThread::post([weak, uid] {
      if (auto self = weak.lock()) self->selectMicrophone(uid);
    });
    return;
  }
  devices_->refreshDevices();
  const std::string previous = devices_->selectionID();
  devices_->select(uid);
  if (published_.isRecording) {
    const bool changed = previous != uid;
    onControl([this, previous, changed] { applyManualMicrophoneSelection(previous, changed); });
    return;
  }
  // The chosen device is resolved against a fresh listing, which asks the sound server: on the
  // control queue, the transition then recorded on the main thread as before.
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  onControl([weak, devices = devices_] {
    auto device = devices->selectionSnapshot().resolvedDevice();
    platform::MainThread::post([weak, device = std::move(device)] {
      if (auto self = weak.lock()) self->recordMicrophoneTransition(device, "selection-updated");
    });
  });
}

void AudioRecorder::applyManualMicrophoneSelection(const std::string& previousSelectionID, bool changed) {
  if (!controlSessionID_) return;
  if (!changed && !microphoneOverrideUID_) return;
  const auto savedOverride = microphoneOverrideUID_;
  microphoneOverrideUID_.reset();
  try {
    startAudioEngine("user-selected", true);
    microphoneChurn_.reset();
    microphoneFallback_.reset();
    builtInFallbackRejected_ = false;
    fallbackVerification_.reset();
    clearAlarm(RecordingAlarmCode::microphoneFallback,
               "Recording with " + captureMicrophoneName_ + ", chosen by hand.");
    onMain([this] {
      published_.currentWarning.reset();
      notifyPublished();
    });
    writeRecordingHealth("microphone-changed");
  } catch (const Error& error) {
    const std::string message =
        std::string(RecorderWarning::microphoneSwitchFailedPrefix) + error.description();
    devices_->select(previousSelectionID);
    microphoneOverrideUID_ = savedOverride;
    try {
      startAudioEngine("selection-rollback", true);
      postWarning(message, true);
    } catch (const Error& rollbackError) {
      handleRepairFailure(rollbackError, "selection-rollback", true);
    }
  }
}

void AudioRecorder::setMicrophoneMuted(bool muted) {
  {
    std::lock_guard lock(microphoneStateLock_);
    if (microphoneMutedState_ == muted) return;
    microphoneMutedState_ = muted;
    microphoneTransitions_.push_back(MicrophoneTransition{now(), microphoneUIDMirror_, microphoneNameMirror_,
                                                          muted ? "microphone-muted" : "microphone-unmuted",
                                                          muted});
  }
  auto publish = [this, muted] {
    published_.isMicrophoneMuted = muted;
    if (muted) meterStore_.clearMicrophoneLevel();
    notifyPublished();
  };
  if (platform::MainThread::isCurrent()) {
    publish();
  } else {
    onMain(publish);
  }
  writeRecordingHealth(muted ? "microphone-muted" : "microphone-unmuted");
}

// --- capture repair ------------------------------------------------------------------------------

void AudioRecorder::scheduleCaptureRepair(const std::string& reason, TimePoint at) {
  if (!controlSessionID_) return;
  {
    std::lock_guard lock(lifecycleLock_);
    if (capturePaused_) return;
  }
  if (scheduledCaptureRepair_) return;
  if (lastCaptureRepairAttemptAt_) {
    const TimePoint due =
        addingSeconds(*lastCaptureRepairAttemptAt_,
                      platform::CaptureRepairPlanner::backoff().delay(captureRepairAttempts_));
    if (at < due) {
      planCaptureRepair(due, reason);
      return;
    }
  }
  performCaptureRepair(reason);
}

void AudioRecorder::planCaptureRepair(TimePoint at, const std::string& reason) {
  scheduledCaptureRepair_.cancel();
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  scheduledCaptureRepair_ = scheduler_->schedule(controlQueue_, millisecondsUntil(at, now()), [weak, reason] {
    auto self = weak.lock();
    if (!self) return;
    self->scheduledCaptureRepair_ = {};
    if (!self->engine_.stream || !self->isMicrophoneDelivering(self->now()))
      self->performCaptureRepair(reason);
  });
}

bool AudioRecorder::isMicrophoneDelivering(TimePoint at) {
  platform::MicrophoneZeroDetector detector;
  std::optional<TimePoint> lastWritten;
  {
    std::lock_guard lock(statsLock_);
    detector = captureStats_.zeroDetector;
    lastWritten = captureStats_.lastMicrophoneWrittenAt;
  }
  if (detector.isDeliveringOnlyZeros(at)) return false;
  const TimePoint expected = deliveryExpectedSince_.value_or(TimePoint::min());
  return lastWritten && *lastWritten > expected && secondsBetween(at, *lastWritten) < 2;
}

void AudioRecorder::performCaptureRepair(const std::string& reason) {
  if (!controlSessionID_) return;
  {
    std::lock_guard lock(lifecycleLock_);
    if (capturePaused_) return;
  }
  const TimePoint at = now();
  const auto snapshot = devices_->selectionSnapshot();
  const int previousAttempts = captureRepairAttempts_;
  const auto current = AudioInputDevice::device(captureMicrophoneUID_, snapshot.devices);
  const bool usingBuiltIn = current && current->isBuiltIn;
  const bool builtInAvailable = AudioInputDevice::builtInDevice(snapshot.devices).has_value();
  const bool fallbackBlocked = microphoneFallback_.has_value() || builtInFallbackRejected_;
  const bool unstable = isMicrophoneUnstable(at);
  ++captureRepairAttempts_;
  ++captureRepairsSinceRecovery_;
  const auto action = platform::CaptureRepairPlanner::action(previousAttempts, fallbackBlocked, usingBuiltIn,
                                                             builtInAvailable, unstable);
  lastCaptureRepairAttemptAt_ = at;
  lastCaptureRepairReason_ = reason;
  recorderLog().error(reason + "; repair #" + std::to_string(captureRepairAttempts_) + ": " +
              std::string(platform::captureRepairActionName(action)));
  writeRecordingHealth("audio-engine-restarting");
  bool switched = false;
  if (action == platform::CaptureRepairAction::switchToBuiltInMicrophone) {
    try {
      switchToBuiltInMicrophone("microphone-stalled", "stopped sending audio");
      switched = true;
    } catch (const Error& error) {
      recorderLog().error("Switching to the built-in microphone failed: " + error.description());
    }
  }
  if (!switched) {
    try {
      startAudioEngine("capture-repair", true);
    } catch (const Error& error) {
      handleRepairFailure(error, reason, false);
      return;
    }
  }
  reportMicrophoneLossIfNeeded();
  writeRecordingHealth("recording");
}

void AudioRecorder::handleRepairFailure(const Error& error, const std::string& context,
                                        bool countsAsAttempt) {
  recorderLog().error("Microphone restart failed (" + context + "): " + error.description());
  if (countsAsAttempt) {
    ++captureRepairAttempts_;
    ++captureRepairsSinceRecovery_;
    lastCaptureRepairAttemptAt_ = now();
    lastCaptureRepairReason_ = context;
  }
  if (canSwitchToBuiltInMicrophone(devices_->selectionSnapshot().devices)) {
    try {
      switchToBuiltInMicrophone("microphone-restart-failed",
                                "could not be restarted (" + error.description() + ")");
      return;
    } catch (const Error& fallbackError) {
      recorderLog().error("Built-in microphone fallback failed: " + fallbackError.description());
    }
  }
  std::string text = std::string(microphoneStallWarningPrefix) + " (" + captureMicrophoneName_ +
                     " could not be restarted: " + error.description() + ").";
  if (isSystemAudioFlowing(now())) text += " Other participants are still being recorded.";
  text += " Retrying…";
  raiseAlarm(RecordingAlarmCode::microphoneStalled, RecordingAlarmSeverity::critical, text);
  if (!microphoneStallWarningReported_) {
    microphoneStallWarningReported_ = true;
    postWarning(text, true);
  }
  reportMicrophoneLossIfNeeded();
  const double delay = platform::CaptureRepairPlanner::backoff().delay(std::max(captureRepairAttempts_, 1));
  planCaptureRepair(addingSeconds(now(), delay), "retrying after: " + error.description());
}

void AudioRecorder::reportMicrophoneLossIfNeeded() {
  if (captureRepairsSinceRecovery_ < microphoneUnrecoverableAfterAttempts || microphoneLossReported_) return;
  microphoneLossReported_ = true;
  std::string text = std::string(microphoneLossWarningPrefix) + " after " +
                     std::to_string(captureRepairsSinceRecovery_) + " attempts.";
  text += isSystemAudioFlowing(now()) ? " Recording continues with the other participants only."
                                      : " Nothing else is being recorded either.";
  text += " Murmelvane keeps trying.";
  raiseAlarm(RecordingAlarmCode::microphoneUnrecoverable, RecordingAlarmSeverity::critical, text);
  postWarning(text, true);
  writeRecordingHealth("microphone-lost", std::nullopt, text);
}

bool AudioRecorder::canSwitchToBuiltInMicrophone(const std::vector<AudioInputDevice>& devices) const {
  if (microphoneFallback_ || builtInFallbackRejected_) return false;
  const auto builtIn = AudioInputDevice::builtInDevice(devices);
  if (!builtIn) return false;
  return !captureMicrophoneUID_ || builtIn->id != *captureMicrophoneUID_;
}

}  // namespace murmelvane::app
