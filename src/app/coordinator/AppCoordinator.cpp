// The application's orchestrator: the parts wired together, the launch work and the discards.
#include "app/coordinator/AppCoordinator.h"

#include <QPointer>

#include <utility>

#include "app/alarms/RecordingAlarm.h"
#include "app/coordinator/LaunchRecovery.h"
#include "app/coordinator/RecordingShutdownGuard.h"
#include "app/drive/CloudSyncManager.h"
#include "app/pipeline/CoordinatorLog.h"
#include "app/pipeline/ProcessingNotices.h"
#include "app/pipeline/StorageCleanup.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/session/CaptureEventEntry.h"
#include "core/session/CaptureIntegrity.h"
#include "core/session/RecordingCategory.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionLeftovers.h"
#include "core/session/DataDirectoryReader.h"
#include "core/session/SettingsFile.h"
#include "core/transcription/StereoSidecarFiles.h"
#include "platform/Text.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

AppCoordinator::AppCoordinator(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      preferences_(*deps_.preferences),
      clock_(deps_.clock ? deps_.clock : &platform::Clock::system()),
      ports_(deps_.ports),
      settings_([this] {
        CoordinatorNotices::Environment environment;
        environment.preferences = deps_.preferences;
        environment.clock = clock_;
        return environment;
      }()) {
  if (!deps_.tasks) throw std::invalid_argument("AppCoordinator needs a task scope");
  tasks_ = deps_.tasks.child();
  if (!deps_.recorder || !deps_.preferences)
    throw std::invalid_argument("AppCoordinator needs a recorder and preferences");
  buildParts();
  buildRecoveryPieces();
}

void AppCoordinator::buildParts() {
  // The saved key's check starts here.
  geminiKey_ = std::make_unique<GeminiKeyModel>(deps_.geminiKeyVerification, tasks_, deps_.storedGeminiKey);
  pendingAlert_ = std::make_unique<PendingAlert>();

  ProcessingActivities::Environment processing;
  processing.preferences = &preferences_;
  processing.clock = clock_;
  processing.whisper = deps_.whisper;
  processing.estimates = deps_.estimates;
  processing.power = ports_.power;
  processing.discardTracker = &discardTracker_;
  processing.pipeline = deps_.pipeline;
  processing.selectedAIProvider = [this] { return selectedAIProvider(); };
  processing.isProviderConfigured = [this](AIProvider provider) { return isProviderConfigured(provider); };
  processing.validatedGeminiAPIKey = [this] { return validatedGeminiAPIKey(); };
  processing.storedGeminiKeyTrouble = [this]() -> std::optional<StoredGeminiKeyTrouble> {
    const GeminiKeyStanding standing = geminiKey_->standing();
    if (standing != GeminiKeyStanding::refused && standing != GeminiKeyStanding::unchecked) return std::nullopt;
    return StoredGeminiKeyTrouble{
        standing == GeminiKeyStanding::refused,
        geminiKey_->geminiAPIKeyStatusMessage().value_or(GeminiKeyStatus::savedNeedsVerificationText)};
  };
  processing.moveDiscardedSessionToTrash = [this](const fs::path& folder) {
    moveDiscardedSessionToTrash(folder);
  };
  processing.notify = [this](const std::string& title, const std::string& body) { notify(title, body); };
  processing.presentErrorAlert = [this](const std::string& title, const Error& error) {
    if (ports_.notices) ports_.notices->presentErrorAlert(title, error);
  };
  processing_ = std::make_unique<ProcessingActivities>(std::move(processing));
  connect(processing_.get(), &ProcessingActivities::processingEnded, this, &AppCoordinator::sessionsChanged);

  MeetingAlerts::Environment alerts;
  alerts.preferences = &preferences_;
  alerts.clock = clock_;
  alerts.panel = ports_.meetingAlerts;
  alerts.detector = ports_.meetingDetection;
  alerts.calendar = deps_.calendar;
  alerts.openMeetingLink = deps_.openMeetingLink;
  alerts.isRecordingIdle = [this] { return recording_->isIdle(); };
  alerts.requestStartRecording = [this](const std::optional<CalendarEvent>& event) {
    recording_->requestStartRecording(event);
  };
  alerts.notify = [this](const std::string& title, const std::string& body) { notify(title, body); };
  meetingAlerts_ = std::make_unique<MeetingAlerts>(std::move(alerts));

  RecordingControl::Environment control;
  control.recorder = deps_.recorder;
  control.preferences = &preferences_;
  control.settings = &settings_;
  control.clock = clock_;
  control.alarm = deps_.alarm;
  control.alarmCenter = deps_.alarmCenter;
  control.whisper = deps_.whisper;
  control.liveTranscription = deps_.liveTranscription;
  control.estimates = deps_.estimates;
  control.hotkeys = deps_.hotkeys;
  control.globalHotkeys = deps_.globalHotkeys;
  control.ports = ports_;
  control.alerts = pendingAlert_.get();
  control.scheduler = deps_.scheduler;
  control.takeRecentlyJoinedMeeting = [this] { return meetingAlerts_->takeRecentlyJoinedMeeting(); };
  control.closeMeetingAlert = [this] { meetingAlerts_->close("dismissed"); };
  control.clearLastResult = [this] { processing_->clearLastResult(); };
  control.handOff = [this](const fs::path& audio, ProcessingPipeline::RecordingRequest request) {
    processing_->handOff(audio, std::move(request));
  };
  control.handOffAudioOnly = [this](const fs::path& audio, ProcessingPipeline::AudioOnlyRequest request) {
    processing_->handOffAudioOnly(audio, std::move(request));
  };
  control.markDiscardedRecording = [this](const fs::path& folder, bool writeMarker) {
    discarding_->markDiscardedRecording(folder, writeMarker);
  };
  control.moveDiscardedSessionToTrash = [this](const std::optional<fs::path>& folder) {
    discarding_->moveDiscardedSessionToTrash(folder);
  };
  control.recordingEnded = [this] { sessionRecovery_->recordingEnded(); };
  control.dataDirectory = dataDirectoryReader();
  control.knownDataDirectory = deps_.knownDataDirectory;
  control.tasks = tasks_;
  recording_ = std::make_unique<RecordingControl>(std::move(control));
}

std::function<fs::path()> AppCoordinator::dataDirectoryReader() const {
  // Holds no coordinator: the workers that call it may outlast it.
  return murmelvane::dataDirectoryReader(deps_.dataDirectory);
}

void AppCoordinator::buildRecoveryPieces() {
  SessionDiscarding::Environment discards;
  discards.tracker = &discardTracker_;
  discards.recordingsRoot = dataDirectoryReader();
  discards.activeRecordingFolder = [this] { return recording_->activeRecordingFolder(); };
  discards.discardCurrentRecording = [this](const std::optional<fs::path>& expected) {
    recording_->discardCurrentRecording(expected);
  };
  discards.cancelProcessingTask = [this](const std::string& key) { processing_->cancelProcessing(key); };
  discards.removeProcessingActivity = [this](const std::string& key) { processing_->removeProcessingActivity(key); };
  discards.postUserNotification = [this](const std::string& title, const std::string& body) {
    notify(title, body);
  };
  discards.clock = clock_;
  discards.tasks = tasks_;
  discarding_ = std::make_unique<SessionDiscarding>(std::move(discards));

  InterruptedCaptureRepair::Environment repair;
  repair.dataDirectory = dataDirectoryReader();
  repair.currentAudioURL = [this] { return recording_->currentAudioURL(); };
  if (auto* alarm = deps_.alarm) {
    repair.reportAlarm = [alarm](const RecordingAlarmEvent& event) {
      alarm->report(event, RecordingAlarmOrigin::app);
    };
  }
  repair.resumeInterruptedRecording = [this](const InterruptedRecording& interrupted,
                                             std::function<void(bool)> started) {
    recording_->resumeRecordingAutomatically(interrupted, std::move(started));
  };
  repair.preferences = &preferences_;
  repair.clock = clock_;
  repair.tasks = tasks_;
  captureRepair_ = std::make_unique<InterruptedCaptureRepair>(std::move(repair));

  InterruptedSessionRecovery::Environment recovery;
  recovery.dataDirectory = dataDirectoryReader();
  recovery.isRecordingIdle = [this] { return recording_->isIdle(); };
  recovery.exclusions = [this] { return recoveryExclusions(); };
  recovery.categorySlugs = [] {
    std::vector<std::string> slugs;
    try {
      for (const auto& category : RecordingCategory::categories(*SettingsFile::shared())) slugs.push_back(category.slug);
    } catch (const std::exception& error) {
      coordinatorLog().error(std::string("Could not read the recording folders: ") + error.what());
    }
    return slugs;
  };
  recovery.process = [this](const InterruptedSessionRecovery::Handover& handover,
                            std::function<void()> done) {
    processRecoveredSession(handover, std::move(done));
  };
  recovery.postUserNotification = [this](const std::string& title, const std::string& body) {
    notify(title, body);
  };
  // The recovered recordings take the mode in force, as a stopped one does.
  recovery.sendsAudioToGemini = [this] {
    return selectedProcessingMode() == ProcessingMode::gemini && selectedAIProvider() == AIProvider::gemini &&
           geminiKey_->isUsable();
  };
  recovery.after = [this](double seconds, std::function<void()> work) {
    after(std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000)), std::move(work));
  };
  recovery.captureEvents = deps_.pipeline.captureEvents;
  recovery.tasks = tasks_;
  recovery.clock = clock_;
  sessionRecovery_ = std::make_unique<InterruptedSessionRecovery>(std::move(recovery));
}

