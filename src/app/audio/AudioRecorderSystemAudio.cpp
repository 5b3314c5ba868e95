// System audio in the recorder: starting the stream on the default output's monitor, telling the
// current stream from stale ones, supervision with restarts and back-off, dropped audio, and the
// intake of each system-audio buffer into the mixer.
#include <cmath>
#include <cstdio>

#include "app/audio/AudioRecorder.h"
#include "app/audio/AudioRecorderLog.h"
#include "app/audio/SystemAudioCapture.h"
#include "platform/Log.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::app {

using platform::secondsBetween;

namespace {

// The stand-in for the capture permission: on Linux the sound server either gives us the default
// output's monitor or it does not.
constexpr const char* permissionDeniedText = "The sound server gives no access to the audio output";

}  // namespace

void AudioRecorder::startSystemAudioCapture(const std::string& sessionID, bool requestPermission) {
  recorderLog().info("Starting system audio capture...");
  systemAudioStartTask_.requestStop();
  const std::string captureID = newIdentifier();
  auto capture = std::make_shared<SystemAudioCapture>(backend_, static_cast<std::uint32_t>(sampleRate), 1);
  if (systemAudioCapture_) systemAudioCapture_->stop();
  systemAudioCapture_ = capture;
  {
    std::lock_guard lock(systemAudioLock_);
    currentSystemAudioCaptureID_ = captureID;
    systemAudioCounters_.started = false;
    systemAudioConverter_.reset();
  }
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  capture->setOnAudioData([weak, sessionID, captureID](platform::PcmBuffer buffer) {
    auto self = weak.lock();
    if (!self) return;
    // One hop from the server's thread: the buffer is converted, queued and mixed on the
    // audio-processing queue, where the microphone's buffers are too.
    self->audioProcessingQueue_.async([weak, sessionID, captureID, buffer = std::move(buffer), at = self->now()] {
      auto recorder = weak.lock();
      if (!recorder) return;
      if (recorder->handleSystemAudioBuffer(buffer, sessionID, captureID, at)) recorder->runMixPass(false);
    });
  });
  capture->setOnError([weak, captureID](const std::string& reason) {
    auto self = weak.lock();
    if (!self) return;
    self->onControl([self, reason, captureID] { self->handleSystemAudioStreamStopped(reason, captureID); });
  });
  const bool everStarted = systemAudioEverStarted_;
  auto backend = backend_;
  // The start waits for the sound server; it runs off the control queue and reports back there.
  systemAudioStartTask_ =
      tasks_.run([weak, capture, captureID, requestPermission, everStarted, backend](std::stop_token stop) {
        auto report = [weak, captureID](std::optional<std::string> error, bool permissionDenied) {
          auto self = weak.lock();
          if (!self) return;
          self->onControl([self, captureID, error, permissionDenied] {
            self->handleSystemAudioStartResult(captureID, error, permissionDenied);
          });
        };
        const bool granted = SystemAudioCapture::requestPermission(*backend);
        if (!granted && (requestPermission || !everStarted)) {
          if (requestPermission) {
            if (auto self = weak.lock()) {
              self->onMain([self] {
                if (self->onSystemAudioPermission) self->onSystemAudioPermission(false);
              });
            }
          }
          report(permissionDeniedText, true);
          return;
        }
        try {
          capture->start();
        } catch (const Error& error) {
          report(error.description(), false);
          return;
        }
        if (stop.stop_requested()) {
          capture->stop();
          return;
        }
        report(std::nullopt, false);
      });
}

void AudioRecorder::handleSystemAudioStartResult(const std::string& captureID,
                                                 const std::optional<std::string>& error,
                                                 bool permissionDenied) {
  bool current = false;
  {
    std::lock_guard lock(systemAudioLock_);
    current = currentSystemAudioCaptureID_ && *currentSystemAudioCaptureID_ == captureID;
  }
  if (!controlSessionID_ || !current) return;
  const TimePoint at = now();
  if (error) {
    recorderLog().error("System audio did not start: " + *error);
    systemAudioSupervisor_.phase = platform::SystemAudioSupervisor::Failed{at, "failed to start: " + *error};
    if (permissionDenied) {
      onMain([this] {
        if (onSystemAudioPermission) onSystemAudioPermission(false);
      });
    }
    std::optional<TimePoint> consumed;
    {
      std::lock_guard lock(statsLock_);
      consumed = captureStats_.lastSystemAudioConsumedAt;
    }
    superviseSystemAudio(consumed, at);
    return;
  }
  {
    std::lock_guard lock(systemAudioLock_);
    systemAudioCounters_.started = true;
    systemAudioMix_.setExpected(platform::CaptureMixer::Source::system, true, at);
  }
  systemAudioEverStarted_ = true;
  systemAudioSupervisor_.phase = platform::SystemAudioSupervisor::Running{at};
  recorderLog().info("System audio capture started");
  onMain([this] {
    if (onSystemAudioPermission) onSystemAudioPermission(true);
  });
  writeRecordingHealth("recording");
}

