// The recorder's write path on the audio-processing queue: microphone conversion into the
// recording format, muting, mixing with system audio, the drain of system audio without a
// microphone, recording.wav and the two-channel sidecar, the level meters, the live float stream,
// and the channel activity with its file.
#include <cmath>
#include <cstdio>

#include "app/audio/AudioRecorder.h"
#include "app/audio/AudioRecorderLog.h"
#include "core/session/SessionFileNames.h"
#include "platform/Log.h"
#include "platform/audio/ChannelActivityDocument.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::secondsBetween;

namespace {

// A rate as a decimal with at least one fraction digit ("0.0", "48000.0").
std::string decimal(double value) {
  char text[64];
  if (std::isfinite(value) && value == std::trunc(value)) {
    std::snprintf(text, sizeof text, "%.1f", value);
  } else {
    std::snprintf(text, sizeof text, "%g", value);
  }
  return text;
}

bool logsOccurrence(std::int64_t count) {
  return count <= 5 || count % 100 == 0;
}

}  // namespace

void AudioRecorder::processMicrophoneBuffer(const platform::PcmBuffer& buffer, TimePoint capturedAt) {
  std::lock_guard lock(fileWriteLock_);
  if (!audioFile_) return;
  const auto& format = buffer.format();
  if (!(format.sampleRate > 0) || buffer.frameCount() == 0) {
    handleMicrophoneConversionFailure("invalid buffer format (rate=" + decimal(format.sampleRate) +
                                      ", frames=" + std::to_string(buffer.frameCount()) + ")");
    return;
  }
  if (!converter_ || !(converter_->inputFormat() == format)) {
    try {
      converter_ = std::make_unique<platform::Resampler>(format);
    } catch (const Error&) {
      converter_.reset();
      handleMicrophoneConversionFailure("no converter from " + format.description());
      return;
    }
  }
  const double ratio = sampleRate / format.sampleRate;
  const double capacity = std::ceil(ratio * static_cast<double>(buffer.frameCount()));
  if (!std::isfinite(ratio) || ratio <= 0) {
    handleMicrophoneConversionFailure("non-finite sample rate ratio (" + decimal(ratio) + ")");
    return;
  }
  if (!std::isfinite(capacity) || capacity >= 4294967263.0) {
    handleMicrophoneConversionFailure("invalid conversion capacity (" + decimal(capacity) + ")");
    return;
  }
  convertedScratch_.clear();
  try {
    converter_->convert(buffer, convertedScratch_);
  } catch (const Error& error) {
    converter_.reset();
    handleMicrophoneConversionFailure(error.description());
    return;
  }
  if (convertedScratch_.empty()) {
    std::lock_guard stats(statsLock_);
    ++captureStats_.microphoneEmptyConversions;
    return;
  }
  processMicrophoneSamples(convertedScratch_, capturedAt);
}

void AudioRecorder::processMicrophoneSamples(std::vector<std::int16_t>& samples, TimePoint capturedAt) {
  bool muted = false;
  {
    std::lock_guard lock(microphoneStateLock_);
    muted = microphoneMutedState_;
  }
  // Muted audio still takes its place on the timeline, as silence.
  if (muted) std::fill(samples.begin(), samples.end(), 0);
  microphoneMeter_ = platform::MeterLevels::of(platform::AudioLevels::of(samples));
  {
    std::lock_guard lock(systemAudioLock_);
    systemAudioMix_.queue(platform::CaptureMixer::Source::microphone, samples, capturedAt);
  }
  runMixPassLocked(false);
}

void AudioRecorder::runMixPass(bool final) {
  std::lock_guard lock(fileWriteLock_);
  runMixPassLocked(final);
}

