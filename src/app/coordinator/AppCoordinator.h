// The application's orchestrator: builds the parts that each do one job — recording control,
// processing (runs, activities, estimates, the last result), the meeting alerts, the Gemini key's
// state and the pending alert — wires them to each other, runs the launch work (the recovery
// sweep, the Whisper preload, the Drive upload retries) and the discards through the pieces that
// own those rules, and hands the parts out to the views.
// Threading: a QObject of the main thread; every member is called there.
#pragma once

#include <QObject>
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
#include "app/coordinator/CoordinatorTimer.h"
#include "app/coordinator/GeminiKeyModel.h"
#include "app/coordinator/InterruptedCaptureRepair.h"
#include "app/coordinator/InterruptedSessionRecovery.h"
#include "app/coordinator/MeetingAlerts.h"
#include "app/coordinator/PendingAlert.h"
#include "app/coordinator/ProcessingActivities.h"
#include "app/coordinator/RecordingControl.h"
#include "app/coordinator/RecordingState.h"
#include "app/coordinator/SessionDiscarding.h"
#include "app/coordinator/ports/CoordinatorPorts.h"
#include "app/pipeline/ProcessingPipeline.h"
#include "app/sessions/SessionDiscard.h"
#include "app/transcription/ProcessingMode.h"
#include "core/calendar/CalendarEvent.h"
#include "core/recap/AIProvider.h"
#include "platform/Clock.h"
#include "platform/Kept.h"
#include "platform/Lifeline.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"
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
class RecordingShutdownGuard;
class WhisperServiceModel;

class AppCoordinator : public QObject {
  Q_OBJECT
  Q_PROPERTY(RecordingControl* recording READ recordingControl CONSTANT)
  Q_PROPERTY(ProcessingActivities* processing READ processingActivities CONSTANT)
  Q_PROPERTY(MeetingAlerts* meetingAlerts READ meetingAlertsForView CONSTANT)
  Q_PROPERTY(GeminiKeyModel* geminiKey READ geminiKeyForView CONSTANT)
  Q_PROPERTY(PendingAlert* pendingAlert READ pendingAlertForView CONSTANT)