InterruptedSessionRecovery::Exclusions AppCoordinator::recoveryExclusions() const {
  InterruptedSessionRecovery::Exclusions exclusions;
  exclusions.currentAudioURL = recording_->currentAudioURL();
  exclusions.processingSessionFolders = processing_->processingSessionFolders();
  exclusions.discardedKeys = discardTracker_.discardedKeys();
  exclusions.geminiKeyUsable = geminiKey_->isUsable();
  return exclusions;
}

void AppCoordinator::processRecoveredSession(const InterruptedSessionRecovery::Handover& handover,
                                             std::function<void()> done) {
  using Road = InterruptedSessionRecovery::Handover::Road;
  const bool started = handover.road == Road::audioOnly
                           ? processing_->startPipelineRun(
                                 handover.audioURL,
                                 [request = handover.audioOnlyRequest()](ProcessingPipeline& pipeline) {
                                   return pipeline.processAudioOnly(request);
                                 },
                                 done)
                           : processing_->startPipelineRun(
                                 handover.audioURL,
                                 [request = handover.recordingRequest()](ProcessingPipeline& pipeline) {
                                   return pipeline.processRecording(request);
                                 },
                                 done);
  // A folder the guard refused (already processing, discarded) is passed over.
  if (!started && done) done();
}

AppCoordinator::~AppCoordinator() {
  stopBackgroundWork();
  if (subscribedToShutdown_) deps_.shutdownGuard->unsubscribe();
  // Drive retries use the sync manager, which goes right after this object: none may outlive it.
  tasks_.join();
}