void AudioRecorder::runMixPassLocked(bool final) {
  {
    std::lock_guard lock(systemAudioLock_);
    mixPassScheduled_ = false;
  }
  if (!audioFile_) return;
  if (!final) {
    std::lock_guard lock(lifecycleLock_);
    if (capturePaused_) return;
  }
  // A changed level applies within half a second, without reading the preferences for every block.
  const auto steadyNow = std::chrono::steady_clock::now();
  if (steadyNow - mixLevelsReadAt_ >= std::chrono::milliseconds(500)) {
    mixLevels_ = platform::MixLevels::fromPreferences(*preferences_);
    mixLevelsReadAt_ = steadyNow;
  }
  const auto levels = mixLevels_;
  while (true) {
    {
      // A recording holds the audio of the time it ran (CaptureMixer::framesForTime): a source that
      // hands audio ahead of the clock waits, and at the end what lies beyond that time is dropped.
      const double running = elapsedAt(now());
      std::lock_guard lock(systemAudioLock_);
      const double elapsed = final && finalMixSeconds_ ? *finalMixSeconds_ : running;
      const std::uint64_t allowed = platform::CaptureMixer::framesForTime(elapsed);
      const std::uint64_t room = allowed > mixFramesTaken_ ? allowed - mixFramesTaken_ : 0;
      const auto available = systemAudioMix_.pending(platform::CaptureMixer::Source::system);
      if (room == 0 || !systemAudioMix_.take(now(), levels, mixedBlock_, final, room)) {
        if (final) systemAudioMix_.discardPending();
        break;
      }
      mixFramesTaken_ += mixedBlock_.size();
      const std::int64_t count = ++mixLogCount_;
      if (count < 6 || count % 200 == 0) {
        recorderLog().info("mixing: micFrames=" + std::to_string(mixedBlock_.microphoneFrames) +
                   ", available=" + std::to_string(available));
      }
    }
    writeRecordingBlock(mixedBlock_);
  }
}

void AudioRecorder::finishEchoEstimates() {
  std::vector<std::pair<std::int64_t, platform::ChannelEchoEstimate>> echoes;
  const auto perBin = echoEstimator_.decimatedSamplesPerBin();
  while (echoEstimator_.totalDecimatedSamples() >= (echoEstimator_.nextBinToEvaluate() + 1) * perBin) {
    const auto bin = echoEstimator_.nextBinToEvaluate();
    echoes.emplace_back(bin, echoEstimator_.estimate(bin * perBin, (bin + 1) * perBin));
    echoEstimator_.setNextBinToEvaluate(bin + 1);
  }
  std::lock_guard lock(statsLock_);
  if (!channelActivityFolder_) return;
  for (const auto& [bin, echo] : echoes)
    channelActivity_.applyEchoEstimate(bin, echo.residualRatio, echo.correlation);
}

void AudioRecorder::handleMicrophoneConversionFailure(const std::string& message) {
  std::int64_t count = 0;
  bool alreadyPending = false;
  {
    std::lock_guard lock(statsLock_);
    count = ++captureStats_.microphoneConversionErrors;
    captureStats_.lastMicrophoneConversionError = message;
    alreadyPending = captureStats_.microphoneRepairSignalPending;
    captureStats_.microphoneRepairSignalPending = true;
  }
  if (logsOccurrence(count)) {
    recorderLog().error("Microphone conversion failed (#" + std::to_string(count) + "): " + message);
  }
  if (alreadyPending) return;
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  scheduler_->schedule(controlQueue_, std::chrono::milliseconds(1000), [weak] {
    if (auto self = weak.lock()) self->reportMicrophoneConversionFailure();
  });
}

void AudioRecorder::reportMicrophoneConversionFailure() {
  std::optional<TimePoint> lastWritten;
  std::string error;
  {
    std::lock_guard lock(statsLock_);
    captureStats_.microphoneRepairSignalPending = false;
    lastWritten = captureStats_.lastMicrophoneWrittenAt;
    error = captureStats_.lastMicrophoneConversionError.value_or("unknown error");
  }
  const TimePoint at = now();
  if (lastWritten && secondsBetween(at, *lastWritten) < 1) return;
  scheduleCaptureRepair("Microphone audio could not be converted (" + error + ")", at);
}

