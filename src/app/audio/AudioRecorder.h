// The meeting recorder: the microphone and the computer's audio output captured into the files of
// one session folder (recording.wav, the two-channel sidecar, the channel activity, the health
// file), with a capture supervised every second: engine rebuilds, the built-in microphone as a
// fallback, system-audio restarts, alarms and warnings. Plain C++ on its own queues; its published
// state is kept on the main thread for the interface (AudioRecorderModel wraps it for the views).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/AudioInputDeviceManager.h"
#include "app/audio/RecorderScheduler.h"
#include "app/audio/RecordingAlarmEvent.h"
#include "app/audio/RecordingCaptureSummary.h"
#include "app/audio/RecordingMeterStore.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/session/StoppedRecordingFolders.h"
#include "platform/Clock.h"
#include "platform/HeldFolder.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/OwnerLock.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "platform/TaskScope.h"
#include "platform/Tasks.h"
#include "platform/audio/AudioLevels.h"
#include "platform/audio/CaptureBackend.h"
#include "platform/audio/CaptureMixer.h"
#include "platform/audio/ChannelActivity.h"
#include "platform/audio/ChannelEchoEstimator.h"
#include "platform/audio/LiveAudioBroadcaster.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/RecorderError.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/StopWaitNotice.h"
#include "platform/audio/WavWriteQueue.h"
#include "platform/audio/WavWriter.h"
#include "platform/audio/health/CaptureRepairPlanner.h"
#include "platform/audio/health/DeliveryConfirmation.h"
#include "platform/audio/health/MicrophoneConfigurationChurn.h"
#include "platform/audio/health/MicrophoneDeliveryLedger.h"
#include "platform/audio/health/MicrophoneStabilityPolicy.h"
#include "platform/audio/health/MicrophoneZeroDetector.h"
#include "platform/audio/health/RecordingWriteHealth.h"
#include "platform/audio/health/SystemAudioSupervisor.h"

namespace murmelvane::app {

class SystemAudioCapture;

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
 public:
  using TimePoint = platform::TimePoint;

  // What the recorder works with; everything but the backend has a default.
  struct Dependencies {
    std::shared_ptr<platform::CaptureBackend> backend;
    platform::Preferences* preferences = nullptr;      // the application's domain (a private one when null)
    std::shared_ptr<AudioInputDeviceManager> devices;  // created over the backend when null
    platform::Clock* clock = nullptr;                  // the system clock when null
    std::shared_ptr<RecorderScheduler> scheduler;      // the queues' own timers when null
    // Free bytes of the volume holding a folder; statvfs when not given.
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> availableDiskBytes;
    // The scope the sound server's waits and the file removals run in (required), whose owner stops
    // and joins them.
    platform::TaskScope tasks;
    // The audio each file keeps in memory while the disk does not answer.
    double writeQueueSeconds = platform::WavWriteQueue::defaultCapacitySeconds;
  };

  // Policy constants.
  static constexpr double sampleRate = 16000;
  static constexpr double healthTickInterval = 1;
  static constexpr int healthFileEveryTicks = 5;
  static constexpr double configurationChangeDebounce = 0.3;
  static constexpr double fallbackVerificationAfter = 5;
  static constexpr int microphoneUnrecoverableAfterAttempts = 3;
  static constexpr double repairCounterResetAfter = 60;
  static constexpr double appUnresponsiveAfter = 10;
  static constexpr double stopAfterPersistentWriteFailure = 30;
  // A full disk still takes a small block now and then (into the last page of the file): such a
  // write does not end a run of failures, or the recording would stop later than the rule says.
  static constexpr double writeRecoveredAfter = 2;
  static constexpr double audioDropClearAfter = 10;
  static constexpr double systemAudioFlowingWithin = 5;
  static constexpr double noAudibleAudioWarningAfter = 120;
  static constexpr double audioEngineSilentRecoveryAfter = 180;
  static constexpr double audioEngineRecoveryCooldown = 90;
  static constexpr int maxAudioEngineRecoveryAttempts = 2;
  static constexpr std::int64_t minimumStartDiskSpaceBytes = 262'144'000;
  static constexpr std::int64_t criticalDiskSpaceBytes = 104'857'600;
  static constexpr std::int64_t lowDiskWarningBytes = 1'073'741'824;
  static constexpr double channelActivityBinSeconds = 0.25;
  static constexpr double channelActivityCheckpointInterval = 60;
  static constexpr const char* channelActivityPreferenceKey = PreferenceKeys::audioChannelActivityEnabled;