void AppCoordinator::stopBackgroundWork() {
  lifeline_.end();
  // The runs stop reporting here before the parts they report to go.
  processing_->stopAll();
  tasks_.requestStop();
}

std::function<void()> AppCoordinator::after(std::chrono::milliseconds delay, std::function<void()> work) {
  return runAfter(this, deps_.scheduler, lifeline_.ref(), delay, std::move(work));
}

void AppCoordinator::notify(const std::string& title, const std::string& body) {
  if (ports_.notices) ports_.notices->postUserNotification(title, body);
}

// --- launch ------------------------------------------------------------------------------------

void AppCoordinator::start() {
  platform::ThreadChecks::assertMainThread("AppCoordinator::start");
  recording_->start();
  meetingAlerts_->start();
  after(whisperPreloadDelay, [this] { preloadWhisperModelAtLaunch(); });
  runLaunchSweep();
  scheduleDriveUploadRetries();
  // The end of the desktop session or a termination signal stops and saves a running recording.
  if (!deps_.shutdownGuard) return;
  deps_.shutdownGuard->subscribe(
      {[this] { return !recording_->isIdle(); },
       [this](std::function<void()> saved) {
         // The files close on the recorder's queue; the main thread goes on meanwhile.
         recording_->stopRecordingForQuit();
         recording_->whenSettled(std::move(saved));
       }});
  subscribedToShutdown_ = true;
}

