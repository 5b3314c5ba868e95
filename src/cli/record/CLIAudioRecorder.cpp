// The tool's recorder: capture, conversion, mixing, writing, the health checks and their files.
#include "cli/record/CLIAudioRecorder.h"

#include <cmath>
#include <iostream>
#include <span>
#include <system_error>

#include "cli/Output.h"
#include "core/session/SessionFileNames.h"
#include "core/session/StoppedRecordingFolders.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "platform/PrivateFiles.h"
#include "platform/audio/AudioLevels.h"
#include "platform/audio/ChannelActivityDocument.h"
#include "platform/audio/DiskSpace.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "platform/audio/RecorderError.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::CaptureMixer;
using platform::Json;
using platform::secondsBetween;
using platform::TimePoint;

namespace {

std::string date(TimePoint at) {
  return platform::Dates::iso8601(at);
}

void putDate(Json& document, const char* key, const std::optional<TimePoint>& at) {
  if (at) document[key] = date(*at);
}

std::int64_t wholeSeconds(double seconds) {
  return std::isfinite(seconds) ? static_cast<std::int64_t>(seconds) : 0;
}

}  // namespace

CLIAudioRecorder::CLIAudioRecorder(fs::path wavURL, bool captureSystemAudio, bool verbose,
                                   bool channelActivityEnabled, Dependencies dependencies)
    : wavURL_(std::move(wavURL)),
      captureSystemAudio_(captureSystemAudio),
      verbose_(verbose),
      channelActivityEnabled_(channelActivityEnabled),
      backend_(dependencies.backend ? std::move(dependencies.backend)
                                    : std::make_shared<platform::PulseCaptureBackend>("Murmelvane CLI")),
      clock_(dependencies.clock != nullptr ? dependencies.clock : &platform::Clock::system()),
      timeline_(*clock_),
      diskSpace_(dependencies.availableDiskBytes ? std::move(dependencies.availableDiskBytes)
                                                 : &platform::DiskSpace::availableBytes),
      writeQueueSeconds_(dependencies.writeQueueSeconds) {
  health_.startedAt = now();
}

CLIAudioRecorder::CLIAudioRecorder(fs::path wavURL, bool captureSystemAudio, bool verbose,
                                   bool channelActivityEnabled)
    : CLIAudioRecorder(std::move(wavURL), captureSystemAudio, verbose, channelActivityEnabled,
                       Dependencies()) {}

CLIAudioRecorder::~CLIAudioRecorder() {
  if (backendListener_ >= 0) backend_->removeListener(backendListener_);
  controlQueue_.sync([] {});
  systemStream_.reset();
  microphoneStream_.reset();
  processQueue_.sync([] {});
  releaseReserve();
  writerLock_.reset();
}

void CLIAudioRecorder::releaseReserve() {
  // The reserve of the folder the recording made, never a file at whatever the path names now.
  if (folder_.isHeld()) {
    folder_.removeFile(SessionFileNames::recordingReserve);
  } else {
    platform::PrivateFiles::releaseReserve(reserveURL());
  }
}

void CLIAudioRecorder::waitUntilIdle() {
  controlQueue_.sync([] {});
  systemQueue_.sync([] {});
  processQueue_.sync([] {});
}

// --- start and stop --------------------------------------------------------------------------