void AudioRecorder::handleSystemAudioStreamStopped(const std::string& reason, const std::string& captureID) {
  bool current = false;
  {
    std::lock_guard lock(systemAudioLock_);
    current = currentSystemAudioCaptureID_ && *currentSystemAudioCaptureID_ == captureID;
    // A stream that died is no longer reported as active, whatever happens next.
    if (current) {
      systemAudioCounters_.started = false;
      systemAudioMix_.setExpected(platform::CaptureMixer::Source::system, false, now());
    }
  }
  if (!controlSessionID_ || !current) return;
  recorderLog().error("System audio capture stopped: " + reason);
  systemAudioSupervisor_.phase = platform::SystemAudioSupervisor::Failed{now(), "stopped: " + reason};
  std::optional<TimePoint> consumed;
  {
    std::lock_guard lock(statsLock_);
    consumed = captureStats_.lastSystemAudioConsumedAt;
  }
  superviseSystemAudio(consumed, now());
}

void AudioRecorder::superviseSystemAudio(std::optional<TimePoint> lastConsumedAt, TimePoint at) {
  if (!systemAudioEnabledForSession_ || !controlSessionID_) return;
  const auto decision = systemAudioSupervisor_.evaluate(at, lastConsumedAt);
  if (decision.stallReason) {
    const std::string text = std::string(systemAudioStallWarningPrefix) + " (" + *decision.stallReason +
                             "). The other participants are not being captured. Retrying…";
    systemAudioWarning_ = text;
    raiseAlarm(RecordingAlarmCode::systemAudioStalled, RecordingAlarmSeverity::critical, text);
    if (!systemAudioStallWarningReported_) {
      systemAudioStallWarningReported_ = true;
      postWarning(text, true);
    }
  }
  if (decision.restartReason) restartSystemAudioCapture(*decision.restartReason, at);
  if (decision.recovered) {
    systemAudioWarning_.reset();
    clearAlarm(RecordingAlarmCode::systemAudioStalled, "System audio is being recorded again.");
    if (systemAudioStallWarningReported_) {
      systemAudioStallWarningReported_ = false;
      postRecovery("System audio (the other participants) is being recorded again.", std::nullopt);
    }
  }
}

void AudioRecorder::restartSystemAudioCapture(const std::string& reason, TimePoint at) {
  if (!systemAudioEnabledForSession_ || !controlSessionID_) return;
  const std::string sessionID = *controlSessionID_;
  recorderLog().error("Restarting system audio capture: " + reason);
  lastSystemAudioRecoveryReason_ = reason;
  stopSystemAudioCapture();
  systemAudioSupervisor_.noteRestart(at);
  startSystemAudioCapture(sessionID, false);
  writeRecordingHealth("system-audio-restarting");
}

void AudioRecorder::stopSystemAudioCapture() {
  systemAudioStartTask_.requestStop();
  systemAudioStartTask_ = {};
  auto capture = std::move(systemAudioCapture_);
  systemAudioCapture_.reset();
  {
    std::lock_guard lock(systemAudioLock_);
    currentSystemAudioCaptureID_.reset();
    systemAudioCounters_.started = false;
    systemAudioConverter_.reset();
    systemAudioMix_.setExpected(platform::CaptureMixer::Source::system, false, now());
  }
  if (capture) {
    capture->stop();
    recorderLog().info("System audio capture stopped");
  }
}

bool AudioRecorder::isSystemAudioFlowing(TimePoint at) const {
  if (!systemAudioEnabledForSession_) return false;
  std::lock_guard lock(statsLock_);
  if (!captureStats_.lastSystemAudioConsumedAt) return false;
  return secondsBetween(at, *captureStats_.lastSystemAudioConsumedAt) < systemAudioFlowingWithin;
}