void AppCoordinator::runLaunchSweep() {
  const platform::Lifeline::Ref alive = lifeline_.ref();
  // A coordinator gone meanwhile ends the sweep at its next step.
  auto guarded = [alive](std::function<void(std::function<void()>)> step) -> LaunchRecovery::Step {
    return [alive, step = std::move(step)](std::function<void()> next) {
      if (!alive.isAlive()) return;
      step(std::move(next));
    };
  };
  LaunchRecovery::Steps steps;
  // One walk of the library serves every step after it; each reads the listings and asks the disk
  // only about the folders its rule may concern.
  steps.walkLibrary = guarded([this, alive](std::function<void()> next) {
    tasks_.run<std::shared_ptr<const SessionLibraryWalk>>(
        [dataDirectory = dataDirectoryReader(), alive, self = this](std::stop_token) {
          // The two files whose time or presence a rule needs in every session: the cut captures'
          // health file, the stereo sidecar.
          auto* walk = new SessionLibraryWalk(SessionLibraryWalk::walk(
              dataDirectory(), {SessionFileNames::recordingHealth, StereoSidecarFiles::sidecarProbe()}));
          // Its last holder, wherever it is, tells the coordinator that it went.
          auto letGo = [alive, self](const SessionLibraryWalk* gone) {
            delete gone;
            alive.post([self] {
              self->holdsLaunchWalk_ = false;
              self->settleLaunchWork();
            });
          };
          return std::shared_ptr<const SessionLibraryWalk>(walk, std::move(letGo));
        },
        [this, alive, next = std::move(next)](std::shared_ptr<const SessionLibraryWalk> library) {
          if (!alive.isAlive()) return;
          holdsLaunchWalk_ = true;
          launchLibrary_ = std::move(library);
          next();
        });
  });
  steps.finishInterruptedDiscards =
      guarded([this](std::function<void()> next) { finishInterruptedDiscards(std::move(next)); });
  steps.repairInterruptedCaptures =
      guarded([this](std::function<void()> next) { repairInterruptedCaptures(std::move(next)); });
  steps.removeLeftovers = guarded([this](std::function<void()> next) { removeLeftovers(std::move(next)); });
  steps.recoverInterruptedSessions =
      guarded([this](std::function<void()> next) { recoverInterruptedSessions(std::move(next)); });
  // A key still being verified is not an invalid key: recovered sessions would lose their recap.
  steps.waitForGeminiKeyCheck =
      guarded([this](std::function<void()> next) { geminiKey_->whenChecked(std::move(next)); });
  steps.removeLeftoverSidecars =
      guarded([this](std::function<void()> next) { removeLeftoverStereoSidecars(std::move(next)); });
  LaunchRecovery::run(steps, [this, alive] {
    if (!alive.isAlive()) return;
    coordinatorLog().info("Launch sweep finished");
    endLaunchSweep();
  });
}

void AppCoordinator::endLaunchSweep() {
  // Later work reads the library as it then is, the first Drive retry among it: nothing of the walk
  // is kept for it. The walk goes on a worker (its last holder tells the coordinator, which then
  // settles the launch work); a retry already under way still holds it until it has read it.
  if (auto library = std::exchange(launchLibrary_, nullptr))
    tasks_.run([library = std::move(library)](std::stop_token) mutable { library.reset(); });
  launchSweepEnded_ = true;
  settleLaunchWork();
}

void AppCoordinator::settleLaunchWork() {
  if (launchWorkSettled_ || !launchSweepEnded_ || holdsLaunchWalk_) return;
  launchWorkSettled_ = true;
  emit launchWorkSettled();
}

void AppCoordinator::whenLaunchWorkSettled(QObject* context, std::function<void()> work) {
  platform::ThreadChecks::assertMainThread("AppCoordinator::whenLaunchWorkSettled");
  if (launchWorkSettled_) return work();
  connect(this, &AppCoordinator::launchWorkSettled, context, std::move(work), Qt::SingleShotConnection);
}

