// The recorder's supervision: the 1 s health tick and its checks (main thread, engine, delivery,
// digital zeros, silence, disk), the alarms and warnings it raises, and `.recording-health.json`.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "app/audio/AudioRecorder.h"
#include "app/audio/AudioRecorderLog.h"
#include "app/audio/RecorderWarning.h"
#include "app/audio/SystemAudioCapture.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionPath.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Json;
using platform::secondsBetween;

namespace {

std::string wholeSeconds(double seconds) {
  return std::to_string(static_cast<long long>(std::isfinite(seconds) ? std::trunc(seconds) : 0));
}

double finiteOrZero(double value) {
  return std::isfinite(value) ? value : 0;
}

}  // namespace

std::string AudioRecorder::dateText(TimePoint moment) const {
  return platform::Dates::iso8601(stamp(moment));
}

// --- the timer -----------------------------------------------------------------------------------

void AudioRecorder::startHealthTimer() {
  healthTimer_.cancel();
  const std::uint64_t generation = ++healthTimerGeneration_;
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  // Each tick plans the next, so a closed capture's timer simply stops. The planned tick owns the
  // planner; the planner only knows itself weakly, else the two would keep each other forever.
  auto schedule = std::make_shared<std::function<void()>>();
  *schedule = [weak, generation, planner = std::weak_ptr(schedule)] {
    auto self = weak.lock();
    auto again = planner.lock();
    if (!self || !again || self->healthTimerGeneration_ != generation) return;
    self->healthTimer_ = self->scheduler_->schedule(
        self->controlQueue_, std::chrono::milliseconds(static_cast<long long>(healthTickInterval * 1000)),
        [weak, generation, again] {
          auto recorder = weak.lock();
          if (!recorder || recorder->healthTimerGeneration_ != generation) return;
          recorder->healthTick();
          (*again)();
        });
  };
  (*schedule)();
}

void AudioRecorder::healthTick() {
  if (!controlSessionID_ || !captureStartedAt_) return;
  if (!checkSessionFolder()) return;
  ++tickCount_;
  const TimePoint at = now();
  checkMainThreadHeartbeat(at);
  bool paused = false;
  {
    std::lock_guard lock(lifecycleLock_);
    paused = capturePaused_;
  }
  if (paused) {
    if (tickCount_ % healthFileEveryTicks == 0) writeRecordingHealth("paused");
    return;
  }
  rebaselineAfterResume();
  const bool fileTick = tickCount_ % healthFileEveryTicks == 0;
  const RecordingHealthSnapshot snapshot = makeHealthSnapshot(fileTick);
  ensureAudioEngineRunning();
  checkCaptureDelivery(snapshot, at, *captureStartedAt_);
  checkMicrophoneZeros(snapshot, at);
  verifyMicrophoneFallback(at);
  superviseSystemAudio(snapshot.stats.lastSystemAudioConsumedAt, at);
  checkSystemAudioDrops(snapshot, at);
  // A source that stalled lets the other through once time has passed without news from it.
  scheduleMixPass();
  checkAudibleAudio(snapshot, at, *captureStartedAt_);
  checkDiskSpace(snapshot, at);
  // The recording's header is its writer's syncs' to keep up to date.
  if (fileTick) writeRecordingHealth("recording", snapshot);
}

void AudioRecorder::checkMainThreadHeartbeat(TimePoint at) {
  std::optional<TimePoint> last;
  {
    std::lock_guard lock(heartbeatLock_);
    last = lastMainHeartbeatAt_;
  }
  const double silent = last ? secondsBetween(at, *last) : 0;
  if (silent >= appUnresponsiveAfter) {
    raiseAlarm(RecordingAlarmCode::appUnresponsive, RecordingAlarmSeverity::critical,
               "Murmelvane has not responded for " + wholeSeconds(silent) +
                   " s. Recording continues in the background.");
  } else if (activeAlarms_.contains(RecordingAlarmCode::appUnresponsive)) {
    clearAlarm(RecordingAlarmCode::appUnresponsive, "Murmelvane is responding again.");
  }
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  platform::MainThread::post([weak] {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->heartbeatLock_);
      self->lastMainHeartbeatAt_ = self->now();
    }
  });
}

void AudioRecorder::ensureAudioEngineRunning() {
  if (pendingConfigurationChange_ || scheduledCaptureRepair_) return;
  if (engine_.stream) {
    if (engine_.isRunning()) return;
    recorderLog().error("Audio engine is not running; restarting it");
    ++totalMicrophoneConfigurationChanges_;
    microphoneChurn_.record(now());
    applyConfigurationChange("engine-stopped");
    return;
  }
  scheduleCaptureRepair("The microphone engine is not running", now());
}