  // The first words of each kind of warning. The alarm model and the coordinator classify warnings
  // by them, and a recovery withdraws exactly the warnings it answers.
  static constexpr const char* writeStallWarningPrefix = "Murmelvane is not writing audio";
  static constexpr const char* microphoneStallWarningPrefix = "Your microphone stopped sending audio";
  static constexpr const char* microphoneLossWarningPrefix = "Your microphone could not be recovered";
  static constexpr const char* microphoneZerosWarningPrefix =
      "Your microphone is sending only digital silence";
  static constexpr const char* noAudibleAudioWarningPrefix = "No audible audio has been recorded";
  static constexpr const char* systemAudioStallWarningPrefix = "System audio is not being recorded";


  // What the interface shows; main thread.
  struct PublishedState {
    bool isRecording = false;
    bool isPaused = false;
    std::string currentMicrophoneName = "System Default";
    std::optional<std::string> currentMicrophoneUID;
    bool isMicrophoneMuted = false;
    bool isSystemAudioEnabled = true;
    bool isSystemAudioAvailable = true;
    std::optional<std::string> currentWarning;
  };

  // Main thread. Starts nothing: no stream, timer or file exists until startRecording().
  static std::shared_ptr<AudioRecorder> create(Dependencies dependencies);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // Main thread: the published state and who is told after it changed.
  const PublishedState& published() const { return published_; }
  void setPublishedStateObserver(std::function<void()> observer) { publishedObserver_ = std::move(observer); }
  // Main thread: a notice of the coordinator's shown where the recorder's warnings are shown.
  void setCurrentWarning(std::optional<std::string> warning);
  RecordingMeterStore& meterStore() { return meterStore_; }
  AudioInputDeviceManager& devices() { return *devices_; }

  // Main thread: chosen by the coordinator before each start (the local-transcript modes).
  bool writesStereoChannelSidecar = false;

  // Main thread. Creates the session folder and its files inside `sessionsFolder` (made when
  // missing), starts the microphone, the system audio, the channel activity and the supervision;
  // returns the URL of recording.wav. Throws RecorderError (recordingAlreadyInProgress,
  // insufficientDiskSpace, formatCreationFailed) or the file system's error; a start that fails
  // after creating the session folder removes it again. Blocks on the disk and the sound server:
  // refused on a main thread that runs an event loop, which begins a start instead.
  std::filesystem::path startRecording(const std::filesystem::path& sessionsFolder);
  // Main thread. Closes the files (the audio still buffered is written first) and returns the
  // recording's URL; nullopt when idle. Blocks like startRecording.
  std::optional<std::filesystem::path> stopRecording();

  // How a start begun on the main thread ended: recording.wav's URL, or what the start threw.
  struct StartOutcome {
    std::optional<std::filesystem::path> recordingURL;
    std::exception_ptr error;
  };
  // Main thread; returns at once. The start of startRecording, done on the control queue with the
  // sessions folder `sessionsFolder` gives there (it may read and write settings); `done` runs on the
  // main thread once the published state shows the outcome. While a start or a stop is under way,
  // another start fails with recordingAlreadyInProgress.
  void beginStartRecording(std::function<std::filesystem::path()> sessionsFolder,
                           std::function<void(StartOutcome)> done);
  // Main thread; returns at once. The stop of stopRecording on the control queue; `afterClose` runs
  // there too, once the files are final, with the recording's URL (nullopt when idle) for the
  // caller's own file work, and `done` then runs on the main thread with that URL as `afterClose`
  // left it. A stop while a start is under way follows the start.
  void beginStopRecording(std::function<void(std::optional<std::filesystem::path>& audio)> afterClose,
                          std::function<void(std::optional<std::filesystem::path>)> done);
  // Main thread: a start or stop begun and not yet done.
  bool isChangingState() const { return pendingChanges_ > 0; }
  void pauseRecording();
  void resumeRecording();

  // Main thread (moves itself there): the user's microphone choice, "__system_default__" to follow
  // the system default.
  void selectMicrophone(const std::string& uid);
  // Any thread.
  void setMicrophoneMuted(bool muted);