void CLIAudioRecorder::start() {
  // Before anything of the recording is in the folder.
  if (!writerLock_) writerLock_ = platform::RecordingWriterIdentity::holdWhileWriting(healthFileURL());
  if (!writerLock_ && verbose_) std::cerr << "Could not lock the recording's health file\n";
  {
    std::lock_guard lock(healthLock_);
    health_ = HealthState{};
    health_.startedAt = now();
  }
  channelActivity_.reset();
  {
    std::lock_guard lock(mixLock_);
    mixer_.reset();
    capturedSince_ = now();
    framesTaken_ = 0;
  }
  folder_ = platform::HeldFolder(wavURL_.parent_path());
  channelActivityDirectory_ = prepareChannelActivityDirectory();

  // What the disk refuses fails the recording; the queue's thread tells it.
  auto file = std::make_unique<platform::WavWriteQueue>(
      platform::WavWriter::create(wavURL_, static_cast<std::uint32_t>(sampleRate), 1,
                                  platform::WavWriter::Durability::asItGoes),
      [this](const platform::WavWriteQueue::Written& written) {
        if (written.error)
          recordError(RecordError(RecordError::audioProcessingFailed, "Failed to write audio: " + *written.error));
      },
      writeQueueSeconds_);
  {
    std::lock_guard lock(fileLock_);
    audioFile_ = std::move(file);
  }
  // Should the disk fill up, the final health file and error.txt still get written (see
  // writeHealth): without them the recording would pass for a crash.
  if (!platform::PrivateFiles::reserveSpace(reserveURL()) && verbose_)
    std::cerr << "Could not set disk space aside for the recording's final state\n";

  const auto device = backend_->defaultInputDeviceUID();
  if (!device) throw RecordError(RecordError::setupFailed, "Invalid microphone input format");
  platform::CaptureStreamCallbacks callbacks;
  // Each buffer keeps the moment it was captured, however long its processing waits.
  callbacks.onBuffer = [this](platform::PcmBuffer buffer) {
    processQueue_.async(
        [this, buffer = std::move(buffer), at = now()] { processMicBuffer(buffer, at); });
  };
  // The server delivers the recording's own rate and channels: its conversion of the device's audio
  // costs it less than ours cost us (bench/RecordBench measures both).
  auto stream = backend_->openStreamAt(*device, "Microphone", std::move(callbacks),
                                       static_cast<std::uint32_t>(sampleRate), 1);
  const auto format = stream->format();
  if (!(format.sampleRate > 0) || format.channels == 0) {
    throw RecordError(RecordError::setupFailed, "Invalid microphone input format");
  }
  try {
    auto converter = std::make_unique<platform::Resampler>(format);
    processQueue_.sync([&] { converter_ = std::move(converter); });
  } catch (const platform::ResamplerError&) {
    throw RecordError(RecordError::setupFailed, "Failed to create audio converter");
  }
  {
    std::lock_guard lock(mixLock_);
    mixer_.setExpected(CaptureMixer::Source::microphone, true, now());
  }
  // Buffers queued before the converter existed wait on the processing queue; they find it now.
  microphoneStream_ = std::move(stream);
  {
    std::lock_guard lock(healthLock_);
    health_.isRecording = true;
  }
  // The first activity snapshot is taken on the processing queue, where the bins change.
  processQueue_.sync([this] { writeChannelActivitySnapshot("recording-started"); });
  writeHealth("recording-started", healthSnapshot(), std::nullopt);
  if (captureSystemAudio_) {
    startSystemAudio();
    backendListener_ = backend_->addListener([this](platform::CaptureBackendEvent event) {
      if (event == platform::CaptureBackendEvent::defaultOutputChanged) {
        controlQueue_.async([this] { followDefaultOutput(); });
      }
    });
  }
}

void CLIAudioRecorder::followDefaultOutput() {
  {
    std::lock_guard lock(healthLock_);
    if (!health_.isRecording) return;
  }
  const auto source = backend_->systemAudioSourceUID();
  if (systemStream_ && systemStream_->isRunning() && source && systemStream_->deviceUID() == *source) return;
  // Once the old stream is gone none of its buffers arrives any more; what was converted still
  // counts, then the new output's audio continues the timeline.
  systemStream_.reset();
  systemAudioActive_ = false;
  systemQueue_.sync([this] {
    flushSystemConverter();
    systemConverter_.reset();
  });
  {
    std::lock_guard lock(mixLock_);
    mixer_.setExpected(CaptureMixer::Source::system, false, now());
  }
  startSystemAudio();
}