void AudioRecorder::checkCaptureDelivery(const RecordingHealthSnapshot& snapshot, TimePoint at,
                                         TimePoint captureStartedAt) {
  const TimePoint activeSince = captureActiveSince_.value_or(captureStartedAt);
  const TimePoint expectedSince = deliveryExpectedSince_.value_or(captureStartedAt);
  const platform::RecordingWriteHealth writeHealth;
  const auto fileStall =
      writeHealth.stallSeconds(snapshot.stats.lastSuccessfulWriteAt, activeSince, expectedSince, at);
  const auto microphoneStall =
      writeHealth.stallSeconds(snapshot.stats.lastMicrophoneWrittenAt, activeSince, expectedSince, at);
  // While the disk refuses the audio, nothing reaches the file whatever the sources do: the disk's
  // own alarm says so (checkDiskSpace), and no source is blamed for it.
  const bool diskFailing = snapshot.stats.firstWriteFailureAt.has_value();
  if (!diskFailing && fileStall) {
    const std::string text = std::string(writeStallWarningPrefix) +
                             ": nothing has reached the recording for " + wholeSeconds(*fileStall) +
                             " s. Trying to recover…";
    raiseAlarm(RecordingAlarmCode::fileWriteStalled, RecordingAlarmSeverity::critical, text);
    if (!writeStallWarningReported_) {
      writeStallWarningReported_ = true;
      postWarning(text, true);
    }
  } else if (!diskFailing && microphoneStall) {
    std::string text = std::string(microphoneStallWarningPrefix) + " (" + captureMicrophoneName_ + ", " +
                       wholeSeconds(*microphoneStall) + " s).";
    if (isSystemAudioFlowing(at)) text += " Other participants are still being recorded.";
    text += " Trying to recover…";
    raiseAlarm(RecordingAlarmCode::microphoneStalled, RecordingAlarmSeverity::critical, text);
    if (!microphoneStallWarningReported_) {
      microphoneStallWarningReported_ = true;
      postWarning(text, true);
    }
  }

  platform::RecordingWriteHealth::Counts counts;
  counts.totalFramesWritten = snapshot.stats.totalFramesWritten;
  counts.lastSuccessfulWriteAt = snapshot.stats.lastSuccessfulWriteAt;
  counts.microphoneBuffersWritten = snapshot.stats.microphoneBuffersWritten;
  counts.microphoneBuffersArrived = snapshot.stats.microphoneBuffersArrived;
  counts.lastMicrophoneWrittenAt = snapshot.stats.lastMicrophoneWrittenAt;
  const auto problem = writeHealth.repairProblem(counts, activeSince, expectedSince, at);
  if (problem && !snapshot.stats.firstWriteFailureAt) scheduleCaptureRepair(problem->description(), at);

  auto fresh = [&](const std::optional<TimePoint>& date) {
    return date && *date > expectedSince && secondsBetween(at, *date) < 2;
  };
  const bool microphoneFresh = !problem && fresh(snapshot.stats.lastMicrophoneWrittenAt) &&
                               fresh(snapshot.stats.lastSuccessfulWriteAt);
  const bool fileFresh = fresh(snapshot.stats.lastSuccessfulWriteAt);
  const bool fileConfirmed = fileConfirmation_.update(fileFresh, at);
  const bool microphoneConfirmed =
      microphoneConfirmation_.update(microphoneFresh && !snapshot.microphoneDeliversOnlyZeros, at);
  if (fileConfirmed && activeAlarms_.contains(RecordingAlarmCode::fileWriteStalled)) {
    clearAlarm(RecordingAlarmCode::fileWriteStalled, "Audio is reaching the recording again.");
  }
  if (microphoneConfirmed) noteCaptureRecovered();
  if (microphoneConfirmation_.freshSince &&
      secondsBetween(at, *microphoneConfirmation_.freshSince) >= repairCounterResetAfter &&
      captureRepairAttempts_ > 0) {
    captureRepairAttempts_ = 0;
    lastCaptureRepairAttemptAt_.reset();
  }
}

