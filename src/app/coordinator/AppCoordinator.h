// The application's central object: owns the recorder, starts, pauses, stops and hands recordings
// to processing, turns the recorder's errors and warnings into an orderly end or an alarm, keeps
// the processing activities with their estimates, wires the hotkeys and meeting alerts, runs the
// launch recovery and the discards through the pieces that own those rules, and publishes all of
// it (the Gemini key's state included) as properties for the views.
// Threading: a QObject of the main thread; every member is called there. The one value read off
// it is the live session token, which the recorder's audio-processing queue tests under its lock.
#pragma once

#include <QObject>
#include <QVariant>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/audio/AudioRecorder.h"
#include "app/coordinator/CoordinatorNotices.h"
#include "app/coordinator/GeminiKeyStatus.h"
#include "app/coordinator/InterruptedCaptureRepair.h"
#include "app/coordinator/InterruptedSessionRecovery.h"
#include "app/coordinator/LiveSessionTokenBox.h"
#include "app/coordinator/ProcessingActivityBook.h"
#include "app/coordinator/RecordingPrerequisiteWarning.h"
#include "app/coordinator/RecordingState.h"
#include "app/coordinator/SessionDiscarding.h"
#include "app/coordinator/ports/CoordinatorPorts.h"
#include "app/pipeline/ProcessingPipeline.h"
#include "app/sessions/SessionDiscard.h"
#include "app/transcription/ProcessingMode.h"
#include "core/calendar/CalendarEvent.h"
#include "core/recap/AIProvider.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/TaskGroup.h"
#include "platform/Tasks.h"

namespace murmelvane::platform {
class GlobalHotkeys;
}