void CLIAudioRecorder::startSystemAudio() {
  if (!backend_->isAvailable()) {
    if (verbose_) {
      std::cout << "  " << Style::yellow() << "System audio: permission denied (mic only)" << Style::reset()
                << "\n\n";
    }
    return;
  }
  try {
    const auto source = backend_->systemAudioSourceUID();
    if (!source) throw RecordError(RecordError::setupFailed, "No audio output found");
    platform::CaptureStreamCallbacks callbacks;
    callbacks.onBuffer = [this](platform::PcmBuffer buffer) {
      systemQueue_.async(
          [this, buffer = std::move(buffer), at = now()] { handleSystemAudioBuffer(buffer, at); });
    };
    // A stream that died is not reported as running (its stall warning follows from the counts).
    callbacks.onEnded = [this](const std::string& reason) {
      systemAudioActive_ = false;
      std::cerr << "System audio stopped: " << reason << "\n";
      std::lock_guard lock(mixLock_);
      mixer_.setExpected(CaptureMixer::Source::system, false, now());
    };
    {
      std::lock_guard lock(mixLock_);
      mixer_.setExpected(CaptureMixer::Source::system, true, now());
    }
    systemStream_ = backend_->openStreamAt(*source, "System Audio", std::move(callbacks),
                                           static_cast<std::uint32_t>(sampleRate), 1);
    systemAudioActive_ = systemStream_->isRunning();
  } catch (const Error& error) {
    {
      std::lock_guard lock(mixLock_);
      mixer_.setExpected(CaptureMixer::Source::system, false, now());
    }
    if (verbose_) {
      std::cout << "  " << Style::yellow() << "System audio: " << error.description() << " (mic only)"
                << Style::reset() << "\n";
    }
  }
}

void CLIAudioRecorder::flushSystemConverter() {
  if (!systemConverter_) return;
  systemConverted_.clear();
  try {
    systemConverter_->flush(systemConverted_);
  } catch (const Error&) {
    return;
  }
  std::lock_guard lock(mixLock_);
  mixer_.queue(CaptureMixer::Source::system, systemConverted_, now());
}

void CLIAudioRecorder::stop() {
  bool wasRecording = false;
  {
    std::lock_guard lock(healthLock_);
    wasRecording = health_.isRecording;
    health_.isRecording = false;
  }
  // No stream change runs from here on.
  if (backendListener_ >= 0) {
    backend_->removeListener(backendListener_);
    backendListener_ = -1;
  }
  controlQueue_.sync([] {});
  // Once the streams are gone no buffer arrives any more; then everything already handed over is
  // converted, and what the converters and the mixer still hold is written too.
  systemStream_.reset();
  microphoneStream_.reset();
  systemQueue_.sync([this] { flushSystemConverter(); });
  processQueue_.sync([this] {
    if (converter_) {
      converted_.clear();
      try {
        converter_->flush(converted_);
      } catch (const Error&) {
        converted_.clear();
      }
      std::lock_guard mix(mixLock_);
      mixer_.queue(CaptureMixer::Source::microphone, converted_, now());
    }
    converter_.reset();
    runMixPass(true);
    writeChannelActivitySnapshot("stopped");
  });
  // Only this thread changes which queue the file has; nothing hands it blocks any more.
  platform::WavWriteQueue* const queue = audioFile_.get();
  if (queue) {
    // What the stop reports is what reached the disk: the audio still in memory is written and
    // synced first (as long as a disk that stopped answering takes to answer again).
    queue->drain();
    queue->file().sync();
    std::lock_guard health(healthLock_);
    health_.durableFrames = static_cast<std::int64_t>(queue->file().durableFrameCount());
  }
  // A folder that went away since the last check: the recording did not end where anyone finds it.
  if (wasRecording && folder_.isHeld() && !folder_.isStillAt()) {
    recordError(
        RecordError(RecordError::folderUnavailable,
                    platform::RecorderError::makeFolderGone(folder_).description()));
  }
  if (wasRecording) {
    std::string failure;
    const auto error = recordingError();
    const bool gone = error && error->code() == RecordError::folderUnavailable;
    if (!writeHealth(gone ? "folderUnavailable" : "stopped", healthSnapshot(), std::nullopt, &failure)) {
      {
        std::lock_guard lock(errorLock_);
        finalWriteError_ = failure;
      }
      // The folder keeps the last heartbeat of a running recording, which the application's next
      // launch would take for a crash: it learns from its preferences why the recording stopped.
      try {
        platform::Preferences shared(platform::Preferences::appDomain);
        StoppedRecordingFolders::remember(
            shared, folder_.path(), clock_->now(),
            gone ? StoppedRecordingFolders::Cause::wentAway : StoppedRecordingFolders::Cause::notWritable);
      } catch (const std::exception&) {
        // The failure is the command's to tell (finalWriteError); the launch then blames a crash.
      }
    }
  }
  std::unique_ptr<platform::WavWriteQueue> file;
  {
    std::lock_guard lock(fileLock_);
    file = std::move(audioFile_);
  }
  if (file) {
    try {
      file->close();
    } catch (const Error& error) {
      recordError(
          RecordError(RecordError::audioProcessingFailed, "Failed to write audio: " + error.description()));
    }
    std::lock_guard lock(healthLock_);
    health_.durableFrames = static_cast<std::int64_t>(file->file().durableFrameCount());
  }
  // A failed recording keeps its reserve for error.txt (the command writes it next); it goes with
  // the recorder.
  if (!recordingError()) releaseReserve();
}