void AudioRecorder::writeRecordingBlock(const platform::CaptureMixer::Block& block) {
  const std::size_t frames = block.size();
  // The echo estimate follows the same timeline; a side without samples in this block is silent.
  const auto echoes = echoEstimator_.append(
      block.local.data(), static_cast<std::int64_t>(block.microphoneFrames), block.microphoneFrames == 0,
      block.remote.data(), static_cast<std::int64_t>(block.systemFrames), block.systemFrames == 0,
      static_cast<std::int64_t>(frames));
  {
    // The activity's timeline is the file's: the microphone side counts the samples it delivered,
    // the remote side the system samples, both from the block's first frame.
    std::lock_guard lock(statsLock_);
    if (channelActivityFolder_) {
      const auto local = channelActivity_.contributions(
          std::span<const std::int16_t>(block.local.data(), block.microphoneFrames));
      const auto remote = channelActivity_.contributions(
          std::span<const std::int16_t>(block.remote.data(), block.systemFrames));
      channelActivity_.accumulate(&local, &remote, frames);
      for (const auto& [bin, echo] : echoes)
        channelActivity_.applyEchoEstimate(bin, echo.residualRatio, echo.correlation);
      liveAudioActivity_ = channelActivity_.liveActivity();
    }
  }
  updateSilenceState(block.mixed);
  if (frames > 0) {
    liveAudio_.publish(static_cast<std::int64_t>(audioFile_->position()),
                       std::span<const std::int16_t>(block.mixed.data(), frames));
  }
  mixedMeterWindowHasMicrophone_ = mixedMeterWindowHasMicrophone_ || block.microphoneFrames > 0;
  if (const auto mixed = mixedMeterWindow_.add(block.mixed)) {
    const auto mixedLevels = platform::MeterLevels::of(*mixed);
    const auto microphone = mixedMeterWindowHasMicrophone_ ? microphoneMeter_ : platform::MeterLevels{};
    meterStore_.update(mixedLevels.average, mixedLevels.peak, microphone.average, microphone.peak);
    mixedMeterWindowHasMicrophone_ = false;
  }
  const TimePoint writeTime = now();
  {
    // The system audio reached the recorder whether or not the disk takes it: a failing disk is told
    // as such, never as the other participants going missing.
    std::lock_guard lock(statsLock_);
    if (block.systemFrames > 0) captureStats_.lastSystemAudioConsumedAt = writeTime;
  }
  // An empty block writes nothing, so it proves nothing about the disk: it neither ends a run of
  // failed writes nor starts one.
  if (frames == 0) {
    if (stereoChannelFile_) writeStereoSidecar(block);
    return;
  }
  // Into memory, never waiting on the disk: the block has reached the recording, and the disk takes
  // it in its own time (what it refuses is counted from its write queue). Only audio beyond what
  // memory holds for a disk that does not answer is lost here.
  if (!audioFile_->append(block.mixed)) {
    countWriteFailure(frames, platform::RecorderError::diskNotAnsweringText(audioFile_->secondsWaitingForDisk()),
                      writeTime);
  } else {
    std::lock_guard lock(statsLock_);
    ++captureStats_.totalWrittenBuffers;
    captureStats_.totalFramesWritten += static_cast<std::int64_t>(frames);
    captureStats_.lastSuccessfulWriteAt = writeTime;
    if (block.microphoneFrames > 0) {
      ++captureStats_.microphoneBuffersWritten;
      captureStats_.lastMicrophoneWrittenAt = writeTime;
      captureStats_.deliveryLedger.record(writeTime,
                                          static_cast<double>(block.microphoneFrames) / sampleRate);
    }
  }
  // The sidecar gets every block, whether or not recording.wav took it, so the two stay aligned.
  if (stereoChannelFile_) writeStereoSidecar(block);
}

void AudioRecorder::countWriteFailure(std::uint64_t frames, const std::string& error, TimePoint at) {
  std::int64_t count = 0;
  {
    std::lock_guard lock(statsLock_);
    count = ++captureStats_.writeFailures;
    if (!captureStats_.firstWriteFailureAt) captureStats_.firstWriteFailureAt = at;
    captureStats_.framesNotWritten += static_cast<std::int64_t>(frames);
    captureStats_.framesWrittenSinceFailure = 0;
    captureStats_.lastWriteError = error;
  }
  if (logsOccurrence(count)) {
    recorderLog().error("Failed to write audio buffer (#" + std::to_string(count) + "): " + error);
  }
}