namespace murmelvane::app {

class CalendarManager;
class CloudSyncManager;
class HotkeyManager;
class LiveTranscriptionService;
class ProcessingEstimates;
class RecordingAlarm;
class RecordingAlarmCenter;
class WhisperServiceModel;

class AppCoordinator : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString recordingState READ recordingStateForView NOTIFY recordingStateChanged)
  Q_PROPERTY(bool isAPIKeyValid READ isAPIKeyValid NOTIFY geminiKeyStateChanged)
  Q_PROPERTY(bool isGeminiAPIKeyChecking READ isGeminiAPIKeyChecking NOTIFY geminiKeyStateChanged)
  Q_PROPERTY(
      QString geminiAPIKeyStatusMessage READ geminiAPIKeyStatusMessageForView NOTIFY geminiKeyStateChanged)
  Q_PROPERTY(
      int backgroundProcessingCount READ backgroundProcessingCount NOTIFY backgroundProcessingCountChanged)
  Q_PROPERTY(QVariantList processingActivities READ processingActivitiesForView NOTIFY processingChanged)
  Q_PROPERTY(
      QVariantMap latestProcessingActivity READ latestProcessingActivityForView NOTIFY processingChanged)
  Q_PROPERTY(QString processingStatusText READ processingStatusTextForView NOTIFY processingChanged)
  Q_PROPERTY(QVariant processingStartedAt READ processingStartedAtForView NOTIFY processingChanged)
  Q_PROPERTY(QVariant processingEstimatedTotalSeconds READ processingEstimatedTotalSecondsForView NOTIFY
                 processingChanged)
  Q_PROPERTY(
      int processingEstimateSampleCount READ processingEstimateSampleCountForView NOTIFY processingChanged)
  Q_PROPERTY(QVariantMap lastResult READ lastResultForView NOTIFY lastResultChanged)
  Q_PROPERTY(QString recordingPrerequisiteWarning READ recordingPrerequisiteWarningForView NOTIFY
                 recordingPrerequisiteWarningChanged)

 public:
  // Runs work after a delay on the main thread; the returned function cancels it.
  using Scheduler = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;

  struct Dependencies {
    std::shared_ptr<AudioRecorder> recorder;       // required
    platform::Preferences* preferences = nullptr;  // the application's domain; required
    const platform::Clock* clock = &platform::Clock::system();
    RecordingAlarm* alarm = nullptr;
    RecordingAlarmCenter* alarmCenter = nullptr;
    WhisperServiceModel* whisper = nullptr;
    LiveTranscriptionService* liveTranscription = nullptr;
    ProcessingEstimates* estimates = nullptr;
    HotkeyManager* hotkeys = nullptr;
    platform::GlobalHotkeys* globalHotkeys = nullptr;
    CalendarManager* calendar = nullptr;
    // Opens a meeting link in the account's browser profile; the calendar manager's when empty.
    std::function<void(const std::string& link, const std::string& accountEmail,
                       std::function<void(bool)> done)>
        openMeetingLink;
    CloudSyncManager* cloudSync = nullptr;
    // The recordings root; the settings file's data directory when empty.
    std::function<std::filesystem::path()> dataDirectory;
    // The pipeline's own services; the coordinator fills in its parts (discards, notifications,
    // estimates, the provider, the observer).
    ProcessingPipeline::Environment pipeline;
    // The Gemini key in the keychain (empty when none).
    std::function<std::optional<std::string>()> storedGeminiKey;
    // The checks behind the Gemini key's state; without it the stored key is never taken as valid.
    std::shared_ptr<const GeminiKeyVerification> geminiKeyVerification;
    std::function<std::optional<std::string>()> storedOpenAIKey;
    CoordinatorPorts ports;
    Scheduler scheduler;  // QTimer on this object when empty
  };

  explicit AppCoordinator(Dependencies dependencies, QObject* parent = nullptr);
  ~AppCoordinator() override;

  // Starts the launch work: the callbacks, the hotkeys, meeting detection, the Whisper preload after
  // 750 ms and the launch sweep, one step after the other. The saved Gemini key's check starts with
  // the construction.
  void start();

  // --- published state --------------------------------------------------------------------------
  RecordingState recordingState() const { return recordingState_; }
  bool isAPIKeyValid() const { return geminiKey_->fields().isAPIKeyValid; }
  bool isGeminiAPIKeyChecking() const { return geminiKey_->fields().isGeminiAPIKeyChecking; }
  const std::optional<std::string>& geminiAPIKeyStatusMessage() const {
    return geminiKey_->fields().geminiAPIKeyStatusMessage;
  }
  int backgroundProcessingCount() const { return backgroundProcessingCount_; }
  const ProcessingActivityBook& processing() const { return processing_; }
  std::optional<ProcessingActivity> latestProcessingActivity() const { return processing_.latest(); }
  const std::optional<ProcessingResult>& lastResult() const { return lastResult_; }
  const std::optional<RecordingPrerequisiteWarning>& recordingPrerequisiteWarning() const {
    return prerequisiteWarning_;
  }
  const std::optional<std::filesystem::path>& currentAudioURL() const { return currentAudioURL_; }
  AudioRecorder& audioRecorder() { return *recorder_; }
  const SessionDiscardTracker& discardTracker() const { return discardTracker_; }
  bool isProcessing(const std::string& sessionPath) const {
    return processingSessionFolders_.count(sessionPath) > 0;
  }
  bool hasLiveTranscriptionSession() const { return liveSessionID_.has_value(); }

  // --- the Gemini key ---------------------------------------------------------------------------
  const GeminiKeyStatus& geminiKeyStatus() const { return *geminiKey_; }
  void checkSavedGeminiAPIKey() { geminiKey_->checkSavedGeminiAPIKey(); }
  // `done` gets whether the entered key was accepted and stored.
  void verifyGeminiAPIKey(const std::string& entered, std::function<void(bool)> done = {});
  void removeGeminiAPIKey() { geminiKey_->removeGeminiAPIKey(); }
  // Runs the work once no check of the Gemini key is running (at once when none is).
  void whenGeminiKeyChecked(std::function<void()> work) { geminiKey_->whenSettled(std::move(work)); }

  // --- recording --------------------------------------------------------------------------------
  Q_INVOKABLE void handleHotkeyPressed();
  void requestStartRecording(const std::optional<CalendarEvent>& calendarEvent);
  Q_INVOKABLE void requestStartRecording() { requestStartRecording(std::nullopt); }
  void beginRecordingStart();
  bool startRecording(const std::optional<InterruptedRecording>& resuming = std::nullopt);
  bool resumeRecordingAutomatically(const InterruptedRecording& interrupted);
  Q_INVOKABLE void stopRecording();
  Q_INVOKABLE void togglePause();
  Q_INVOKABLE void toggleOverlay();
  void showOverlay();
  void scheduleOverlayRecovery();
  void ensureOverlayVisible(const std::string& reason);
  Q_INVOKABLE void toggleLiveTranscription();
  void startLiveTranscription();
  void stopLiveTranscription();
  Q_INVOKABLE void performPrerequisiteWarningAction();
  // The folder being recorded, standardised; none while idle.
  std::optional<std::filesystem::path> activeRecordingFolder() const;
  // Throws the recording away: marked, never processed, moved to the Trash once the alarm model has
  // written its last event. With an expected folder, only when that folder is still being recorded.
  void discardCurrentRecording(const std::optional<std::filesystem::path>& expectedFolder = std::nullopt);
  // A session being recorded or processed is marked and goes to the Trash when it ends; a finished
  // one goes now, and a failed move is reported with the folder left unmarked.
  void discardSession(const std::filesystem::path& folder,
                      std::function<void(SessionDiscarding::Outcome)> done);
  // The activity row's discard: `done` gets nullopt when no job has that key.
  void discardProcessingActivity(const std::string& key,
                                 std::function<void(std::optional<SessionDiscarding::Outcome>)> done);
  // The Trash move of a discarded session; a failure is told in a notification.
  void moveDiscardedSessionToTrash(const std::filesystem::path& folder);
  // A quit or the end of the desktop session while a recording runs: stop it and hand it to
  // processing, so nothing captured is lost. True when a recording was stopped.
  bool stopRecordingForQuit();

  // A meeting link opened from a meeting alert, remembered for the next start request.
  void openMeetingLink(const CalendarEvent& event);
  void showCallDetectedAlert();
  void showMeetingStartingAlert(const CalendarEvent& event);
  void showMeetingUnderWayAlert(const CalendarEvent& event);

  // The recorder's callbacks (also called directly by tests).
  void handleRecordingError(const Error& error);
  void handleRecordingWarning(const std::string& text);
  void handleRecordingRecovered(const std::string& text);

  // --- processing -------------------------------------------------------------------------------
  // The guard of every hand-off: false when the session is already being processed or was discarded.
  bool beginPostProcessing(const std::filesystem::path& audioFile);
  void endPostProcessing(const std::filesystem::path& audioFile);
  void beginProcessingActivity(const std::string& statusText,
                               const std::optional<ProcessingStageEstimate>& estimate,
                               const std::optional<std::string>& sessionPath,
                               const std::optional<std::string>& title = std::nullopt);
  void updateProcessingStage(const std::string& statusText,
                             const std::optional<ProcessingStageEstimate>& estimate,
                             const std::optional<std::string>& sessionPath);
  void removeProcessingActivity(const std::string& id);
  void clearProcessingStateIfIdle();
  void endProcessingPowerActivityIfIdle();
  std::optional<ProcessingStageEstimate> combinedEstimate(
      const std::optional<ProcessingStageEstimate>& current,
      const std::vector<std::optional<ProcessingStageEstimate>>& remainingStages,
      const std::string& sessionPath) const;
  std::optional<ProcessingStageEstimate> estimatedProcessingTime(ProcessingMode mode,
                                                                 double audioDurationSeconds);
  // The history's whole-job estimate with the provider's current model, effort and service tier.
  std::optional<ProcessingStageEstimate> totalProcessingEstimate(
      ProcessingMode mode, const std::optional<std::string>& whisperModel,
      const std::optional<std::string>& language, std::optional<AIProvider> provider,
      double audioDurationSeconds) const;
  // The recap step by transcript length, else by recorded duration.
  std::optional<ProcessingStageEstimate> recapEstimate(AIProvider provider,
                                                       std::optional<double> audioDurationSeconds,
                                                       std::optional<std::int64_t> transcriptLength) const;
  // Seconds a new recap of the session is expected to take.
  std::optional<double> recapRegenerationEstimate(const std::filesystem::path& sessionFolder) const;
  // Cancels the processing task of one session (a discard); true when one was running.
  bool cancelProcessing(const std::string& sessionPath);
  // --- launch recovery ----------------------------------------------------------------------------
  // Moves the marked folders whose discard a quit cut short.
  void finishInterruptedDiscards(std::function<void()> done = {}) {
    discarding_->finishInterruptedDiscards(std::move(done));
  }
  // Repairs recordings cut by a crash; one cut moments ago is resumed in a new recording.
  void repairInterruptedCaptures(std::function<void()> done = {}) {
    captureRepair_->repairInterruptedCaptures(std::move(done));
  }
  // Processes sessions a quit or crash left unprocessed; put off while a recording runs, it runs 3 s
  // after the recording ends.
  void recoverInterruptedSessions(std::function<void()> done = {}) {
    sessionRecovery_->recoverInterruptedSessions(std::move(done));
  }
  bool isRecoverySweepPending() const { return sessionRecovery_->isPending(); }

  // --- small reads shared with the pipeline -------------------------------------------------------
  AIProvider selectedAIProvider() const { return settings_.selectedAIProvider(); }
  ProcessingMode selectedProcessingMode() const { return settings_.selectedProcessingMode(); }
  bool isProviderConfigured(AIProvider provider) const;
  std::optional<std::string> validatedGeminiAPIKey() const;
  std::optional<std::string> whisperModelMissingMessage(ProcessingMode mode);
  std::optional<std::string> liveTranscriptUnavailableNotice();
  // True when the start may go on; otherwise the alert is up and "Record Only" runs `onRecordOnly`.
  bool showWhisperModelRequiredAlert(ProcessingMode mode, std::function<void()> onRecordOnly);

  // The processing mode's hand-off, run by tests on fixture folders too.
  void handOff(const std::filesystem::path& audioFile, ProcessingPipeline::RecordingRequest request);
  void handOffAudioOnly(const std::filesystem::path& audioFile, ProcessingPipeline::AudioOnlyRequest request);

  // The launch sweep's last step: sidecars of finished sessions that no longer hold a WAV.
  void removeLeftoverStereoSidecars(std::function<void()> done = {});
  // At most 3 uploads of the last 7 days that failed before, newest first; never while recording.
  void retryPendingDriveUploads();

  static constexpr double recentJoinSeconds = 900;
  static constexpr std::size_t driveRetryLimit = 3;
  static constexpr std::chrono::seconds driveRetryMaxAge{604'800};
  static constexpr std::chrono::milliseconds firstDriveRetryDelay{45'000};
  static constexpr std::chrono::milliseconds driveRetryInterval{21'600'000};
  static constexpr std::chrono::milliseconds whisperPreloadDelay{750};
  static constexpr std::chrono::milliseconds deferredRecoveryDelay{3000};

 signals:
  void recordingStateChanged();
  void geminiKeyStateChanged();
  void backgroundProcessingCountChanged();
  void processingChanged();
  void lastResultChanged();
  void recordingPrerequisiteWarningChanged();

 private:
  enum class EndReason { stop, error };
  void installRecorderCallbacks();
  void setupRecordingAlarmHooks();
  void setupHotkeyCallbacks();
  void setupMeetingDetection();
  void preloadWhisperModelAtLaunch();
  void runLaunchSweep();
  void scheduleDriveUploadRetries();
  void retryDriveUpload(std::vector<std::filesystem::path> folders, std::size_t index);
  void startAlarmSupervision(const std::filesystem::path& recordingURL);
  void checkRecordingPrerequisites(const std::string& generation);
  void updatePrerequisiteWarning(RecordingPrerequisiteProblem problem);
  void showCodexAttentionAlert(const CodexVerificationResult& result);
  void showDriveAttentionAlert(const DrivePreflightResult& result);
  void showCalendarAlert(const CalendarEvent& event, const std::string& contextText,
                         std::optional<double> busySnooze, std::optional<double> laterSnooze);
  // The common end of a capture: stop (a request) or error (the recorder's own failure).
  void endRecording(EndReason reason, const Error* error);
  void cancelPrerequisiteCheck();
  void setRecordingState(RecordingState state);
  void setLastResult(std::optional<ProcessingResult> result);
  void setPrerequisiteWarning(std::optional<RecordingPrerequisiteWarning> warning);
  // The recording ended (stopped, failed or discarded): a recovery sweep put off meanwhile runs later.
  void recordingEnded();
  // Whether the guard let the run start; `ended` runs on the main thread when it has ended.
  bool startPipelineRun(const std::filesystem::path& audioFile,
                        std::function<platform::Tasks::Handle(ProcessingPipeline&)> start,
                        std::function<void()> ended = {});
  void buildRecoveryPieces();
  InterruptedSessionRecovery::Exclusions recoveryExclusions() const;
  void processRecoveredSession(const InterruptedSessionRecovery::Handover& handover,
                               std::function<void()> done);
  std::filesystem::path dataDirectory() const;
  void handleRunEnded(const ProcessingRunResult& result);
  void handleStageChanged(const ProcessingActivityUpdate& update);
  ProcessingPipeline::Environment pipelineEnvironment();
  std::function<void()> after(std::chrono::milliseconds delay, std::function<void()> work);
  struct ProviderSetup {
    std::optional<std::string> model, reasoningEffort, serviceTier;
  };
  ProviderSetup providerSetup(std::optional<AIProvider> provider) const;
  void notify(const std::string& title, const std::string& body);
  platform::TimePoint now() const { return clock_->now(); }
  // Getters for the views.
  QString recordingStateForView() const;
  QString geminiAPIKeyStatusMessageForView() const;
  QVariantList processingActivitiesForView() const;
  QVariantMap latestProcessingActivityForView() const;
  QString processingStatusTextForView() const;
  QVariant processingStartedAtForView() const;
  QVariant processingEstimatedTotalSecondsForView() const;
  int processingEstimateSampleCountForView() const {
    return static_cast<int>(processing_.estimateSampleCount);
  }
  QVariantMap lastResultForView() const;
  QString recordingPrerequisiteWarningForView() const;

  Dependencies deps_;
  std::shared_ptr<AudioRecorder> recorder_;
  platform::Preferences& preferences_;
  const platform::Clock* clock_;
  CoordinatorPorts ports_;

  CoordinatorNotices settings_;  // the preference reads
  RecordingState recordingState_ = RecordingState::idle;
  int backgroundProcessingCount_ = 0;
  ProcessingActivityBook processing_;
  std::optional<ProcessingResult> lastResult_;
  std::optional<RecordingPrerequisiteWarning> prerequisiteWarning_;

  std::optional<std::filesystem::path> currentAudioURL_;
  std::set<std::string> processingSessionFolders_;
  SessionDiscardTracker discardTracker_;
  std::map<std::string, platform::Tasks::Handle> processingTasks_;
  std::map<std::string, std::filesystem::path> runAudioFiles_;  // run key → the audio file handed off
  std::map<std::string, std::vector<std::function<void()>>> runEndWaiters_;  // run key → told at its end
  std::optional<std::string> liveSessionID_;
  std::shared_ptr<LiveSessionTokenBox> liveSessionBox_ = std::make_shared<LiveSessionTokenBox>();
  std::optional<std::uint64_t> liveConsumer_;
  std::optional<std::string> recordingSessionToken_;
  std::optional<CalendarEvent> recordingHintedCalendarEvent_;
  std::optional<std::pair<CalendarEvent, platform::TimePoint>> lastAlertJoinedCalendarEvent_;
  std::uint64_t prerequisiteCheckGeneration_ = 0;  // a new value cancels the running check
  std::shared_ptr<void> recordingPowerActivity_;
  std::shared_ptr<void> processingPowerActivity_;
  bool microphonePermissionRequestInProgress_ = false;
  std::optional<std::string> verifiedCodexReadinessSignature_;
  bool subscribedToShutdown_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::TaskGroup workers_;  // the launch's disk work and the Drive retries
  // The pieces that call back into this object; declared last, they go first.
  std::unique_ptr<GeminiKeyStatus> geminiKey_;
  std::unique_ptr<SessionDiscarding> discarding_;
  std::unique_ptr<InterruptedCaptureRepair> captureRepair_;
  std::unique_ptr<InterruptedSessionRecovery> sessionRecovery_;
};

}  // namespace murmelvane::app