  // Any thread. Recorded seconds of the current (or last) capture, pauses excluded, never negative:
  // measured on the recorder's steady timeline, so a step of the wall clock changes nothing. The
  // first reads now; the second at a wall-clock date (mapped onto the timeline as the wall clock
  // reads now).
  double elapsedRecordingTime() const;
  double elapsedRecordingTime(TimePoint at) const;
  RecordingSourceFreshness sourceFreshness() const;
  bool isActiveCaptureSession(const std::string& identifier) const;
  // Who is audible now (microphone, system audio, both, neither) over the last second or so of the
  // recording's channel activity; unknown before the first measured block and while nothing records.
  platform::LiveAudioChannelActivity liveChannelActivity() const;

  // Main thread: the results of the current or last capture.
  const std::optional<std::filesystem::path>& currentRecordingURL() const { return currentRecordingURL_; }
  const std::optional<std::filesystem::path>& currentSessionURL() const { return currentSessionURL_; }
  const std::optional<TimePoint>& recordingStartTime() const { return recordingStartTime_; }
  const std::optional<double>& lastRecordingDuration() const { return lastRecordingDuration_; }
  const std::optional<RecordingCaptureSummary>& lastCaptureSummary() const { return lastCaptureSummary_; }

  // The recorder's events. The first three run on the main thread (set them there).
  std::function<void(const Error& error)> onRecordingError;
  std::function<void(const std::string& warning)> onRecordingWarning;
  std::function<void(const std::string& recovery)> onRecordingRecovered;
  // On the capture control queue, for every alarm raised or cleared.
  void setOnAlarmEvent(std::function<void(const RecordingAlarmEvent&)> callback);
  // Every block about to be written to recording.wav, as 16 kHz mono floats (samples / 32768) with
  // the position of its first sample in the file, delivered on the audio-processing queue whether
  // or not the write then succeeds (live transcription).
  platform::LiveAudioSource& liveAudio() { return liveAudio_; }
  // Main thread: the stand-in permission answer after every system-audio start.
  std::function<void(bool granted)> onSystemAudioPermission;

  // Free bytes of the volume holding `folder` (statvfs); nullopt when it cannot be read.
  static std::optional<std::int64_t> defaultAvailableDiskBytes(const std::filesystem::path& folder);

  // The preference key under which a recording stopped because its session folder went away, or
  // refused the recording's final state, is remembered (StoppedRecordingFolders), for the launch
  // that finds it again once its disk is back: a pulled or failed disk takes nothing of the
  // recording's end, so its own files cannot tell.
  static constexpr const char* unavailableFoldersKey = StoppedRecordingFolders::preferenceKey;

  // For tests: waits until the processing, system-audio and control queues have run what they hold,
  // and the files took what was handed to them.
  void waitUntilIdle();
  // For tests and the health timer: one supervision round, on the control queue.
  void runHealthTickNow();

 private:
  explicit AudioRecorder(Dependencies dependencies);
  void install();
  // Main thread: the published microphone follows the device list while nothing records.
  void publishIdleMicrophone();
  friend class AudioRecorderTestAccess;

  // --- nested records -------------------------------------------------------------------------
  struct CaptureStats {
    std::int64_t microphoneBuffersArrived = 0;
    std::optional<TimePoint> lastMicrophoneArrivalAt;
    std::int64_t microphoneBuffersWritten = 0;
    std::optional<TimePoint> lastMicrophoneWrittenAt;
    std::int64_t microphoneConversionErrors = 0;
    std::int64_t microphoneEmptyConversions = 0;
    std::optional<std::string> lastMicrophoneConversionError;
    bool microphoneRepairSignalPending = false;
    std::int64_t totalWrittenBuffers = 0;
    std::int64_t totalFramesWritten = 0;
    std::optional<TimePoint> lastSuccessfulWriteAt;
    std::optional<TimePoint> lastAudibleAudioAt;
    float lastMixedAudioPeak = 0;
    float lastMixedAudioRMS = 0;
    bool silenceWarningReported = false;
    std::int64_t writeFailures = 0;
    std::optional<TimePoint> firstWriteFailureAt;
    // Audio of the blocks the disk refused, and what it took since its last refusal: a run of
    // failures ends only once the disk takes audio again for writeRecoveredAfter.
    std::int64_t framesNotWritten = 0;
    std::int64_t framesWrittenSinceFailure = 0;
    std::optional<std::string> lastWriteError;
    std::optional<TimePoint> lastSystemAudioConsumedAt;
    std::optional<TimePoint> microphoneExpectedSince;
    bool systemAudioEnabled = false;
    platform::MicrophoneDeliveryLedger deliveryLedger;
    platform::MicrophoneZeroDetector zeroDetector;
  };