void AudioRecorder::countWrittenToDisk(std::uint64_t frames) {
  std::lock_guard lock(statsLock_);
  if (!captureStats_.firstWriteFailureAt) return;
  captureStats_.framesWrittenSinceFailure += static_cast<std::int64_t>(frames);
  if (static_cast<double>(captureStats_.framesWrittenSinceFailure) >= writeRecoveredAfter * sampleRate)
    captureStats_.firstWriteFailureAt.reset();
}

void AudioRecorder::updateSilenceState(const std::vector<std::int16_t>& block) {
  const auto levels = platform::AudioLevels::of(block);
  bool withdraw = false;
  {
    std::lock_guard lock(statsLock_);
    captureStats_.lastMixedAudioPeak = levels.peak;
    captureStats_.lastMixedAudioRMS = levels.rms;
    if (levels.isAudible()) {
      captureStats_.lastAudibleAudioAt = now();
      if (captureStats_.silenceWarningReported) {
        captureStats_.silenceWarningReported = false;
        withdraw = true;
      }
    }
  }
  if (withdraw) withdrawWarning(noAudibleAudioWarningPrefix);
}

void AudioRecorder::writeStereoSidecar(const platform::CaptureMixer::Block& block) {
  const std::size_t frames = block.size();
  if (frames == 0 || !stereoChannelFile_) return;
  sidecarScratch_.resize(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    sidecarScratch_[2 * i] = block.local[i];
    sidecarScratch_[2 * i + 1] = block.remote[i];
  }
  const bool failed = stereoChannelFile_->framesRefused() > 0;
  if (!failed && stereoChannelFile_->append(sidecarScratch_)) return;
  recorderLog().error(failed ? "Disabling and deleting the optional stereo sidecar after a write error"
                             : "Disabling and deleting the optional stereo sidecar: its disk has not answered for " +
                                   std::to_string(static_cast<long long>(stereoChannelFile_->secondsWaitingForDisk())) +
                                   " s");
  // Its queue ends off this queue: its last writes may wait on the disk.
  std::shared_ptr<platform::WavWriteQueue> sidecar = std::move(stereoChannelFile_);
  tasks_.run([sidecar](std::stop_token) mutable {
    const fs::path path = sidecar->file().path();
    sidecar.reset();
    std::error_code ignored;
    fs::remove(path, ignored);
  });
}

// --- channel activity ----------------------------------------------------------------------------

void AudioRecorder::checkpointChannelActivityIfDue(const std::string& status, TimePoint at) {
  {
    std::lock_guard lock(statsLock_);
    if (!channelActivityFolder_) return;
    if (lastChannelActivityCheckpointAt_ &&
        secondsBetween(at, *lastChannelActivityCheckpointAt_) < channelActivityCheckpointInterval) {
      return;
    }
  }
  writeChannelActivitySnapshot(status, false);
}

void AudioRecorder::writeChannelActivitySnapshot(const std::string& status, bool final) {
  const TimePoint at = now();
  std::optional<fs::path> folder;
  platform::ChannelActivity::Snapshot bins;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(statsLock_);
    folder = channelActivityFolder_;
    bins = channelActivity_.snapshot();
    generation = ++channelActivityWriteGeneration_;
    lastChannelActivityCheckpointAt_ = at;
  }
  if (!folder) return;
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  const TimePoint dated = stamp(at);
  // Written by path: only while the path still names the folder the recording made.
  auto session = heldFolder_;
  auto write = [weak, generation, final, status, dated, bins, folder, session] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->statsLock_);
      if (!final && generation != self->channelActivityWriteGeneration_) return;
    }
    if (session && !session->isStillAt()) return;
    try {
      platform::ChannelActivityDocument::write(
          *folder / SessionFileNames::channelActivity,
          platform::ChannelActivityDocument::application(bins, status, dated), false);
    } catch (const Error& error) {
      recorderLog().error("Failed to write channel activity snapshot: " + error.description());
    }
  };
  if (final) {
    channelActivityWriteQueue_.sync(write);
  } else {
    channelActivityWriteQueue_.async(write);
  }
}

}  // namespace murmelvane::app