void AudioRecorder::noteCaptureRecovered() {
  captureRepairsSinceRecovery_ = 0;
  clearAlarm(RecordingAlarmCode::fileWriteStalled, "Audio is reaching the recording again.");
  clearAlarm(RecordingAlarmCode::microphoneStalled, captureMicrophoneName_ + " is sending audio again.");
  clearAlarm(RecordingAlarmCode::microphoneUnrecoverable,
             captureMicrophoneName_ + " is sending audio again.");
  if (!writeStallWarningReported_ && !microphoneStallWarningReported_ && !microphoneLossReported_) return;
  writeStallWarningReported_ = false;
  microphoneStallWarningReported_ = false;
  microphoneLossReported_ = false;
  std::string text = "Audio is being recorded again with " + captureMicrophoneName_ + ".";
  std::optional<std::string> replacement;
  if (microphoneFallback_) {
    text += " " + microphoneFallback_->fromName + " was replaced for the rest of this recording.";
    replacement = "Recording with " + microphoneFallback_->toName + " because " +
                  microphoneFallback_->fromName + " kept dropping out.";
  }
  postRecovery(text, replacement);
}

void AudioRecorder::checkMicrophoneZeros(const RecordingHealthSnapshot& snapshot, TimePoint at) {
  if (snapshot.microphoneDeliversOnlyZeros) {
    // A device muted by its own switch sends zeros on purpose.
    if (engineDeviceID_ && devices_->isInputMuted(*engineDeviceID_).value_or(false)) return;
    if (!activeAlarms_.contains(RecordingAlarmCode::microphoneZeros)) {
      const std::string text = std::string(microphoneZerosWarningPrefix) + " (" + captureMicrophoneName_ +
                               ", not muted). Trying to recover…";
      raiseAlarm(RecordingAlarmCode::microphoneZeros, RecordingAlarmSeverity::critical, text);
      postWarning(text, true);
    }
    scheduleCaptureRepair(captureMicrophoneName_ + " delivers only zeros", at);
    return;
  }
  const auto alarm = activeAlarms_.find(RecordingAlarmCode::microphoneZeros);
  const auto lastNonZero = snapshot.stats.zeroDetector.lastNonZeroAt;
  if (alarm != activeAlarms_.end() && lastNonZero && *lastNonZero > alarm->second.since &&
      secondsBetween(at, *lastNonZero) < 2) {
    clearAlarm(RecordingAlarmCode::microphoneZeros, captureMicrophoneName_ + " is sending audio again.");
  }
}

void AudioRecorder::checkAudibleAudio(const RecordingHealthSnapshot& snapshot, TimePoint at,
                                      TimePoint captureStartedAt) {
  const double silence = secondsBetween(at, snapshot.stats.lastAudibleAudioAt.value_or(captureStartedAt));
  if (silence >= noAudibleAudioWarningAfter && !snapshot.stats.silenceWarningReported) {
    {
      std::lock_guard lock(statsLock_);
      captureStats_.silenceWarningReported = true;
    }
    postWarning(std::string(noAudibleAudioWarningPrefix) + " for " + wholeSeconds(silence) +
                    " seconds. Murmelvane is still writing the file.",
                false);
  }
  if (systemAudioEnabledForSession_ && systemAudioSupervisor_.isRunning() &&
      !systemAudioSupervisor_.isStalled && silence >= noAudibleAudioWarningAfter &&
      secondsBetween(at, snapshot.system.lastAudibleAt.value_or(captureStartedAt)) >=
          noAudibleAudioWarningAfter) {
    const bool recent = lastSystemAudioSilenceRestartAt_ &&
                        secondsBetween(at, *lastSystemAudioSilenceRestartAt_) < noAudibleAudioWarningAfter;
    if (!recent) {
      lastSystemAudioSilenceRestartAt_ = at;
      restartSystemAudioCapture("No audible audio for " + wholeSeconds(silence) + " seconds", at);
      if (silence < audioEngineSilentRecoveryAfter) silenceEngineRecoveryAttempts_ = 0;
      return;
    }
  }
  if (silence < audioEngineSilentRecoveryAfter) {
    silenceEngineRecoveryAttempts_ = 0;
    return;
  }
  if (silenceEngineRecoveryAttempts_ >= maxAudioEngineRecoveryAttempts) return;
  if (lastSilenceEngineRecoveryAt_ &&
      secondsBetween(at, *lastSilenceEngineRecoveryAt_) < audioEngineRecoveryCooldown) {
    return;
  }
  ++silenceEngineRecoveryAttempts_;
  lastSilenceEngineRecoveryAt_ = at;
  try {
    startAudioEngine("No audible mixed audio for " + wholeSeconds(silence) + " seconds", true);
  } catch (const Error& error) {
    handleRepairFailure(error, "silence-recovery", true);
  }
}