void AudioRecorder::checkSystemAudioDrops(const RecordingHealthSnapshot& snapshot, TimePoint at) {
  const std::int64_t total = snapshot.system.framesDropped;
  if (total > lastObservedSystemAudioDrops_) {
    const std::int64_t difference = total - lastObservedSystemAudioDrops_;
    lastObservedSystemAudioDrops_ = total;
    lastSystemAudioDropAt_ = at;
    char text[160];
    std::snprintf(text, sizeof text,
                  "%.1f s of the other participants' audio was dropped before reaching disk.",
                  static_cast<double>(difference) / sampleRate);
    raiseAlarm(RecordingAlarmCode::audioDropped, RecordingAlarmSeverity::critical, text);
    return;
  }
  const auto consumed = snapshot.stats.lastSystemAudioConsumedAt;
  if (activeAlarms_.contains(RecordingAlarmCode::audioDropped) && lastSystemAudioDropAt_ &&
      secondsBetween(at, *lastSystemAudioDropAt_) >= audioDropClearAfter && consumed &&
      *consumed > *lastSystemAudioDropAt_ && secondsBetween(at, *consumed) < 2) {
    clearAlarm(RecordingAlarmCode::audioDropped, "System audio is reaching disk without drops again.");
  }
}

void AudioRecorder::scheduleMixPass() {
  {
    std::lock_guard lock(systemAudioLock_);
    if (mixPassScheduled_) return;
    mixPassScheduled_ = true;
  }
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  audioProcessingQueue_.async([weak] {
    if (auto self = weak.lock()) self->runMixPass(false);
  });
}

bool AudioRecorder::handleSystemAudioBuffer(const platform::PcmBuffer& buffer, const std::string& sessionID,
                                            const std::string& captureID, TimePoint at) {
  if (!isActiveCaptureSession(sessionID)) return false;
  bool paused = false;
  {
    std::lock_guard lock(lifecycleLock_);
    paused = capturePaused_;
  }
  const auto levels = platform::AudioLevels::of(buffer);
  std::int64_t count = 0;
  std::uint64_t pending = 0;
  {
    std::lock_guard lock(systemAudioLock_);
    if (!currentSystemAudioCaptureID_ || *currentSystemAudioCaptureID_ != captureID ||
        !systemAudioTargetReady_) {
      return false;
    }
    count = ++sysBufferLogCount_;
    ++systemAudioCounters_.buffers;
    systemAudioCounters_.frames += static_cast<std::int64_t>(buffer.frameCount());
    systemAudioCounters_.lastBufferAt = at;
    systemAudioCounters_.lastPeak = levels.peak;
    systemAudioCounters_.lastRMS = levels.rms;
    if (levels.isAudible()) systemAudioCounters_.lastAudibleAt = at;
    if (paused) return false;
    if (!systemAudioConverter_ || !(systemAudioConverter_->inputFormat() == buffer.format())) {
      char line[128];
      std::snprintf(line, sizeof line, "Created sys audio converter: %fHz -> %fHz",
                    buffer.format().sampleRate, sampleRate);
      recorderLog().info(line);
      try {
        systemAudioConverter_ = std::make_unique<platform::Resampler>(buffer.format());
      } catch (const Error&) {
        systemAudioConverter_.reset();
      }
    }
    if (!systemAudioConverter_ || buffer.frameCount() == 0) {
      ++systemAudioCounters_.conversionErrors;
      return false;
    }
    systemConvertedScratch_.clear();
    try {
      systemAudioConverter_->convert(buffer, systemConvertedScratch_);
    } catch (const Error&) {
      ++systemAudioCounters_.conversionErrors;
      systemAudioConverter_.reset();
      return false;
    }
    systemAudioMix_.queue(platform::CaptureMixer::Source::system, systemConvertedScratch_, at);
    pending = systemAudioMix_.pending(platform::CaptureMixer::Source::system);
  }
  if (count < 6 || count % 200 == 0) {
    char line[160];
    std::snprintf(line, sizeof line, "sysAudioIn #%lld: frames=%zu, rate=%f, peak=%f",
                  static_cast<long long>(count), buffer.frameCount(), buffer.format().sampleRate,
                  static_cast<double>(levels.peak));
    // The engine's own trace: a person's terminal and log get it only at the debug level.
    recorderLog().debug(line);
  }
  return pending > 0;
}

}  // namespace murmelvane::app