 public:
  using Scheduler = CoordinatorScheduler;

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
    platform::Kept<CloudSyncManager> cloudSync;
    // The recordings root; the settings file's data directory when empty.
    std::function<std::filesystem::path()> dataDirectory;
    // The data folder as last read, without touching the disk (the main thread asks); nullopt while
    // none is known, and always when empty.
    std::function<std::optional<std::filesystem::path>()> knownDataDirectory;
    // The pipeline's own services; processing fills in its parts (discards, notifications,
    // estimates, the provider, the observer).
    ProcessingPipeline::Environment pipeline;
    // The Gemini key in the keychain (empty when none).
    std::function<std::optional<std::string>()> storedGeminiKey;
    // The checks behind the Gemini key's state; without it the stored key is never taken as valid.
    std::shared_ptr<const GeminiKeyVerification> geminiKeyVerification;
    CoordinatorPorts ports;
    Scheduler scheduler;  // QTimer on the part that asks when empty
    // Stops and saves a running recording when the application is told to end; none in tests
    // that do not ask.
    RecordingShutdownGuard* shutdownGuard = nullptr;
    // The scope the coordinator's background work runs in (required): the coordinator stops and
    // joins its own part of it as it goes, and the scope's owner all of it.
    platform::TaskScope tasks;
  };

  explicit AppCoordinator(Dependencies dependencies, QObject* parent = nullptr);
  // Stops its background work, as its end does.
  ~AppCoordinator() override;
  // The first step of its end, taken early when the application ends: nothing it started reports
  // any more, and its processing runs and workers are asked to stop (whoever owns their scopes
  // waits for them).
  void stopBackgroundWork();

  // Starts the launch work: the callbacks, the hotkeys, meeting detection, the Whisper preload after
  // 750 ms and the launch sweep, one step after the other. The saved Gemini key's check starts with
  // the construction.
  void start();

  // --- the parts ---------------------------------------------------------------------------------
  RecordingControl& recording() { return *recording_; }
  const RecordingControl& recording() const { return *recording_; }
  ProcessingActivities& processing() { return *processing_; }
  const ProcessingActivities& processing() const { return *processing_; }
  MeetingAlerts& meetingAlerts() { return *meetingAlerts_; }
  GeminiKeyModel& geminiKey() { return *geminiKey_; }
  const GeminiKeyModel& geminiKey() const { return *geminiKey_; }
  PendingAlert& pendingAlert() { return *pendingAlert_; }

  const SessionDiscardTracker& discardTracker() const { return discardTracker_; }

  // --- discarding ----------------------------------------------------------------------------------
  // A session being recorded or processed is marked and goes to the Trash when it ends; a finished
  // one goes now, and a failed move is reported with the folder left unmarked.
  void discardSession(const std::filesystem::path& folder,
                      std::function<void(SessionDiscarding::Outcome)> done);
  // The activity row's discard: `done` gets nullopt when no job has that key.
  void discardProcessingActivity(const std::string& key,
                                 std::function<void(std::optional<SessionDiscarding::Outcome>)> done);
  // The Trash move of a discarded session; a failure is told in a notification.
  void moveDiscardedSessionToTrash(const std::filesystem::path& folder);

  // --- launch recovery ----------------------------------------------------------------------------
  // Each step below reads the launch's one walk of the library while the launch sweep runs, and
  // walks it afresh when called at any other time.
  // Moves the marked folders whose discard a quit cut short.
  void finishInterruptedDiscards(std::function<void()> done = {}) {
    discarding_->finishInterruptedDiscards(std::move(done), launchLibrary_);
  }
  // Repairs recordings cut by a crash; one cut moments ago is resumed in a new recording.
  void repairInterruptedCaptures(std::function<void()> done = {}) {
    captureRepair_->repairInterruptedCaptures(std::move(done), launchLibrary_);
  }
  // Processes sessions a quit or crash left unprocessed; put off while a recording runs, it runs 3 s
  // after the recording ends.
  void recoverInterruptedSessions(std::function<void()> done = {}) {
    sessionRecovery_->recoverInterruptedSessions(std::move(done), launchLibrary_);
  }
  bool isRecoverySweepPending() const { return sessionRecovery_->isPending(); }
  // The launch sweep's last step: sidecars of finished sessions that no longer hold a WAV.
  void removeLeftoverStereoSidecars(std::function<void()> done = {});
  void removeLeftovers(std::function<void()> done = {});
  // At most 3 uploads of the last 7 days that failed before, newest first; never while recording.
  void retryPendingDriveUploads();
  // Runs `work` (on the main thread, while `context` lives) once the launch sweep has ended and its
  // walk of the library is gone, so that what the launch touched can be given back to the system;
  // at once when that is so already. Never before start().
  void whenLaunchWorkSettled(QObject* context, std::function<void()> work);
  bool isLaunchWorkSettled() const { return launchWorkSettled_; }
  // Whether the launch's walk of the library is still held (by the sweep, or a worker of it).
  bool holdsLaunchWalk() const { return holdsLaunchWalk_; }

  // --- small reads shared with the pipeline -------------------------------------------------------
  AIProvider selectedAIProvider() const { return settings_.selectedAIProvider(); }
  ProcessingMode selectedProcessingMode() const { return settings_.selectedProcessingMode(); }
  bool isProviderConfigured(AIProvider provider) const;
  // Whether an OpenAI key is stored, as the engine's key model tells it (false until told).
  void setOpenAIKeyStored(bool stored) { openAIKeyStored_ = stored; }
  std::optional<std::string> validatedGeminiAPIKey() const { return geminiKey_->validatedGeminiAPIKey(); }

  static constexpr std::size_t driveRetryLimit = 3;
  static constexpr std::chrono::seconds driveRetryMaxAge{604'800};
  static constexpr std::chrono::milliseconds firstDriveRetryDelay{45'000};
  static constexpr std::chrono::milliseconds driveRetryInterval{21'600'000};
  static constexpr std::chrono::milliseconds whisperPreloadDelay{750};
  static constexpr std::chrono::milliseconds deferredRecoveryDelay{3000};

 signals:
  // A session folder was written to its end (its processing ended), discarded or moved: what lists
  // the sessions reads the data folder again.
  void sessionsChanged();
  // The launch sweep has ended and its walk is gone (isLaunchWorkSettled()).
  void launchWorkSettled();
  // A Drive retry has looked for what is pending (with a folder connected to Drive, in each of a
  // large library's records, on a worker): what the reading took can be given back to the system.
  void pendingDriveUploadsRead();

 private:
  void preloadWhisperModelAtLaunch();
  void runLaunchSweep();
  // The sweep's end: the first Drive retry's records are taken from the walk, which then goes.
  void endLaunchSweep();
  void settleLaunchWork();
  void scheduleDriveUploadRetries();
  void retryDriveUpload(std::vector<std::filesystem::path> folders, std::size_t index);
  void buildParts();
  void buildRecoveryPieces();
  InterruptedSessionRecovery::Exclusions recoveryExclusions() const;
  void processRecoveredSession(const InterruptedSessionRecovery::Handover& handover,
                               std::function<void()> done);
  // The data folder (read from settings.json, which blocks: workers call it), holding no coordinator,
  // as the workers that call it may outlast it.
  std::function<std::filesystem::path()> dataDirectoryReader() const;
  std::function<void()> after(std::chrono::milliseconds delay, std::function<void()> work);
  void notify(const std::string& title, const std::string& body);
  RecordingControl* recordingControl() { return recording_.get(); }
  ProcessingActivities* processingActivities() { return processing_.get(); }
  MeetingAlerts* meetingAlertsForView() { return meetingAlerts_.get(); }
  GeminiKeyModel* geminiKeyForView() { return geminiKey_.get(); }
  PendingAlert* pendingAlertForView() { return pendingAlert_.get(); }

  Dependencies deps_;
  platform::Preferences& preferences_;
  const platform::Clock* clock_;
  CoordinatorPorts ports_;
  CoordinatorNotices settings_;  // the preference reads
  SessionDiscardTracker discardTracker_;
  bool subscribedToShutdown_ = false;
  platform::Lifeline lifeline_;
  // The launch sweep's walk of the library, from its first step to its last: a library of 10,000
  // sessions makes it some megabytes, which must not stay with the waiting tray.
  std::shared_ptr<const SessionLibraryWalk> launchLibrary_;
  // Set when the walk is made, cleared when its last holder let it go.
  bool holdsLaunchWalk_ = false;
  bool launchSweepEnded_ = false;
  bool launchWorkSettled_ = false;
  // The first Drive retry, 45 s on, may read the walk while the sweep still holds it.
  bool firstDriveRetryStarted_ = false;
  // The launch's disk work, the Drive retries and the recovery's steps.
  platform::TaskScope tasks_;
  bool openAIKeyStored_ = false;
  // The parts and the pieces that call back into this object; declared last, they go first.
  std::unique_ptr<GeminiKeyModel> geminiKey_;
  std::unique_ptr<PendingAlert> pendingAlert_;
  std::unique_ptr<ProcessingActivities> processing_;
  std::unique_ptr<MeetingAlerts> meetingAlerts_;
  std::unique_ptr<RecordingControl> recording_;
  std::unique_ptr<SessionDiscarding> discarding_;
  std::unique_ptr<InterruptedCaptureRepair> captureRepair_;
  std::unique_ptr<InterruptedSessionRecovery> sessionRecovery_;
};

}  // namespace murmelvane::app