void AudioRecorder::checkDiskSpace(const RecordingHealthSnapshot& snapshot, TimePoint at) {
  if (snapshot.availableDiskBytes) lastAvailableDiskBytes_ = snapshot.availableDiskBytes;
  if (!snapshot.stats.firstWriteFailureAt) {
    if (!lastAvailableDiskBytes_) return;
    const std::int64_t bytes = *lastAvailableDiskBytes_;
    const std::string formatted = platform::RecorderError::formatBytes(bytes);
    if (bytes >= lowDiskWarningBytes) {
      if (activeAlarms_.contains(RecordingAlarmCode::diskProblem) && snapshot.stats.lastSuccessfulWriteAt &&
          secondsBetween(at, *snapshot.stats.lastSuccessfulWriteAt) < 2) {
        clearAlarm(RecordingAlarmCode::diskProblem, "Disk space is fine and audio is being written.");
      }
    } else if (bytes >= criticalDiskSpaceBytes) {
      const std::string text = std::string(RecorderWarning::lowDiskPrefix) + formatted +
                               " available. Recording continues, but may fail if disk fills up.";
      raiseAlarm(RecordingAlarmCode::diskProblem, RecordingAlarmSeverity::warning, text);
      if (!lowDiskWarningReported_) {
        lowDiskWarningReported_ = true;
        postWarning(text, true);
      }
    } else {
      const std::string text = std::string(RecorderWarning::diskAlmostFullPrefix) + formatted +
                               " left. Free up space now; Murmelvane keeps recording while it can write.";
      raiseAlarm(RecordingAlarmCode::diskProblem, RecordingAlarmSeverity::critical, text);
      if (!criticalDiskWarningReported_) {
        criticalDiskWarningReported_ = true;
        postWarning(text, true);
      }
    }
    return;
  }
  const double failing = secondsBetween(at, *snapshot.stats.firstWriteFailureAt);
  const std::string error = snapshot.stats.lastWriteError.value_or("unknown error");
  // The seconds told are the audio the disk does not keep, as the stop counts it, and follow it
  // while it grows: the time since the first refusal starts at 0 while a second or more before it
  // was already lost with the failed sync.
  raiseAlarm(RecordingAlarmCode::diskProblem, RecordingAlarmSeverity::critical,
             platform::RecorderError::diskWriteFailureText(static_cast<double>(framesNotKept()) / sampleRate,
                                                           error),
             true);
  if (failing >= stopAfterPersistentWriteFailure) {
    raiseAlarm(RecordingAlarmCode::recordingStopped, RecordingAlarmSeverity::critical,
               "Nothing could be written to disk for " + wholeSeconds(failing) + " s (" + error +
                   "). The recording was stopped.");
    reportRecordingFailure(platform::RecorderError::makeWriteError(
        platform::WavWriterError(platform::WavWriterError::writeFailed, error)));
  }
}

bool AudioRecorder::checkSessionFolder() {
  if (folderUnavailable_) return false;
  if (!heldFolder_ || heldFolder_->isStillAt()) return true;
  // Its disk was pulled or unmounted: the files still open write on into a file system nobody sees,
  // and a write by path would make a second session folder where the mount point is left. The
  // recording stops here, keeping what reached the disk, and says so in the alarm.
  folderUnavailable_ = true;
  const auto error = platform::RecorderError::makeFolderGone(*heldFolder_);
  recorderLog().error(error.description());
  rememberStoppedFolder(heldFolder_->path(), wallNow(), StoppedRecordingFolders::Cause::wentAway);
  raiseAlarm(RecordingAlarmCode::recordingStopped, RecordingAlarmSeverity::critical, error.description());
  reportRecordingFailure(error);
  return false;
}

void AudioRecorder::rememberStoppedFolder(const fs::path& folder, TimePoint at,
                                          StoppedRecordingFolders::Cause cause) {
  try {
    StoppedRecordingFolders::remember(*preferences_, folder, at, cause);
  } catch (const std::exception& error) {
    recorderLog().error(std::string("Could not remember the folder the recording stopped for: ") + error.what());
  }
}

// --- alarms and warnings -------------------------------------------------------------------------