  struct SystemAudioCounters {
    bool started = false;
    std::int64_t buffers = 0;
    std::int64_t frames = 0;
    std::int64_t framesMixed = 0;
    std::int64_t framesDropped = 0;
    std::int64_t framesWrittenWithoutMicrophone = 0;
    std::int64_t conversionErrors = 0;
    std::optional<TimePoint> lastBufferAt;
    std::optional<TimePoint> lastAudibleAt;
    float lastPeak = 0;
    float lastRMS = 0;
  };

  struct RecordingHealthSnapshot {
    CaptureStats stats;
    SystemAudioCounters system;
    std::int64_t systemPendingFrames = 0;
    bool microphoneDeliversOnlyZeros = false;
    std::optional<std::int64_t> availableDiskBytes;
  };

  struct MicrophoneTransition {
    TimePoint timestamp;
    std::optional<std::string> uid;
    std::string name;
    std::string reason;
    bool muted = false;
  };

  struct MicrophoneFallback {
    TimePoint timestamp;
    std::string fromName;
    std::optional<std::string> fromUID;
    std::optional<std::string> previousOverrideUID;
    std::string toName;
    std::string reason;
  };

  struct FallbackVerification {
    TimePoint since;
    TimePoint checkAt;
  };

  struct ActiveAlarm {
    RecordingAlarmSeverity severity = RecordingAlarmSeverity::warning;
    std::string detail;
    TimePoint since;
  };

  // The microphone "engine": one record stream on the bound device.
  struct Engine {
    std::unique_ptr<platform::CaptureStream> stream;
    platform::PcmFormat format;
    std::uint64_t generation = 0;  // the build that opened the stream
    // Set by the stream's own thread when it ends; read on the control queue.
    struct StreamEnd {
      std::atomic<bool> reached{false};
    };
    std::shared_ptr<StreamEnd> ended = std::make_shared<StreamEnd>();
    bool isRunning() const { return stream && !ended->reached.load() && stream->isRunning(); }
  };

  // --- lifecycle (3.102) ----------------------------------------------------------------------
  // The new session folder's recording.wav URL.
  std::filesystem::path prepareSessionFolder(const std::filesystem::path& base);
  struct StartInput {
    std::string identifier;
    std::unique_ptr<platform::WavWriter> recordingFile;
    std::unique_ptr<platform::WavWriter> sidecarFile;
    std::optional<std::filesystem::path> channelActivityFolder;
    std::filesystem::path sessionFolder;
    std::shared_ptr<const platform::HeldFolder> heldFolder;
    std::filesystem::path sessionsFolder;
    bool systemAudioWanted = false;
  };
  // What the main thread decides for a start; the rest is done on the control queue.
  struct StartPlan {
    std::string identifier;
    bool systemAudioWanted = false;
    bool sidecarWanted = false;
  };
  struct Started {
    std::filesystem::path recordingURL;
    TimePoint startedAt;
  };
  StartPlan planStart();
  // Control queue: the session folder, its files and the capture; a failure removes the folder.
  Started startFromPlan(const StartPlan& plan, const std::filesystem::path& sessionsFolder);
  void applyStarted(const Started& started);
  void applyStartFailure();
  void pendingChangeDone();
  // Main thread: the notice of a stop that waits for the recording's disk, armed (none while idle).
  std::shared_ptr<platform::StopWaitNotice> armStopNotice();
  TimePoint startOnControlQueue(StartInput input);
  // Main thread, after closeRecordingFiles.
  void applyStopped(const RecordingCaptureSummary& summary);
  RecordingCaptureSummary closeRecordingFiles(double recordedSeconds);
  void resetCaptureState(bool systemAudioEnabled);
  double finalRecordingDuration(TimePoint at);
  // Recorded seconds at a moment of the timeline.
  double elapsedAt(TimePoint moment) const;
  void handleMicrophoneBuffer(platform::PcmBuffer buffer, TimePoint capturedAt);
  std::optional<std::int64_t> availableDiskBytes(const std::filesystem::path& folder) const;