// --- audio ---------------------------------------------------------------------------------------

void CLIAudioRecorder::processMicBuffer(const platform::PcmBuffer& buffer, TimePoint capturedAt) {
  {
    std::lock_guard lock(healthLock_);
    ++health_.totalInputBuffers;
    health_.lastInputBufferAt = capturedAt;
  }
  if (!converter_) return;
  converted_.clear();
  try {
    converter_->convert(buffer, converted_);
  } catch (const Error& error) {
    recordError(
        RecordError(RecordError::audioProcessingFailed, "Audio conversion failed: " + error.description()));
    return;
  }
  {
    std::lock_guard mix(mixLock_);
    mixer_.queue(CaptureMixer::Source::microphone, converted_, capturedAt);
  }
  runMixPass(false);
}

void CLIAudioRecorder::handleSystemAudioBuffer(const platform::PcmBuffer& buffer, TimePoint capturedAt) {
  if (!systemConverter_ || systemConverter_->inputFormat() != buffer.format()) {
    try {
      systemConverter_ = std::make_unique<platform::Resampler>(buffer.format());
    } catch (const Error&) {
      systemConverter_.reset();
      return;
    }
  }
  systemConverted_.clear();
  try {
    systemConverter_->convert(buffer, systemConverted_);
  } catch (const Error&) {
    systemConverter_.reset();  // unusable after an error; the next buffer builds a new one
    return;
  }
  const auto levels = platform::AudioLevels::of(std::span<const std::int16_t>(systemConverted_));
  {
    std::lock_guard lock(healthLock_);
    ++health_.totalSystemAudioBuffers;
    health_.lastSystemAudioBufferAt = capturedAt;
    if (levels.isAudible()) health_.lastSystemAudioAudibleAt = capturedAt;
  }
  {
    std::lock_guard lock(mixLock_);
    mixer_.queue(CaptureMixer::Source::system, systemConverted_, capturedAt);
  }
  // System audio reaches the file also while the microphone delivers nothing.
  scheduleMixPass();
}

void CLIAudioRecorder::scheduleMixPass() {
  {
    std::lock_guard lock(mixLock_);
    if (mixPassScheduled_) return;
    mixPassScheduled_ = true;
  }
  processQueue_.async([this] { runMixPass(false); });
}

void CLIAudioRecorder::runMixPass(bool final) {
  while (true) {
    {
      std::lock_guard lock(mixLock_);
      mixPassScheduled_ = false;
      const auto at = now();
      // A recording holds the audio of the time it ran (CaptureMixer::framesForTime).
      const std::uint64_t allowed = CaptureMixer::framesForTime(secondsBetween(at, capturedSince_));
      const std::uint64_t room = allowed > framesTaken_ ? allowed - framesTaken_ : 0;
      if (room == 0 || !mixer_.take(at, mixLevels_, block_, final, room)) {
        if (final) mixer_.discardPending();
        return;
      }
      framesTaken_ += block_.size();
    }
    writeBlock(block_);
  }
}