void AudioRecorder::raiseAlarm(RecordingAlarmCode code, RecordingAlarmSeverity severity,
                               const std::string& detail, bool updated) {
  if (!onControlQueue()) {
    onControl([this, code, severity, detail, updated] { raiseAlarm(code, severity, detail, updated); });
    return;
  }
  const auto existing = activeAlarms_.find(code);
  if (existing != activeAlarms_.end() && existing->second.severity == severity &&
      (!updated || existing->second.detail == detail))
    return;
  const TimePoint at = now();
  const TimePoint since = existing != activeAlarms_.end() ? existing->second.since : at;
  activeAlarms_[code] = ActiveAlarm{severity, detail, since};
  recorderLog().error("Alarm " + std::string(recordingAlarmCodeName(code)) + ": " + detail);
  std::function<void(const RecordingAlarmEvent&)> callback;
  {
    std::lock_guard lock(callbackLock_);
    callback = onAlarmEvent_;
  }
  if (callback) callback(RecordingAlarmEvent::raised(code, severity, detail, stamp(at)));
}

void AudioRecorder::clearAlarm(RecordingAlarmCode code, const std::string& detail) {
  if (!onControlQueue()) {
    onControl([this, code, detail] { clearAlarm(code, detail); });
    return;
  }
  if (activeAlarms_.erase(code) == 0) return;
  recorderLog().info("Alarm " + std::string(recordingAlarmCodeName(code)) + " cleared: " + detail);
  std::function<void(const RecordingAlarmEvent&)> callback;
  {
    std::lock_guard lock(callbackLock_);
    callback = onAlarmEvent_;
  }
  if (callback) callback(RecordingAlarmEvent::cleared(code, detail, wallNow()));
}

void AudioRecorder::postWarning(const std::string& text, bool notify) {
  writeRecordingHealth("warning", std::nullopt, text);
  onMain([this, text, notify] {
    published_.currentWarning = text;
    notifyPublished();
    if (notify && onRecordingWarning) onRecordingWarning(text);
  });
}

void AudioRecorder::postRecovery(const std::string& text, const std::optional<std::string>& replacement) {
  recorderLog().info(text);
  writeRecordingHealth("recovered");
  onMain([this, text, replacement] {
    if (published_.currentWarning) {
      for (const char* prefix :
           {writeStallWarningPrefix, microphoneStallWarningPrefix, microphoneLossWarningPrefix,
            microphoneZerosWarningPrefix, systemAudioStallWarningPrefix}) {
        if (published_.currentWarning->starts_with(prefix)) {
          published_.currentWarning = replacement;
          notifyPublished();
          break;
        }
      }
    }
    if (onRecordingRecovered) onRecordingRecovered(text);
  });
}

void AudioRecorder::withdrawWarning(const std::string& prefix) {
  onMain([this, prefix] {
    if (published_.currentWarning && published_.currentWarning->starts_with(prefix)) {
      published_.currentWarning.reset();
      notifyPublished();
    }
  });
}

void AudioRecorder::reportRecordingFailure(const platform::RecorderError& error) {
  {
    std::lock_guard lock(errorReportLock_);
    if (recordingHealthErrorReported_) return;
    recordingHealthErrorReported_ = true;
    recordingHealthFailure_ = error.description();
  }
  writeRecordingHealth("failed", std::nullopt, error.description());
  onMain([this, error] {
    if (onRecordingError) onRecordingError(error);
  });
}

// --- the health file -----------------------------------------------------------------------------

AudioRecorder::RecordingHealthSnapshot AudioRecorder::makeHealthSnapshot(bool includeDiskSpace) {
  const TimePoint at = now();
  RecordingHealthSnapshot snapshot;
  {
    std::lock_guard lock(systemAudioLock_);
    snapshot.system = systemAudioCounters_;
    const auto& mixed = systemAudioMix_.counters();
    snapshot.system.framesMixed = mixed.framesMixed;
    snapshot.system.framesDropped = mixed.framesDropped;
    snapshot.system.framesWrittenWithoutMicrophone = mixed.framesWrittenWithoutMicrophone;
    snapshot.systemPendingFrames =
        static_cast<std::int64_t>(systemAudioMix_.pending(platform::CaptureMixer::Source::system));
  }
  {
    std::lock_guard lock(statsLock_);
    snapshot.stats = captureStats_;
  }
  snapshot.microphoneDeliversOnlyZeros = snapshot.stats.zeroDetector.isDeliveringOnlyZeros(at);
  if (includeDiskSpace) {
    if (const auto folder = sessionFolderURL_ ? sessionFolderURL_ : sessionsFolder_)
      snapshot.availableDiskBytes = availableDiskBytes(*folder);
  }
  return snapshot;
}