  // --- engine and microphone (3.104, 3.105) ---------------------------------------------------
  void startAudioEngine(const std::string& reason, bool resetDeliveryBaseline);
  void stopAudioEngine();
  platform::AudioInputDevice bindInputDevice(const std::string& reason);
  void recordMicrophoneTransition(const std::optional<platform::AudioInputDevice>& device,
                                  const std::string& reason);
  void resetDeliveryBaseline(TimePoint at);
  void rebaselineAfterResume();
  void scheduleConfigurationChange(std::uint64_t engineGeneration);
  void applyConfigurationChange(const std::string& reason);
  bool isMicrophoneUnstable(TimePoint at);
  void switchToBuiltInMicrophone(const std::string& reason, const std::string& detail);
  void verifyMicrophoneFallback(TimePoint at);
  void applyManualMicrophoneSelection(const std::string& previousSelectionID, bool changed);
  void onBackendEvent(platform::CaptureBackendEvent event);

  // --- repair (3.109) -------------------------------------------------------------------------
  void scheduleCaptureRepair(const std::string& reason, TimePoint at);
  void planCaptureRepair(TimePoint at, const std::string& reason);
  bool isMicrophoneDelivering(TimePoint at);
  void performCaptureRepair(const std::string& reason);
  void handleRepairFailure(const Error& error, const std::string& context, bool countsAsAttempt);
  void reportMicrophoneLossIfNeeded();
  bool canSwitchToBuiltInMicrophone(const std::vector<platform::AudioInputDevice>& devices) const;

  // --- supervision (3.110) --------------------------------------------------------------------
  void startHealthTimer();
  void healthTick();
  void checkMainThreadHeartbeat(TimePoint at);
  void ensureAudioEngineRunning();
  void checkCaptureDelivery(const RecordingHealthSnapshot& snapshot, TimePoint now,
                            TimePoint captureStartedAt);
  void noteCaptureRecovered();
  void checkMicrophoneZeros(const RecordingHealthSnapshot& snapshot, TimePoint now);
  void checkAudibleAudio(const RecordingHealthSnapshot& snapshot, TimePoint now, TimePoint captureStartedAt);
  void checkDiskSpace(const RecordingHealthSnapshot& snapshot, TimePoint now);
  // The session folder is still where the recording made it; else the recording stops with a
  // critical alarm that names it (once).
  bool checkSessionFolder();
  void rememberStoppedFolder(const std::filesystem::path& folder, TimePoint at, StoppedRecordingFolders::Cause cause);

  // --- system audio (3.112, 3.118) ------------------------------------------------------------
  void startSystemAudioCapture(const std::string& sessionID, bool requestPermission);
  void handleSystemAudioStartResult(const std::string& captureID, const std::optional<std::string>& error,
                                    bool permissionDenied);
  void handleSystemAudioStreamStopped(const std::string& reason, const std::string& captureID);
  void superviseSystemAudio(std::optional<TimePoint> lastConsumedAt, TimePoint now);
  void restartSystemAudioCapture(const std::string& reason, TimePoint now);
  void stopSystemAudioCapture();
  bool isSystemAudioFlowing(TimePoint at) const;
  void checkSystemAudioDrops(const RecordingHealthSnapshot& snapshot, TimePoint now);
  // Asks for one mix pass on the audio-processing queue (at most one is queued at a time).
  void scheduleMixPass();
  // Converts and queues one system-audio buffer on the audio-processing queue; true when audio is
  // pending for a mix pass.
  bool handleSystemAudioBuffer(const platform::PcmBuffer& buffer, const std::string& sessionID,
                               const std::string& captureID, TimePoint capturedAt);
  // Writes what the mixer lets through now (everything with `final`).
  void runMixPass(bool final);

  // --- alarms and warnings (3.113) ------------------------------------------------------------
  // Raising an alarm already active with the same severity changes nothing, unless `updated` asks
  // for its detail to follow (a figure that grows while the alarm stands).
  void raiseAlarm(RecordingAlarmCode code, RecordingAlarmSeverity severity, const std::string& detail,
                  bool updated = false);
  void clearAlarm(RecordingAlarmCode code, const std::string& detail);
  void postWarning(const std::string& text, bool notify);
  void postRecovery(const std::string& text, const std::optional<std::string>& replacement);
  void withdrawWarning(const std::string& prefix);
  void reportRecordingFailure(const platform::RecorderError& error);