void CLIAudioRecorder::writeBlock(const CaptureMixer::Block& block) {
  if (block.size() == 0) return;
  if (channelActivityDirectory_) {
    const auto local = channelActivity_.contributions(block.local);
    const auto remote = channelActivity_.contributions(block.remote);
    channelActivity_.accumulate(&local, &remote, block.size());
  }
  const auto levels = platform::AudioLevels::of(std::span<const std::int16_t>(block.mixed));
  currentLevel_.store(0.3f * levels.peak + 0.7f * currentLevel_.load(std::memory_order_relaxed),
                      std::memory_order_relaxed);
  {
    std::lock_guard lock(healthLock_);
    health_.lastMixedAudioPeak = levels.peak;
    health_.lastMixedAudioRMS = levels.rms;
    if (levels.isAudible()) health_.lastAudibleAudioAt = now();
  }
  std::lock_guard lock(fileLock_);
  if (!audioFile_) return;
  liveAudio_.publish(static_cast<std::int64_t>(audioFile_->position()),
                     std::span<const std::int16_t>(block.mixed));
  // Into memory: the disk takes it in its own time, and only audio beyond what memory holds for a
  // disk that does not answer is lost (checkHealth tells it).
  if (!audioFile_->append(block.mixed)) return;
  std::lock_guard health(healthLock_);
  ++health_.totalWrittenBuffers;
  health_.totalFramesWritten += static_cast<std::int64_t>(block.size());
  health_.lastSuccessfulWriteAt = now();
}

double CLIAudioRecorder::writtenSeconds() const {
  std::lock_guard lock(healthLock_);
  return static_cast<double>(health_.durableFrames) / sampleRate;
}

void CLIAudioRecorder::recordError(RecordError error) {
  std::lock_guard lock(errorLock_);
  if (!recordingError_) recordingError_ = std::move(error);
}

std::optional<CLIAudioRecorder::RecordError> CLIAudioRecorder::recordingError() const {
  std::lock_guard lock(errorLock_);
  return recordingError_;
}

std::optional<std::string> CLIAudioRecorder::finalWriteError() const {
  std::lock_guard lock(errorLock_);
  return finalWriteError_;
}

// --- health --------------------------------------------------------------------------------------

CLIAudioRecorder::HealthSnapshot CLIAudioRecorder::healthSnapshot() {
  HealthSnapshot snapshot;
  {
    std::lock_guard lock(healthLock_);
    snapshot.state = health_;
  }
  std::lock_guard lock(fileLock_);
  if (audioFile_) {
    snapshot.audioFileFrames = static_cast<std::int64_t>(audioFile_->file().frameCount());
    snapshot.recordedFrames = static_cast<std::int64_t>(audioFile_->position());
    snapshot.framesLost = static_cast<std::int64_t>(audioFile_->framesLost());
    snapshot.secondsWaitingForDisk = audioFile_->secondsWaitingForDisk();
  }
  return snapshot;
}