Json AudioRecorder::microphoneHealthFields() {
  Json fields = Json::object();
  fields["name"] = captureMicrophoneName_;
  Json transitions = Json::array();
  {
    std::lock_guard lock(microphoneStateLock_);
    fields["muted"] = microphoneMutedState_;
    for (const auto& transition : microphoneTransitions_) {
      Json entry{{"timestamp", dateText(transition.timestamp)},
                 {"name", transition.name},
                 {"reason", transition.reason},
                 {"muted", transition.muted}};
      if (transition.uid) entry["uid"] = *transition.uid;
      transitions.push_back(std::move(entry));
    }
  }
  fields["selectionID"] = devices_->selectionMirror();
  fields["transitions"] = std::move(transitions);
  if (captureMicrophoneUID_) fields["uid"] = *captureMicrophoneUID_;
  return fields;
}

bool AudioRecorder::writeRecordingHealth(const std::string& status,
                                         std::optional<RecordingHealthSnapshot> snapshot,
                                         std::optional<std::string> error, std::optional<bool> isRecording) {
  if (!onControlQueue()) {
    onControl([this, status, snapshot, error, isRecording] {
      writeRecordingHealth(status, snapshot, error, isRecording);
    });
    return true;
  }
  if (!sessionFolderURL_) return true;
  const TimePoint at = now();
  if (!snapshot) snapshot = makeHealthSnapshot(true);
  Json microphone = microphoneHealthFields();
  if (status != "stopped" && status != "recording-started") checkpointChannelActivityIfDue(status, at);
  std::int64_t audioFileFrames = snapshot->stats.totalFramesWritten;
  {
    std::unique_lock lock(fileWriteLock_, std::try_to_lock);
    if (lock.owns_lock() && audioFile_)
      audioFileFrames = static_cast<std::int64_t>(audioFile_->file().frameCount());
  }
  std::optional<std::string> failure;
  {
    std::lock_guard lock(errorReportLock_);
    failure = recordingHealthFailure_;
  }
  std::optional<TimePoint> heartbeat;
  {
    std::lock_guard lock(heartbeatLock_);
    heartbeat = lastMainHeartbeatAt_;
  }
  bool paused = false;
  {
    std::lock_guard lock(lifecycleLock_);
    paused = capturePaused_;
  }
  struct stat wavInfo {};
  const bool sizeKnown = heldFolder_ && ::fstatat(heldFolder_->descriptor(), SessionFileNames::recordingWAV,
                                                  &wavInfo, AT_SYMLINK_NOFOLLOW) == 0;
  const auto& stats = snapshot->stats;
  const auto& system = snapshot->system;

  Json document = Json::object();
  platform::RecordingWriterIdentity::current().addTo(document,
                                                     platform::RecordingWriterIdentity::applicationWriter,
                                                     healthFileEveryTicks * healthTickInterval);
  document["status"] = status;
  document["updatedAt"] = dateText(at);
  document["isRecording"] = isRecording.value_or(controlSessionID_.has_value());
  document["isPaused"] = paused;
  document["totalInputBuffers"] = stats.microphoneBuffersArrived;
  document["microphoneBuffersWritten"] = stats.microphoneBuffersWritten;
  document["microphoneConversionErrors"] = stats.microphoneConversionErrors;
  document["microphoneEmptyConversions"] = stats.microphoneEmptyConversions;
  document["totalWrittenBuffers"] = stats.totalWrittenBuffers;
  document["totalFramesWritten"] = stats.totalFramesWritten;
  document["audioFileFrames"] = audioFileFrames;
  document["fileSizeBytes"] = sizeKnown ? static_cast<std::int64_t>(wavInfo.st_size) : 0;
  document["lastMixedAudioPeak"] = finiteOrZero(stats.lastMixedAudioPeak);
  document["lastMixedAudioRMS"] = finiteOrZero(stats.lastMixedAudioRMS);
  document["silenceWarningReported"] = stats.silenceWarningReported;
  document["audioEngineRecoveryAttempts"] = silenceEngineRecoveryAttempts_;
  document["captureRepairAttempts"] = captureRepairAttempts_;
  document["engineGeneration"] = engineGeneration_;
  document["engineRunning"] = engine_.isRunning();
  document["sampleRate"] = sampleRate;
  document["systemAudioEnabled"] = systemAudioEnabledForSession_;
  document["systemAudioAvailable"] = true;
  document["systemAudioStarted"] = system.started;
  document["totalSystemAudioBuffers"] = system.buffers;
  document["totalSystemAudioFrames"] = system.frames;
  document["totalSystemAudioFramesMixed"] = system.framesMixed;
  document["totalSystemAudioFramesDropped"] = system.framesDropped;
  document["totalSystemAudioFramesWrittenWithoutMicrophone"] = system.framesWrittenWithoutMicrophone;
  document["systemAudioConversionErrors"] = system.conversionErrors;
  document["systemAudioDroppedSampleBuffers"] =
      systemAudioCapture_ ? systemAudioCapture_->droppedSampleBufferCount() : 0;
  document["systemAudioPendingFrames"] = snapshot->systemPendingFrames;
  document["lastSystemAudioPeak"] = finiteOrZero(system.lastPeak);
  document["lastSystemAudioRMS"] = finiteOrZero(system.lastRMS);
  document["systemAudioStallWarningReported"] = systemAudioStallWarningReported_;
  document["systemAudioRecoveryAttempts"] = systemAudioSupervisor_.restartAttempts;
  document["systemAudioRecoveryInProgress"] = systemAudioSupervisor_.isStarting();
  document["microphoneConfigurationChanges"] = totalMicrophoneConfigurationChanges_;
  document["writeStallWarningReported"] = writeStallWarningReported_;
  document["microphoneStallWarningReported"] = microphoneStallWarningReported_;
  document["microphoneLossReported"] = microphoneLossReported_;
  document["microphoneDeliversOnlyZeros"] = snapshot->microphoneDeliversOnlyZeros;
  document["builtInFallbackRejected"] = builtInFallbackRejected_;
  document["writeFailures"] = stats.writeFailures;
  document["microphone"] = std::move(microphone);
  Json alarms = Json::object();
  for (const auto& [code, alarm] : activeAlarms_) {
    alarms[std::string(recordingAlarmCodeName(code))] =
        Json{{"severity", std::string(recordingAlarmSeverityName(alarm.severity))},
             {"detail", alarm.detail},
             {"since", dateText(alarm.since)}};
  }
  document["activeAlarms"] = std::move(alarms);

  if (const auto disk =
          snapshot->availableDiskBytes ? snapshot->availableDiskBytes : lastAvailableDiskBytes_) {
    document["availableDiskBytes"] = *disk;
  }
  if (heartbeat) document["mainThreadSilentSeconds"] = finiteOrZero(secondsBetween(at, *heartbeat));
  if (captureStartedAt_) {
    document["recordingStartTime"] = dateText(*captureStartedAt_);
    document["effectiveDurationSeconds"] = finiteOrZero(elapsedAt(at));
    // "updatedAt" keeps whole seconds for its readers; the cut's length is measured from here.
    document["effectiveDurationMeasuredAt"] = platform::Dates::iso8601(stamp(at), true);
  }
  if (captureActiveSince_) document["captureActiveSince"] = dateText(*captureActiveSince_);
  if (deliveryExpectedSince_) document["deliveryExpectedSince"] = dateText(*deliveryExpectedSince_);
  if (microphoneFallback_) {
    document["microphoneFallback"] = Json{{"timestamp", dateText(microphoneFallback_->timestamp)},
                                          {"from", microphoneFallback_->fromName},
                                          {"to", microphoneFallback_->toName},
                                          {"reason", microphoneFallback_->reason},
                                          {"verified", !fallbackVerification_.has_value()}};
  }
  if (closingSummary_ && isRecording.has_value() && !*isRecording) {
    document["captureOutcome"] = closingSummary_->logFields();
  }
  if (lastCaptureRepairAttemptAt_)
    document["lastCaptureRepairAttemptAt"] = dateText(*lastCaptureRepairAttemptAt_);
  if (const auto recovery =
          lastCaptureRepairAttemptAt_ ? lastCaptureRepairAttemptAt_ : lastSilenceEngineRecoveryAt_) {
    document["lastAudioEngineRecoveryAttemptAt"] = dateText(*recovery);
  }
  if (lastCaptureRepairReason_) document["lastAudioEngineRecoveryReason"] = *lastCaptureRepairReason_;
  if (stats.lastMicrophoneArrivalAt) document["lastInputBufferAt"] = dateText(*stats.lastMicrophoneArrivalAt);
  if (stats.lastMicrophoneWrittenAt)
    document["lastMicrophoneWrittenAt"] = dateText(*stats.lastMicrophoneWrittenAt);
  if (stats.lastSuccessfulWriteAt) document["lastSuccessfulWriteAt"] = dateText(*stats.lastSuccessfulWriteAt);
  if (stats.lastAudibleAudioAt) document["lastAudibleAudioAt"] = dateText(*stats.lastAudibleAudioAt);
  if (system.lastBufferAt) document["lastSystemAudioBufferAt"] = dateText(*system.lastBufferAt);
  if (stats.lastSystemAudioConsumedAt)
    document["lastSystemAudioConsumedAt"] = dateText(*stats.lastSystemAudioConsumedAt);
  if (system.lastAudibleAt) document["lastSystemAudioAudibleAt"] = dateText(*system.lastAudibleAt);
  if (systemAudioSupervisor_.lastRestartAt) {
    document["lastSystemAudioRecoveryAttemptAt"] = dateText(*systemAudioSupervisor_.lastRestartAt);
  }
  if (lastSystemAudioRecoveryReason_)
    document["lastSystemAudioRecoveryReason"] = *lastSystemAudioRecoveryReason_;
  if (systemAudioWarning_) document["systemAudioWarning"] = *systemAudioWarning_;
  if (stats.lastWriteError) document["lastWriteError"] = *stats.lastWriteError;
  if (stats.lastMicrophoneConversionError)
    document["lastMicrophoneConversionError"] = *stats.lastMicrophoneConversionError;
  if (failure) document["recordingHealthFailure"] = *failure;
  if (error) document["error"] = *error;

  if (folderUnavailable_) document["folderUnavailable"] = true;
  if (folderUnavailable_ && heldFolder_ && heldFolder_->wasMoved()) document["folderMoved"] = true;

  const std::string text = platform::JsonFile::pretty(document) + "\n";
  try {
    // Into the folder the recording made, never whatever its path names by now. The final state
    // tells the next launch that the recording ended (and why) rather than broke off: on a full
    // disk, the space set aside at the start is given back for it.
    if (!heldFolder_) return true;
    if (document["isRecording"].get<bool>()) {
      heldFolder_->write(SessionFileNames::recordingHealth, text);
    } else {
      heldFolder_->writeWithReserve(SessionFileNames::recordingHealth, text,
                                    SessionFileNames::recordingReserve);
    }
  } catch (const Error& writeError) {
    recorderLog().error("Failed to write .recording-health.json: " + writeError.description());
    return false;
  }
  return true;
}