void AppCoordinator::removeLeftovers(std::function<void()> done) {
  platform::ThreadChecks::assertMainThread("AppCoordinator::removeLeftovers");
  std::set<std::string> keeping = processing_->processingSessionFolders();
  if (const auto& current = recording_->currentAudioURL())
    keeping.insert(ProcessingPipeline::standardizedPath(current->parent_path()));
  const platform::Clock* clock = clock_;
  tasks_.run<std::vector<fs::path>>(
      [dataDirectory = dataDirectoryReader(), keeping, clock, library = launchLibrary_](std::stop_token) {
        platform::TempDir::removeAbandoned();
        return library ? SessionLeftovers::sweep(*library, clock->now(), keeping)
                       : SessionLeftovers::sweep(dataDirectory(), clock->now(), keeping);
      },
      [done](std::vector<fs::path> removed) {
        for (const auto& path : removed)
          coordinatorLog().info("Removed what a cut run left: " + path.string());
        if (done) done();
      });
}

void AppCoordinator::removeLeftoverStereoSidecars(std::function<void()> done) {
  platform::ThreadChecks::assertMainThread("AppCoordinator::removeLeftoverStereoSidecars");
  std::set<std::string> keeping;
  if (const auto& current = recording_->currentAudioURL())
    keeping.insert(ProcessingPipeline::standardizedPath(current->parent_path()));
  tasks_.run<int>(
      [dataDirectory = dataDirectoryReader(), keeping, library = launchLibrary_](std::stop_token) {
        return library ? StereoSidecarFiles::removeLeftovers(*library, keeping)
                       : StereoSidecarFiles::removeLeftovers(dataDirectory(), keeping);
      },
      [done](int removed) {
        if (removed > 0)
          coordinatorLog().info("Removed " + std::to_string(removed) + " leftover stereo sidecars");
        if (done) done();
      });
}

void AppCoordinator::scheduleDriveUploadRetries() {
  if (!deps_.cloudSync) return;
  after(firstDriveRetryDelay, [this] { retryPendingDriveUploads(); });
  // Every 6 hours for as long as the application runs. Only the waiting timer owns the re-arming:
  // owning itself, it would outlive the coordinator.
  auto rearm = std::make_shared<std::function<void()>>();
  *rearm = [this, weak = std::weak_ptr<std::function<void()>>(rearm)] {
    const auto self = weak.lock();
    if (!self) return;
    after(driveRetryInterval, [this, self] {
      retryPendingDriveUploads();
      (*self)();
    });
  };
  (*rearm)();
}

void AppCoordinator::retryPendingDriveUploads() {
  platform::ThreadChecks::assertMainThread("AppCoordinator::retryPendingDriveUploads");
  // Only the first retry may read the launch's walk, while the sweep still holds it: a later one
  // would read a stale library, and reads the data folder as it is.
  auto library = firstDriveRetryStarted_ ? nullptr : launchLibrary_;
  firstDriveRetryStarted_ = true;
  platform::Kept<CloudSyncManager> drive = deps_.cloudSync;
  if (!recording_->isIdle() || !drive) return;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  tasks_.run<std::vector<fs::path>>(
      [drive, library = std::move(library)](std::stop_token) {
        return drive->pendingUploads(driveRetryLimit, driveRetryMaxAge, library);
      },
      [this, alive](std::vector<fs::path> folders) {
        if (!alive.isAlive()) return;
        emit pendingDriveUploadsRead();
        if (folders.empty()) return;
        coordinatorLog().info("Retrying " + std::to_string(folders.size()) +
                              " pending Google Drive upload(s)");
        retryDriveUpload(std::move(folders), 0);
      });
}

