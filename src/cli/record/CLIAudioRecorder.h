// The tool's recorder: the default microphone and, when asked, what the default output plays,
// mixed on one timeline into a 16 kHz mono 16-bit recording.wav, with the health file
// `.recording-health.json` and, when asked, the per-second channel activity `.channels/activity.json`.
// System audio follows the default output: when it changes, the stream moves to the new output's
// monitor (the meeting's sound goes where the user sent it, not to the old device's silence).
// Followers (live transcription) get the mixed audio as it is written.
// It reports problems to its caller (health events, the first recording error) and never stops
// itself. Capture streams only hand buffers on, each stamped with the moment it was captured;
// conversion and mixing run on the processing queue, system-audio conversion on a queue of its own,
// and recording.wav is written by its write queue, so no step of the capture waits on the disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/session/SessionFileNames.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/HeldFolder.h"
#include "platform/OwnerLock.h"
#include "platform/SerialQueue.h"
#include "platform/audio/CaptureBackend.h"
#include "platform/audio/CaptureMixer.h"
#include "platform/audio/ChannelActivity.h"
#include "platform/audio/LiveAudioBroadcaster.h"
#include "platform/audio/MixLevels.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/WavWriteQueue.h"
#include "platform/audio/WavWriter.h"

namespace murmelvane::cli {

class CLIAudioRecorder {
 public:
  class RecordError : public Error {
   public:
    static constexpr const char* domainName = "CLIAudioRecorder";
    enum Code { setupFailed = 1, audioProcessingFailed = 2, folderUnavailable = 3 };
    RecordError(Code code, std::string message) : Error(domainName, code, std::move(message)) {}
  };

  struct HealthEvent {
    enum class Level { warning, error };
    Level level;
    std::string message;
  };

  // What the recorder works with; everything has a default (PulseAudio, the system clock, statvfs).
  struct Dependencies {
    std::shared_ptr<platform::CaptureBackend> backend;
    platform::Clock* clock = nullptr;
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> availableDiskBytes;
    // The audio kept in memory while the disk does not answer.
    double writeQueueSeconds = platform::WavWriteQueue::defaultCapacitySeconds;
  };

  static constexpr double sampleRate = 16000;
  static constexpr double startupWriteGrace = 8;
  static constexpr double maxWriteStall = 12;
  static constexpr double noAudibleAudioWarningAfter = 120;
  static constexpr double systemAudioStallWarningAfter = 20;
  static constexpr std::int64_t criticalDiskSpaceBytes = 104'857'600;
  static constexpr std::int64_t lowDiskWarningBytes = 1'073'741'824;
  static constexpr double channelActivityBinSeconds = 1.0;
  // The commands check the health every 5 s; the health file's heartbeat.
  static constexpr double healthCheckInterval = 5;

  CLIAudioRecorder(std::filesystem::path wavURL, bool captureSystemAudio, bool verbose,
                   bool channelActivityEnabled, Dependencies dependencies);
  CLIAudioRecorder(std::filesystem::path wavURL, bool captureSystemAudio, bool verbose,
                   bool channelActivityEnabled);
  // Stops delivery and releases the files; writes no final snapshots (stop() does).
  ~CLIAudioRecorder();
  CLIAudioRecorder(const CLIAudioRecorder&) = delete;
  CLIAudioRecorder& operator=(const CLIAudioRecorder&) = delete;

  // Holds the session folder open (every file of the recording is written into it, never into
  // whatever its path names later), opens recording.wav and the microphone stream, writes the first health
  // and activity files, then starts the system audio (whose failure never fails the start). Throws
  // RecordError(setupFailed), or the error of the file or the stream.
  void start();
  // Stops the streams, writes everything still buffered (converters flushed, pending system audio
  // mixed in), writes the final activity and health files and closes recording.wav. A session
  // folder that went away by now is the recording's error.
  void stop();
  // Rewrites the health file and returns the problems found now (the commands call it every 5 s);
  // nothing while not recording. A session folder that went away (its disk pulled or unmounted)
  // fails the recording: what the recorder writes from then on reaches nothing a later launch sees.
  std::vector<HealthEvent> checkHealth(double elapsedSeconds);

  // The first failure of the recording; set once.
  std::optional<RecordError> recordingError() const;
  // What stop() could not write of the recording's final state ("Could not write …: reason"); a
  // recording whose end did not land would pass for a crash.
  std::optional<std::string> finalWriteError() const;
  // Smoothed peak of the mixed signal, 0…1.
  float currentLevel() const { return currentLevel_.load(std::memory_order_relaxed); }
  // The system-audio stream runs now (false after it died).
  bool systemAudioActive() const { return systemAudioActive_.load(); }
  // The length of the audio of recording.wav that reached the disk (all of it once stop() closed
  // the file; on a disk that failed, what its last sync kept). A sound server may deliver a
  // source's audio late at the start or in bursts (the last one after the stop), so this can fall
  // short of the time the recording ran; it is what the recording holds.
  double writtenSeconds() const;

  // The mixed audio as it goes into recording.wav, each chunk at its position in the file.
  platform::LiveAudioSource& liveAudio() { return liveAudio_; }

  // For tests: waits until the buffers handed over so far are converted, mixed and written.
  void waitUntilIdle();

  // The session folder as the recording holds it (nothing before start()).
  const platform::HeldFolder& sessionFolder() const { return folder_; }

  const std::filesystem::path& wavURL() const { return wavURL_; }
  std::filesystem::path healthFileURL() const {
    return wavURL_.parent_path() / SessionFileNames::recordingHealth;
  }
  // The space set aside for the final health file and error.txt, should the disk fill up.
  std::filesystem::path reserveURL() const {
    return wavURL_.parent_path() / SessionFileNames::recordingReserve;
  }