std::int64_t AudioRecorder::framesNotKept() {
  std::int64_t notDurable = 0;
  {
    std::lock_guard lock(fileWriteLock_);
    if (audioFile_) {
      notDurable = static_cast<std::int64_t>(audioFile_->file().frameCount()) -
                   static_cast<std::int64_t>(audioFile_->file().durableFrameCount());
    }
  }
  std::lock_guard lock(statsLock_);
  return captureStats_.framesNotWritten + std::max<std::int64_t>(0, notDurable);
}

RecordingCaptureSummary AudioRecorder::makeCaptureSummary(double recordedSeconds) {
  // What a failure of the machine or the disk would leave, not what the page cache holds.
  std::int64_t frames = 0;
  {
    std::lock_guard lock(fileWriteLock_);
    if (audioFile_) frames = static_cast<std::int64_t>(audioFile_->file().durableFrameCount());
  }
  const std::int64_t notWritten = framesNotKept();
  std::int64_t microphoneBuffers = 0;
  {
    std::lock_guard lock(statsLock_);
    microphoneBuffers = captureStats_.microphoneBuffersWritten;
  }
  std::int64_t withoutMicrophone = 0;
  {
    std::lock_guard lock(systemAudioLock_);
    withoutMicrophone = systemAudioMix_.counters().framesWrittenWithoutMicrophone;
  }
  RecordingCaptureSummary summary;
  summary.recordedSeconds = recordedSeconds;
  summary.audioSeconds = static_cast<double>(frames) / sampleRate;
  summary.notWrittenSeconds = static_cast<double>(notWritten) / sampleRate;
  summary.microphoneName = captureMicrophoneName_;
  summary.microphoneBuffers = microphoneBuffers;
  summary.secondsWrittenWithoutMicrophone = static_cast<double>(withoutMicrophone) / sampleRate;
  summary.microphoneConfigurationChanges = totalMicrophoneConfigurationChanges_;
  if (microphoneFallback_)
    summary.microphoneFallback = microphoneFallback_->fromName + " → " + microphoneFallback_->toName;
  return summary;
}

}  // namespace murmelvane::app