  // --- health file (3.114) --------------------------------------------------------------------
  RecordingHealthSnapshot makeHealthSnapshot(bool includeDiskSpace);
  // False only when the file was to be written and its folder refused it.
  bool writeRecordingHealth(const std::string& status,
                            std::optional<RecordingHealthSnapshot> snapshot = std::nullopt,
                            std::optional<std::string> error = std::nullopt,
                            std::optional<bool> isRecording = std::nullopt);
  platform::Json microphoneHealthFields();
  RecordingCaptureSummary makeCaptureSummary(double recordedSeconds);
  // Audio of this recording the disk does not keep: what it refused or never got, and what it took
  // without the sync that would keep it.
  std::int64_t framesNotKept();

  // --- writing (3.117, 3.118, 3.119) ----------------------------------------------------------
  void processMicrophoneBuffer(const platform::PcmBuffer& buffer, TimePoint capturedAt);
  // Queues converted microphone samples (muted when asked) and writes what may be written; with
  // fileWriteLock_ held.
  void processMicrophoneSamples(std::vector<std::int16_t>& samples, TimePoint capturedAt);
  // What the disk did with recording.wav's audio (its write queue's thread, or the processing queue
  // for audio the memory could not hold): the run of failures the disk alarm tells.
  void countWriteFailure(std::uint64_t frames, const std::string& error, TimePoint at);
  void countWrittenToDisk(std::uint64_t frames);
  void runMixPassLocked(bool final);
  void handleMicrophoneConversionFailure(const std::string& message);
  void reportMicrophoneConversionFailure();
  // One mixed block into recording.wav, the sidecar and the channel activity; fileWriteLock_ held.
  void writeRecordingBlock(const platform::CaptureMixer::Block& block);
  // At the end of a recording, the complete bins still waiting for their look-ahead (processing queue).
  void finishEchoEstimates();
  void writeStereoSidecar(const platform::CaptureMixer::Block& block);
  void updateSilenceState(const std::vector<std::int16_t>& block);
  std::optional<std::filesystem::path> prepareChannelActivityDirectory(const std::filesystem::path& folder);
  void checkpointChannelActivityIfDue(const std::string& status, TimePoint at);
  void writeChannelActivitySnapshot(const std::string& status, bool final);

  // --- helpers ---------------------------------------------------------------------------------
  // Every elapsed time the recorder measures (what the file may hold, how long it ran, stalls,
  // silences, pauses) is on the steady timeline; the wall clock names the folder and stamps the
  // events and the health file's dates (stamp, wallNow).
  TimePoint now() const { return timeline_.now(); }
  TimePoint wallNow() const { return clock_->now(); }
  TimePoint stamp(TimePoint moment) const { return timeline_.date(moment); }
  std::string dateText(TimePoint moment) const;
  bool onControlQueue() const { return controlQueue_.isCurrent(); }
  template <typename Work>
  void onControl(Work work);  // runs inline on the control queue, else posts (recorder held weakly)
  template <typename Work>
  void onMain(Work work);  // posts to the main thread (recorder held strongly until it ran)
  void notifyPublished();
  static std::string newIdentifier();

  // --- dependencies ---------------------------------------------------------------------------
  std::shared_ptr<platform::CaptureBackend> backend_;
  platform::TaskScope tasks_;
  std::unique_ptr<platform::Preferences> ownPreferences_;
  platform::Preferences* preferences_;
  // The mix levels, read again at most every half second (audio-processing queue).
  platform::MixLevels mixLevels_;
  std::chrono::steady_clock::time_point mixLevelsReadAt_{};
  std::shared_ptr<AudioInputDeviceManager> devices_;
  platform::Clock* clock_;
  platform::SteadyTimeline timeline_;
  std::shared_ptr<RecorderScheduler> scheduler_;
  std::function<std::optional<std::int64_t>(const std::filesystem::path&)> diskSpace_;
  int backendListener_ = 0;

  // --- main thread ----------------------------------------------------------------------------
  PublishedState published_;
  std::function<void()> publishedObserver_;
  RecordingMeterStore meterStore_{10};
  std::optional<std::filesystem::path> currentRecordingURL_;
  std::optional<std::filesystem::path> currentSessionURL_;
  std::optional<TimePoint> recordingStartTime_;
  std::optional<double> lastRecordingDuration_;
  std::optional<RecordingCaptureSummary> lastCaptureSummary_;
  int pendingChanges_ = 0;  // starts and stops begun and not yet done
  std::vector<std::function<void()>> afterPendingChanges_;  // stops asked for meanwhile, in order