std::vector<CLIAudioRecorder::HealthEvent> CLIAudioRecorder::checkHealth(double elapsedSeconds) {
  std::vector<HealthEvent> events;
  {
    std::lock_guard lock(healthLock_);
    if (!health_.isRecording) return events;
  }
  const auto snapshot = healthSnapshot();
  writeHealth("recording", snapshot, std::nullopt);
  const TimePoint at = now();

  auto fail = [&](const std::string& message, RecordError::Code code = RecordError::audioProcessingFailed) {
    recordError(RecordError(code, message));
    writeHealth("failed", snapshot, message);
    events.push_back({HealthEvent::Level::error, message});
    return events;
  };
  auto warn = [&](const std::string& message) {
    events.push_back({HealthEvent::Level::warning, message});
    writeHealth("warning", snapshot, message);
  };

  // The folder the recording writes into is gone from its place: its disk was pulled or unmounted
  // (the audio file, still open, writes on into a file system nobody sees any more).
  if (!folder_.isStillAt()) {
    events.clear();
    return fail(platform::RecorderError::makeFolderGone(folder_).description(),
                RecordError::folderUnavailable);
  }
  if (const auto available = diskSpace_(wavURL_.parent_path())) {
    const std::int64_t megabytes = *available / 1'048'576;
    if (*available < criticalDiskSpaceBytes) {
      events.clear();
      return fail("Disk space is critically low (" + std::to_string(megabytes) +
                  " MB available). Recording cannot continue safely.");
    }
    bool report = false;
    if (*available < lowDiskWarningBytes) {
      std::lock_guard lock(healthLock_);
      report = !health_.lowDiskWarningReported;
      health_.lowDiskWarningReported = true;
    }
    if (report)
      events.push_back({HealthEvent::Level::warning,
                        "Disk space is low (" + std::to_string(megabytes) + " MB available)."});
  }
  if (elapsedSeconds < startupWriteGrace) return events;
  const auto& state = snapshot.state;
  const std::string elapsed = std::to_string(wholeSeconds(elapsedSeconds));
  if (state.totalInputBuffers == 0) {
    return fail("No microphone audio buffers have arrived after " + elapsed + " seconds.");
  }
  // Audio waiting in memory for a disk that is slow to answer counts: it is on its way.
  if (state.totalFramesWritten == 0 || snapshot.recordedFrames == 0) {
    return fail("No audio frames have been written after " + elapsed + " seconds.");
  }
  if (state.lastSuccessfulWriteAt) {
    const double stalled = secondsBetween(at, *state.lastSuccessfulWriteAt);
    if (stalled >= maxWriteStall) {
      return fail("Audio writing stalled for " + std::to_string(wholeSeconds(stalled)) + " seconds.");
    }
  }
  if (snapshot.framesLost > state.framesLostReported) {
    {
      std::lock_guard lock(healthLock_);
      health_.framesLostReported = snapshot.framesLost;
    }
    warn(platform::RecorderError::diskWriteFailureText(
        static_cast<double>(snapshot.framesLost) / sampleRate,
        platform::RecorderError::diskNotAnsweringText(snapshot.secondsWaitingForDisk)));
  }
  const double silent = secondsBetween(at, state.lastAudibleAudioAt.value_or(state.startedAt));
  if (silent >= noAudibleAudioWarningAfter) {
    bool report = false;
    {
      std::lock_guard lock(healthLock_);
      report = !health_.noAudibleWarningReported;
      health_.noAudibleWarningReported = true;
    }
    if (report) {
      warn("No audible audio has been recorded for " + std::to_string(wholeSeconds(silent)) +
           " seconds. Recording is still writing the file.");
    }
  }
  // Counted from the last buffer, also after the stream died (it is then no longer active).
  const bool systemStarted = captureSystemAudio_ && (systemAudioActive_ || state.totalSystemAudioBuffers > 0);
  if (systemStarted) {
    const double quiet = secondsBetween(at, state.lastSystemAudioBufferAt.value_or(state.startedAt));
    if (quiet >= systemAudioStallWarningAfter) {
      bool report = false;
      {
        std::lock_guard lock(healthLock_);
        report = !health_.systemAudioStallWarningReported;
        health_.systemAudioStallWarningReported = true;
      }
      if (report) {
        warn("System audio capture has not delivered audio buffers for " +
             std::to_string(wholeSeconds(quiet)) + " seconds. Recording continues with microphone audio.");
      }
    }
  }
  return events;
}