void AppCoordinator::retryDriveUpload(std::vector<fs::path> folders, std::size_t index) {
  // A recording started meanwhile ends the round; the rest wait for the next one.
  if (index >= folders.size() || !recording_->isIdle()) return;
  struct Outcome {
    std::optional<CloudSyncUploadSummary> summary;
    std::optional<std::string> failure;
    std::optional<std::string> storageNote;
  };
  platform::Kept<CloudSyncManager> drive = deps_.cloudSync;
  const fs::path folder = folders[index];
  const platform::Lifeline::Ref alive = lifeline_.ref();
  tasks_.run<Outcome>(
      [drive, folder, dataDirectory = dataDirectoryReader()](std::stop_token stop) {
        Outcome outcome;
        try {
          outcome.summary = drive->uploadSession(folder, stop);
        } catch (const std::exception& error) {
          const auto* known = dynamic_cast<const Error*>(&error);
          outcome.failure = known ? known->description() : error.what();
          return outcome;
        }
        if (outcome.summary) {
          if (const auto recap = sessionFile(folder, SessionFileKind::summary)) {
            const CaptureIntegrity integrity(CaptureEventEntry::readAll(folder),
                                             CaptureIntegrity::captureOutcomeResult(folder));
            outcome.storageNote = StorageCleanup::applyStoragePolicy(folder, *recap, integrity.isComplete(),
                                                                 dataDirectory());
          }
        }
        return outcome;
      },
      [this, alive, folders = std::move(folders), index, folder](Outcome outcome) mutable {
        if (!alive.isAlive()) return;
        const std::string name = folder.filename().string();
        if (outcome.failure) {
          coordinatorLog().error("Drive retry for " + name + " failed: " + *outcome.failure);
        } else if (outcome.summary) {
          const std::string destination = outcome.summary->destinationName;
          coordinatorLog().info("Drive retry uploaded " + name + " to " + destination);
          if (outcome.storageNote) coordinatorLog().error(*outcome.storageNote);
          if (ProcessingNotices::meetingReadyNotificationsEnabled(preferences_)) {
            notify("Google Drive Backup Completed",
                   name + " uploaded to " + destination + " after an earlier failure.");
          }
        }
        retryDriveUpload(std::move(folders), index + 1);
      });
}

// --- the Whisper preload ---------------------------------------------------------------------------

void AppCoordinator::preloadWhisperModelAtLaunch() {
  auto* whisper = deps_.whisper;
  if (!whisper) return;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  whisper->refreshDownloadedModels(true, [whisper, alive] {
    if (!alive.isAlive()) return;
    const std::string id = whisper->resolvedModelId();
    if (!whisper->downloadedModels().count(id)) {
      printCoordinatorLine("ℹ️ Whisper preload skipped: no downloaded model available for " + id);
      return;
    }
    if (whisper->isModelLoaded() && whisper->loadedModelId() == id) {
      printCoordinatorLine("✅ Whisper preload skipped: " + id + " is already loaded");
      return;
    }
    printCoordinatorLine("🔄 Preloading Whisper model at launch: " + id);
    whisper->loadModel(id, [id](std::shared_ptr<const Error> error) {
      if (error)
        printCoordinatorLine("⚠️ Failed to preload Whisper model " + id + ": " + error->description());
    });
  });
}

// --- discarding -------------------------------------------------------------------------------------

void AppCoordinator::discardSession(const fs::path& folder,
                                    std::function<void(SessionDiscarding::Outcome)> done) {
  platform::ThreadChecks::assertMainThread("AppCoordinator::discardSession");
  discarding_->discardSession(folder, [self = QPointer<AppCoordinator>(this), done = std::move(done)](
                                          SessionDiscarding::Outcome outcome) {
    if (done) done(outcome);
    if (self) emit self->sessionsChanged();
  });
}

void AppCoordinator::discardProcessingActivity(
    const std::string& key, std::function<void(std::optional<SessionDiscarding::Outcome>)> done) {
  platform::ThreadChecks::assertMainThread("AppCoordinator::discardProcessingActivity");
  discarding_->discardProcessingActivity(
      key, [self = QPointer<AppCoordinator>(this), done = std::move(done)](std::optional<SessionDiscarding::Outcome> outcome) {
        if (done) done(outcome);
        if (self) emit self->sessionsChanged();
      });
}

void AppCoordinator::moveDiscardedSessionToTrash(const fs::path& folder) {
  platform::ThreadChecks::assertMainThread("AppCoordinator::moveDiscardedSessionToTrash");
  discarding_->moveDiscardedSessionToTrash(folder);
}

// --- small reads -----------------------------------------------------------------------------------

bool AppCoordinator::isProviderConfigured(AIProvider provider) const {
  switch (provider) {
    case AIProvider::codex:
    case AIProvider::claude:
    case AIProvider::antigravity:
      return true;
    case AIProvider::gemini:
      return geminiKey_->isUsable();
    case AIProvider::openai:
      return openAIKeyStored_;
  }
  return false;
}


}  // namespace murmelvane::app