  // --- callbacks (callbackLock_) --------------------------------------------------------------
  std::mutex callbackLock_;
  std::function<void(const RecordingAlarmEvent&)> onAlarmEvent_;
  platform::LiveAudioBroadcaster liveAudio_;

  // --- queues ---------------------------------------------------------------------------------
  platform::SerialQueue controlQueue_{"com.murmelvane.captureControl"};
  platform::SerialQueue audioProcessingQueue_{"com.murmelvane.audioProcessing"};
  platform::SerialQueue channelActivityWriteQueue_{"murmelvane.channel-activity-writer"};

  // --- lifecycle (lifecycleLock_) -------------------------------------------------------------
  mutable std::mutex lifecycleLock_;
  std::optional<std::string> activeRecordingSessionID_;
  bool capturePaused_ = false;
  std::optional<TimePoint> resumedAt_;
  std::optional<TimePoint> timingStartedAt_;
  double accumulatedPauseTime_ = 0;
  std::optional<TimePoint> pauseStartTime_;

  // --- control queue --------------------------------------------------------------------------
  std::optional<std::string> controlSessionID_;
  std::optional<TimePoint> captureStartedAt_;
  std::optional<std::filesystem::path> sessionFolderURL_;
  // Held beside the session's health file from the folder's creation until the last write there:
  // whoever looks at the session (the tool, a launch of another process-id namespace) tells by it
  // that this recording still runs.
  std::optional<platform::OwnerLock> writerLock_;
  // The session folder as the start made it, held open: the health file is written into it and the
  // files written by path are written only while the path still names it.
  std::shared_ptr<const platform::HeldFolder> heldFolder_;
  // The session folder went away during this capture (its stop tells it in the health file).
  bool folderUnavailable_ = false;
  // The folder the latest start created its session in: its volume's free space counts once the
  // session folder is gone. Control queue.
  std::optional<std::filesystem::path> sessionsFolder_;
  std::optional<RecordingCaptureSummary> closingSummary_;  // for the final health file
  Engine engine_;
  std::uint64_t engineGeneration_ = 0;
  std::optional<std::uint32_t> engineDeviceID_;
  std::optional<std::string> captureMicrophoneUID_;
  std::string captureMicrophoneName_ = "No microphone";
  std::optional<TimePoint> captureActiveSince_;
  std::optional<TimePoint> deliveryExpectedSince_;
  std::optional<std::string> microphoneOverrideUID_;
  std::optional<MicrophoneFallback> microphoneFallback_;
  bool builtInFallbackRejected_ = false;
  std::optional<FallbackVerification> fallbackVerification_;
  platform::MicrophoneConfigurationChurn microphoneChurn_;
  std::int64_t totalMicrophoneConfigurationChanges_ = 0;
  RecorderScheduler::Handle pendingConfigurationChange_;
  int captureRepairAttempts_ = 0;
  int captureRepairsSinceRecovery_ = 0;
  std::optional<TimePoint> lastCaptureRepairAttemptAt_;
  std::optional<std::string> lastCaptureRepairReason_;
  RecorderScheduler::Handle scheduledCaptureRepair_;
  platform::DeliveryConfirmation microphoneConfirmation_;
  platform::DeliveryConfirmation fileConfirmation_;
  bool writeStallWarningReported_ = false;
  bool microphoneStallWarningReported_ = false;
  bool microphoneLossReported_ = false;
  int silenceEngineRecoveryAttempts_ = 0;
  std::optional<TimePoint> lastSilenceEngineRecoveryAt_;
  platform::SystemAudioSupervisor systemAudioSupervisor_;
  std::shared_ptr<SystemAudioCapture> systemAudioCapture_;
  platform::Tasks::Handle systemAudioStartTask_;
  bool systemAudioEnabledForSession_ = false;
  bool systemAudioEverStarted_ = false;
  std::optional<TimePoint> lastSystemAudioSilenceRestartAt_;
  std::optional<std::string> lastSystemAudioRecoveryReason_;
  std::optional<std::string> systemAudioWarning_;
  bool systemAudioStallWarningReported_ = false;
  std::map<RecordingAlarmCode, ActiveAlarm> activeAlarms_;
  std::int64_t lastObservedSystemAudioDrops_ = 0;
  std::optional<TimePoint> lastSystemAudioDropAt_;
  bool lowDiskWarningReported_ = false;
  bool criticalDiskWarningReported_ = false;
  std::optional<std::int64_t> lastAvailableDiskBytes_;
  int tickCount_ = 0;
  RecorderScheduler::Handle healthTimer_;
  std::uint64_t healthTimerGeneration_ = 0;