bool CLIAudioRecorder::writeHealth(const std::string& status, const std::optional<HealthSnapshot>& given,
                                   const std::optional<std::string>& error, std::string* failure) {
  const HealthSnapshot snapshot = given ? *given : healthSnapshot();
  const auto& state = snapshot.state;
  Json document = Json::object();
  // Who writes: a reader tells this live recording from an interrupted one by the process and
  // the heartbeat of the 5 s checks.
  platform::RecordingWriterIdentity::current().addTo(document, platform::RecordingWriterIdentity::toolWriter,
                                                     healthCheckInterval);
  document["status"] = status;
  const TimePoint at = now();
  document["updatedAt"] = date(stamp(at));
  // What the application's launch reads to repair a recording cut short, its own or the tool's:
  // whether the recording was still running, since when, and (the tool never pauses) for how long.
  document["isRecording"] = state.isRecording;
  document["isPaused"] = false;
  document["recordingStartTime"] = date(stamp(state.startedAt));
  document["effectiveDurationSeconds"] = std::max(0.0, secondsBetween(at, state.startedAt));
  document["audioFile"] = wavURL_.filename().string();
  document["totalInputBuffers"] = state.totalInputBuffers;
  document["totalWrittenBuffers"] = state.totalWrittenBuffers;
  document["totalFramesWritten"] = state.totalFramesWritten;
  document["audioFileFrames"] = snapshot.audioFileFrames;
  document["systemAudioRequested"] = captureSystemAudio_;
  document["systemAudioActive"] = systemAudioActive_.load();
  document["totalSystemAudioBuffers"] = state.totalSystemAudioBuffers;
  document["lastMixedAudioPeak"] = state.lastMixedAudioPeak;
  document["lastMixedAudioRMS"] = state.lastMixedAudioRMS;
  if (error) document["error"] = *error;
  // The launch that finds it once its disk is back reads why it ended.
  if (const auto failure = recordingError(); failure && failure->code() == RecordError::folderUnavailable) {
    document["folderUnavailable"] = true;
    if (folder_.wasMoved()) document["folderMoved"] = true;
  }
  auto stamped = [&](const std::optional<TimePoint>& at) {
    return at ? std::optional<TimePoint>(stamp(*at)) : std::nullopt;
  };
  putDate(document, "lastInputBufferAt", stamped(state.lastInputBufferAt));
  putDate(document, "lastSuccessfulWriteAt", stamped(state.lastSuccessfulWriteAt));
  putDate(document, "lastAudibleAudioAt", stamped(state.lastAudibleAudioAt));
  putDate(document, "lastSystemAudioBufferAt", stamped(state.lastSystemAudioBufferAt));
  putDate(document, "lastSystemAudioAudibleAt", stamped(state.lastSystemAudioAudibleAt));
  const std::string text = platform::JsonFile::pretty(document) + "\n";
  try {
    // Into the folder the recording made, whatever its path names by now.
    if (state.isRecording) {
      folder_.write(SessionFileNames::recordingHealth, text);
    } else {
      // The final state must land, also on a full disk: the space set aside at the start is given
      // back for it.
      folder_.writeWithReserve(SessionFileNames::recordingHealth, text, SessionFileNames::recordingReserve);
    }
  } catch (const Error& writeError) {
    // A running recording goes on without its health file; the final one is the caller's to tell.
    if (failure) *failure = writeError.description();
    return false;
  }
  return true;
}

// --- channel activity ------------------------------------------------------------------------

std::optional<fs::path> CLIAudioRecorder::prepareChannelActivityDirectory() {
  if (!channelActivityEnabled_) return std::nullopt;
  const fs::path folder = wavURL_.parent_path() / SessionFileNames::channelsFolder;
  std::error_code error;
  if (!platform::PrivateFiles::createFolderInside(folder, error)) {
    if (verbose_) {
      std::cout << "  " << Style::yellow() << "Local/Remote diarization disabled: " << error.message()
                << Style::reset() << "\n";
    }
    return std::nullopt;
  }
  return folder;
}

void CLIAudioRecorder::writeChannelActivitySnapshot(const std::string& status) {
  if (!channelActivityDirectory_) return;
  // Written by path: only while the path still names the folder the recording made.
  if (!folder_.isStillAt()) return;
  try {
    platform::ChannelActivityDocument::write(
        *channelActivityDirectory_ / SessionFileNames::channelActivity,
        platform::ChannelActivityDocument::tool(channelActivity_.snapshot(), status, clock_->now()), true);
  } catch (const Error&) {
    // Derived figures only; the recording is not affected.
  }
}

}  // namespace murmelvane::cli