 private:
  struct HealthState {
    bool isRecording = false;
    platform::TimePoint startedAt;
    std::int64_t totalInputBuffers = 0;
    std::int64_t totalWrittenBuffers = 0;
    std::int64_t totalFramesWritten = 0;
    std::int64_t durableFrames = 0;  // of totalFramesWritten, those known to be on the disk
    std::optional<platform::TimePoint> lastInputBufferAt;
    std::optional<platform::TimePoint> lastSuccessfulWriteAt;
    std::optional<platform::TimePoint> lastAudibleAudioAt;
    std::int64_t totalSystemAudioBuffers = 0;
    std::optional<platform::TimePoint> lastSystemAudioBufferAt;
    std::optional<platform::TimePoint> lastSystemAudioAudibleAt;
    float lastMixedAudioPeak = 0;
    float lastMixedAudioRMS = 0;
    bool noAudibleWarningReported = false;
    bool systemAudioStallWarningReported = false;
    bool lowDiskWarningReported = false;
    std::int64_t framesLostReported = 0;
  };
  struct HealthSnapshot {
    HealthState state;
    std::int64_t audioFileFrames = 0;  // what the file holds
    std::int64_t recordedFrames = 0;   // with what waits in memory for the disk
    std::int64_t framesLost = 0;       // lost to a disk that did not answer for longer than memory holds
    double secondsWaitingForDisk = 0;
  };

  void startSystemAudio();
  // On the control queue, while recording: the system stream reopened on the default output.
  void followDefaultOutput();
  // On the system-audio queue: what the system converter still holds goes to the mixer.
  void flushSystemConverter();
  void processMicBuffer(const platform::PcmBuffer& buffer, platform::TimePoint capturedAt);
  void handleSystemAudioBuffer(const platform::PcmBuffer& buffer, platform::TimePoint capturedAt);
  void scheduleMixPass();
  // On the processing queue: writes what the mixer lets through (everything with `final`).
  void runMixPass(bool final);
  void writeBlock(const platform::CaptureMixer::Block& block);
  void recordError(RecordError error);
  HealthSnapshot healthSnapshot();
  // False when the file could not be written (the reason in `failure` when given).
  bool writeHealth(const std::string& status, const std::optional<HealthSnapshot>& snapshot,
                   const std::optional<std::string>& error, std::string* failure = nullptr);
  std::optional<std::filesystem::path> prepareChannelActivityDirectory();
  void writeChannelActivitySnapshot(const std::string& status);
  // Every elapsed time (what the recording may hold, stalls, silences, its length) is measured on
  // the steady timeline, which a step of the wall clock does not move; dates written into the files
  // are the wall clock's (stamp).
  platform::TimePoint now() const { return timeline_.now(); }
  platform::TimePoint stamp(platform::TimePoint moment) const { return timeline_.date(moment); }
  void releaseReserve();

  const std::filesystem::path wavURL_;
  const bool captureSystemAudio_;
  const bool verbose_;
  const bool channelActivityEnabled_;
  std::shared_ptr<platform::CaptureBackend> backend_;
  platform::Clock* clock_;
  platform::SteadyTimeline timeline_;
  std::function<std::optional<std::int64_t>(const std::filesystem::path&)> diskSpace_;
  // The tool's gains are fixed.
  const platform::MixLevels mixLevels_{};

  // Held beside the health file from the start until the recorder goes, with its reserve: whoever
  // looks at the session (the application, the tool's session commands, in whatever process-id
  // namespace) tells by it that this recording still runs. The thread that starts and ends it.
  std::optional<platform::OwnerLock> writerLock_;

  std::atomic<float> currentLevel_{0};
  std::atomic<bool> systemAudioActive_{false};

  mutable std::mutex errorLock_;
  std::optional<RecordError> recordingError_;
  std::optional<std::string> finalWriteError_;

  // Set by start() before any queue works with it, then only read.
  platform::HeldFolder folder_;

  mutable std::mutex healthLock_;
  HealthState health_;

  // fileLock_: which write queue recording.wav has (its calls never wait on the disk but drain and
  // close, made without the lock).
  std::mutex fileLock_;
  std::unique_ptr<platform::WavWriteQueue> audioFile_;
  double writeQueueSeconds_;
  // Processing queue only (after start).
  std::unique_ptr<platform::Resampler> converter_;

  // System-audio queue only.
  std::unique_ptr<platform::Resampler> systemConverter_;

  // mixLock_: the mixer, the pass flag, and what the recording may hold.
  std::mutex mixLock_;
  platform::CaptureMixer mixer_;
  bool mixPassScheduled_ = false;
  platform::TimePoint capturedSince_;
  std::uint64_t framesTaken_ = 0;

  // Processing queue only (after start).
  std::optional<std::filesystem::path> channelActivityDirectory_;
  platform::ChannelActivity channelActivity_{
      static_cast<std::int64_t>(channelActivityBinSeconds * sampleRate)};
  std::vector<std::int16_t> converted_;
  std::vector<std::int16_t> systemConverted_;
  platform::CaptureMixer::Block block_;
  platform::LiveAudioBroadcaster liveAudio_;

  // The streams are dropped before the queues they post to.
  platform::SerialQueue processQueue_{"com.murmelvane-cli.audio"};
  platform::SerialQueue systemQueue_{"com.murmelvane-cli.systemAudio"};
  // Reacts to the sound server's events; the system stream changes there while recording.
  platform::SerialQueue controlQueue_{"com.murmelvane-cli.control"};
  int backendListener_ = -1;
  std::unique_ptr<platform::CaptureStream> microphoneStream_;
  std::unique_ptr<platform::CaptureStream> systemStream_;
};

}  // namespace murmelvane::cli