  // --- files and converters (fileWriteLock_) --------------------------------------------------
  // The files are written by their write queues: nothing done under this lock waits on the disk
  // (their drain and close run on the control queue without it).
  std::mutex fileWriteLock_;
  std::unique_ptr<platform::WavWriteQueue> audioFile_;
  std::unique_ptr<platform::WavWriteQueue> stereoChannelFile_;
  double writeQueueSeconds_;
  std::unique_ptr<platform::Resampler> converter_;
  // Audio-processing queue, with fileWriteLock_ held.
  std::vector<std::int16_t> convertedScratch_;
  std::vector<std::int16_t> sidecarScratch_;
  platform::CaptureMixer::Block mixedBlock_;
  platform::MeterLevels microphoneMeter_;
  // The mixed meter reads a tenth of a second at a time, the most the meters are published at:
  // the mixer's blocks follow the sound server's uneven pieces, and a meter of each block alone
  // jumps on a steady signal (and redraws the bars it drives).
  platform::AudioLevelsWindow mixedMeterWindow_{static_cast<std::size_t>(platform::CaptureMixer::sampleRate / 10)};
  bool mixedMeterWindowHasMicrophone_ = false;

  // --- system audio (systemAudioLock_) --------------------------------------------------------
  std::mutex systemAudioLock_;
  std::optional<std::string> currentSystemAudioCaptureID_;
  bool systemAudioTargetReady_ = false;
  std::unique_ptr<platform::Resampler> systemAudioConverter_;
  platform::CaptureMixer systemAudioMix_;
  bool mixPassScheduled_ = false;
  SystemAudioCounters systemAudioCounters_;
  std::int64_t sysBufferLogCount_ = 0;
  std::int64_t mixLogCount_ = 0;
  // Frames taken from the mixer in this recording: it never holds more than the time it ran.
  std::uint64_t mixFramesTaken_ = 0;
  // The recorded time the last pass of a stop may fill (the stop's own figure, not the later clock).
  std::optional<double> finalMixSeconds_;
  std::vector<std::int16_t> systemConvertedScratch_;  // audio-processing queue, lock held
  // How much of the microphone is the loudspeakers' echo, bin by bin: used on the
  // audio-processing queue only; its results go to channelActivity_ under statsLock_.
  platform::ChannelEchoEstimator echoEstimator_;

  // --- statistics and channel activity (statsLock_) -------------------------------------------
  mutable std::mutex statsLock_;
  CaptureStats captureStats_;
  platform::ChannelActivity channelActivity_{
      static_cast<std::int64_t>(channelActivityBinSeconds * sampleRate)};
  std::optional<std::filesystem::path> channelActivityFolder_;
  std::uint64_t channelActivityWriteGeneration_ = 0;
  std::optional<TimePoint> lastChannelActivityCheckpointAt_;
  platform::LiveAudioChannelActivity liveAudioActivity_ = platform::LiveAudioChannelActivity::unknown;

  // --- microphone state (microphoneStateLock_) ------------------------------------------------
  mutable std::mutex microphoneStateLock_;
  bool microphoneMutedState_ = false;
  std::string microphoneNameMirror_ = "System Default";
  std::optional<std::string> microphoneUIDMirror_;
  std::vector<MicrophoneTransition> microphoneTransitions_;

  // --- heartbeat, failure report --------------------------------------------------------------
  std::mutex heartbeatLock_;
  std::optional<TimePoint> lastMainHeartbeatAt_;
  std::mutex errorReportLock_;
  bool recordingHealthErrorReported_ = false;
  std::optional<std::string> recordingHealthFailure_;
};

template <typename Work>
void AudioRecorder::onControl(Work work) {
  if (controlQueue_.isCurrent()) {
    work();
    return;
  }
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  controlQueue_.async([weak, work = std::move(work)]() mutable {
    if (auto self = weak.lock()) work();
  });
}

template <typename Work>
void AudioRecorder::onMain(Work work) {
  auto self = shared_from_this();
  platform::MainThread::post([self, work = std::move(work)]() mutable { work(); });
}

}  // namespace murmelvane::app
