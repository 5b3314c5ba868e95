// The application's central object: recording, hand-off to processing and the published state.
#include "app/coordinator/AppCoordinator.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/ai/AISummaryService.h"
#include "app/alarms/RecordingAlarm.h"
#include "app/alarms/RecordingAlarmCenter.h"
#include "app/calendar/CalendarManager.h"
#include "app/coordinator/LaunchRecovery.h"
#include "app/coordinator/RecordingHandOff.h"
#include "app/coordinator/RecordingShutdownGuard.h"
#include "app/coordinator/SessionFolderMove.h"
#include "app/dictation/HotkeyManager.h"
#include "app/drive/CloudSyncManager.h"
#include "app/people/SessionPeopleService.h"
#include "app/pipeline/CoordinatorLog.h"
#include "app/pipeline/ProcessingNotices.h"
#include "app/pipeline/SessionOutcomeFiles.h"
#include "app/pipeline/StorageCleanup.h"
#include "app/transcription/LiveTranscriptionService.h"
#include "app/transcription/ProcessingEstimates.h"
#include "app/transcription/ProcessingModeResolution.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/session/CaptureEventEntry.h"
#include "core/session/CaptureIntegrity.h"
#include "core/session/RecordingCategory.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SettingsFile.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "platform/speech/StereoChannelSidecar.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

// The coordinator's few lines for standard output.
void print(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

// The error of a stop that got no audio file back from the recorder.
class CoordinatorError : public Error {
 public:
  static constexpr const char* errorDomain = "murmelvane.AppCoordinator";
  explicit CoordinatorError(std::string description) : Error(errorDomain, -1, std::move(description)) {}
};

std::string folderKey(const fs::path& audioFile) {
  return ProcessingPipeline::standardizedPath(audioFile.parent_path());
}

QString text(const std::optional<std::string>& value) {
  return value ? QString::fromStdString(*value) : QString();
}

QVariant date(const std::optional<platform::TimePoint>& value) {
  if (!value) return {};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(value->time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QVariantMap activityMap(const ProcessingActivity& activity) {
  QVariantMap map;
  map["id"] = QString::fromStdString(activity.id);
  map["title"] = QString::fromStdString(activity.title);
  map["statusText"] = QString::fromStdString(activity.statusText);
  map["startedAt"] = date(activity.startedAt);
  map["stageStartedAt"] = date(activity.stageStartedAt);
  if (activity.estimatedTotalSeconds) map["estimatedTotalSeconds"] = *activity.estimatedTotalSeconds;
  map["estimateSampleCount"] = static_cast<qlonglong>(activity.estimateSampleCount);
  return map;
}

}  // namespace

AppCoordinator::AppCoordinator(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      recorder_(deps_.recorder),
      preferences_(*deps_.preferences),
      clock_(deps_.clock ? deps_.clock : &platform::Clock::system()),
      ports_(deps_.ports),
      settings_([this] {
        CoordinatorNotices::Environment environment;
        environment.preferences = deps_.preferences;
        environment.clock = clock_;
        return environment;
      }()) {
  if (!recorder_ || !deps_.preferences)
    throw std::invalid_argument("AppCoordinator needs a recorder and preferences");
  auto storedKey = deps_.storedGeminiKey;
  auto operations = deps_.geminiKeyVerification
                        ? GeminiKeyStatus::operations(deps_.geminiKeyVerification, storedKey)
                        : GeminiKeyStatus::Operations{{}, {}, {}, storedKey};
  geminiKey_ = std::make_unique<GeminiKeyStatus>(std::move(operations));
  geminiKey_->onChanged = [this](const GeminiKeyStatus::Fields&) { emit geminiKeyStateChanged(); };
  buildRecoveryPieces();
  installRecorderCallbacks();
  if (deps_.geminiKeyVerification) geminiKey_->checkSavedGeminiAPIKey();
}

fs::path AppCoordinator::dataDirectory() const {
  return deps_.dataDirectory ? deps_.dataDirectory() : SettingsFile::dataDirectory();
}

void AppCoordinator::buildRecoveryPieces() {
  SessionDiscarding::Environment discards;
  discards.tracker = &discardTracker_;
  discards.recordingsRoot = [this] { return dataDirectory(); };
  discards.activeRecordingFolder = [this] { return activeRecordingFolder(); };
  discards.discardCurrentRecording = [this](const std::optional<fs::path>& expected) {
    discardCurrentRecording(expected);
  };
  discards.cancelProcessingTask = [this](const std::string& key) { cancelProcessing(key); };
  discards.removeProcessingActivity = [this](const std::string& key) { removeProcessingActivity(key); };
  discards.postUserNotification = [this](const std::string& title, const std::string& body) {
    notify(title, body);
  };
  discards.clock = clock_;
  discarding_ = std::make_unique<SessionDiscarding>(std::move(discards));

  InterruptedCaptureRepair::Environment repair;
  repair.dataDirectory = [this] { return dataDirectory(); };
  repair.currentAudioURL = [this] { return currentAudioURL_; };
  if (auto* alarm = deps_.alarm) {
    repair.reportAlarm = [alarm](const RecordingAlarmEvent& event) {
      alarm->report(event, RecordingAlarmOrigin::app);
    };
  }
  repair.resumeInterruptedRecording = [this](const InterruptedRecording& interrupted) {
    return resumeRecordingAutomatically(interrupted);
  };
  repair.preferences = &preferences_;
  repair.clock = clock_;
  captureRepair_ = std::make_unique<InterruptedCaptureRepair>(std::move(repair));

  InterruptedSessionRecovery::Environment recovery;
  recovery.dataDirectory = [this] { return dataDirectory(); };
  recovery.isRecordingIdle = [this] { return recordingState_ == RecordingState::idle; };
  recovery.exclusions = [this] { return recoveryExclusions(); };
  recovery.process = [this](const InterruptedSessionRecovery::Handover& handover,
                            std::function<void()> done) {
    processRecoveredSession(handover, std::move(done));
  };
  recovery.postUserNotification = [this](const std::string& title, const std::string& body) {
    notify(title, body);
  };
  recovery.after = [this](double seconds, std::function<void()> work) {
    after(std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000)), std::move(work));
  };
  recovery.captureEvents = deps_.pipeline.captureEvents;
  recovery.clock = clock_;
  sessionRecovery_ = std::make_unique<InterruptedSessionRecovery>(std::move(recovery));
}

InterruptedSessionRecovery::Exclusions AppCoordinator::recoveryExclusions() const {
  InterruptedSessionRecovery::Exclusions exclusions;
  exclusions.currentAudioURL = currentAudioURL_;
  exclusions.processingSessionFolders = processingSessionFolders_;
  exclusions.discardedKeys = discardTracker_.discardedKeys;
  exclusions.geminiKeyUsable = geminiKey_->isUsable();
  platform::Json settings = platform::Json::object();
  try {
    settings = SettingsFile::readOrEmpty();
  } catch (const std::exception& error) {
    coordinatorLog().error(std::string("Could not read the recording folders: ") + error.what());
  }
  for (const auto& category : RecordingCategory::categories(settings))
    exclusions.categorySlugs.push_back(category.slug);
  return exclusions;
}

void AppCoordinator::processRecoveredSession(const InterruptedSessionRecovery::Handover& handover,
                                             std::function<void()> done) {
  using Road = InterruptedSessionRecovery::Handover::Road;
  const bool started = handover.road == Road::audioOnly
                           ? startPipelineRun(
                                 handover.audioURL,
                                 [request = handover.audioOnlyRequest()](ProcessingPipeline& pipeline) {
                                   return pipeline.processAudioOnly(request);
                                 },
                                 done)
                           : startPipelineRun(
                                 handover.audioURL,
                                 [request = handover.recordingRequest()](ProcessingPipeline& pipeline) {
                                   return pipeline.processRecording(request);
                                 },
                                 done);
  // A folder the guard refused (already processing, discarded) is passed over.
  if (!started && done) done();
}

AppCoordinator::~AppCoordinator() {
  *alive_ = false;
  if (subscribedToShutdown_) RecordingShutdownGuard::shared().unsubscribe();
  recorder_->onRecordingError = nullptr;
  recorder_->onRecordingWarning = nullptr;
  recorder_->onRecordingRecovered = nullptr;
  recorder_->setOnAlarmEvent(nullptr);
  if (liveConsumer_) recorder_->liveAudio().removeConsumer(*liveConsumer_);
  if (ports_.overlay) ports_.overlay->setHideBlockedReason(nullptr);
  if (ports_.meetingDetection) {
    ports_.meetingDetection->onMeetingDetected = nullptr;
    ports_.meetingDetection->onMeetingStartReminder = nullptr;
    ports_.meetingDetection->onMissedMeeting = nullptr;
  }
  if (deps_.hotkeys) {
    deps_.hotkeys->onHotkeyPressed = nullptr;
    deps_.hotkeys->onToggleOverlay = nullptr;
    deps_.hotkeys->onDictationHotkeyPressed = nullptr;
    deps_.hotkeys->onDictationHotkeyHoldStarted = nullptr;
    deps_.hotkeys->onDictationHotkeyReleased = nullptr;
  }
  for (auto& [key, task] : processingTasks_) task.requestStop();
  // Drive retries use the sync manager, which goes right after this object: none may outlive it.
  workers_.requestStop();
  workers_.wait();
}

std::function<void()> AppCoordinator::after(std::chrono::milliseconds delay, std::function<void()> work) {
  std::weak_ptr<bool> alive = alive_;
  auto guarded = [alive, work = std::move(work)] {
    if (auto flag = alive.lock(); flag && *flag) work();
  };
  if (deps_.scheduler) return deps_.scheduler(delay, std::move(guarded));
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, this, [timer, guarded] {
    guarded();
    timer->deleteLater();
  });
  timer->start(delay);
  QPointer<QTimer> weakTimer(timer);
  return [weakTimer] {
    if (weakTimer) {
      weakTimer->stop();
      weakTimer->deleteLater();
    }
  };
}

void AppCoordinator::notify(const std::string& title, const std::string& body) {
  if (ports_.notices) ports_.notices->postUserNotification(title, body);
}

// --- launch ------------------------------------------------------------------------------------

void AppCoordinator::start() {
  setupRecordingAlarmHooks();
  setupHotkeyCallbacks();
  setupMeetingDetection();
  after(whisperPreloadDelay, [this] { preloadWhisperModelAtLaunch(); });
  runLaunchSweep();
  scheduleDriveUploadRetries();
  // The end of the desktop session or a termination signal stops and saves a running recording.
  RecordingShutdownGuard::shared().subscribe(
      {[this] { return recordingState_ != RecordingState::idle; },
       [this](std::function<void()> saved) {
         stopRecordingForQuit();  // the recorder has closed the file when the stop returns
         saved();
       }});
  subscribedToShutdown_ = true;
}

void AppCoordinator::runLaunchSweep() {
  std::weak_ptr<bool> alive = alive_;
  // A coordinator gone meanwhile ends the sweep at its next step.
  auto guarded = [alive](std::function<void(std::function<void()>)> step) -> LaunchRecovery::Step {
    return [alive, step = std::move(step)](std::function<void()> next) {
      if (auto flag = alive.lock(); !flag || !*flag) return;
      step(std::move(next));
    };
  };
  LaunchRecovery::Steps steps;
  steps.finishInterruptedDiscards =
      guarded([this](std::function<void()> next) { finishInterruptedDiscards(std::move(next)); });
  steps.repairInterruptedCaptures =
      guarded([this](std::function<void()> next) { repairInterruptedCaptures(std::move(next)); });
  steps.recoverInterruptedSessions =
      guarded([this](std::function<void()> next) { recoverInterruptedSessions(std::move(next)); });
  // A key still being verified is not an invalid key: recovered sessions would lose their recap.
  steps.waitForGeminiKeyCheck =
      guarded([this](std::function<void()> next) { whenGeminiKeyChecked(std::move(next)); });
  steps.removeLeftoverSidecars =
      guarded([this](std::function<void()> next) { removeLeftoverStereoSidecars(std::move(next)); });
  LaunchRecovery::run(steps);
}

void AppCoordinator::removeLeftoverStereoSidecars(std::function<void()> done) {
  const fs::path root = dataDirectory();
  std::set<std::string> keeping;
  if (currentAudioURL_) keeping.insert(ProcessingPipeline::standardizedPath(currentAudioURL_->parent_path()));
  workers_.add(platform::Tasks::run<int>(
      [root, keeping](std::stop_token) {
        return platform::StereoChannelSidecar::removeLeftoverSidecars(root, keeping);
      },
      [done](int removed) {
        if (removed > 0)
          coordinatorLog().info("Removed " + std::to_string(removed) + " leftover stereo sidecars");
        if (done) done();
      }));
}

void AppCoordinator::scheduleDriveUploadRetries() {
  if (!deps_.cloudSync) return;
  after(firstDriveRetryDelay, [this] { retryPendingDriveUploads(); });
  // Every 6 hours for as long as the application runs.
  auto rearm = std::make_shared<std::function<void()>>();
  *rearm = [this, rearm] {
    after(driveRetryInterval, [this, rearm] {
      retryPendingDriveUploads();
      (*rearm)();
    });
  };
  (*rearm)();
}

void AppCoordinator::retryPendingDriveUploads() {
  auto* drive = deps_.cloudSync;
  if (recordingState_ != RecordingState::idle || !drive) return;
  std::weak_ptr<bool> alive = alive_;
  workers_.add(platform::Tasks::run<std::vector<fs::path>>(
      [drive](std::stop_token) { return drive->pendingUploads(driveRetryLimit, driveRetryMaxAge); },
      [this, alive](std::vector<fs::path> folders) {
        if (auto flag = alive.lock(); !flag || !*flag) return;
        if (folders.empty()) return;
        coordinatorLog().info("Retrying " + std::to_string(folders.size()) +
                              " pending Google Drive upload(s)");
        retryDriveUpload(std::move(folders), 0);
      }));
}

void AppCoordinator::retryDriveUpload(std::vector<fs::path> folders, std::size_t index) {
  // A recording started meanwhile ends the round; the rest wait for the next one.
  if (index >= folders.size() || recordingState_ != RecordingState::idle) return;
  struct Outcome {
    std::optional<CloudSyncUploadSummary> summary;
    std::optional<std::string> failure;
    std::optional<std::string> storageNote;
  };
  auto* drive = deps_.cloudSync;
  const fs::path folder = folders[index];
  std::weak_ptr<bool> alive = alive_;
  workers_.add(platform::Tasks::run<Outcome>(
      [drive, folder](std::stop_token stop) {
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
            outcome.storageNote = StorageCleanup::applyStoragePolicy(folder, *recap, integrity.isComplete());
          }
        }
        return outcome;
      },
      [this, alive, folders = std::move(folders), index, folder](Outcome outcome) mutable {
        if (auto flag = alive.lock(); !flag || !*flag) return;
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
      }));
}

void AppCoordinator::setupRecordingAlarmHooks() {
  if (deps_.alarmCenter) {
    QObject::connect(deps_.alarmCenter, &RecordingAlarmCenter::alarmNeedsOverlay, this,
                     [this](const QString& code) { ensureOverlayVisible("alarm-" + code.toStdString()); });
  }
  if (ports_.overlay) {
    auto* center = deps_.alarmCenter;
    ports_.overlay->setHideBlockedReason([center]() -> std::optional<std::string> {
      if (center && center->hasLiveRecordingAlarm())
        return "The overlay stays up while a recording problem lasts.";
      return std::nullopt;
    });
  }
}

void AppCoordinator::ensureOverlayVisible(const std::string& reason) {
  if (recordingState_ == RecordingState::idle || !ports_.overlay) return;
  if (ports_.overlay->isRequestedVisible()) {
    ports_.overlay->ensureVisible(reason);
  } else {
    showOverlay();
  }
}

void AppCoordinator::preloadWhisperModelAtLaunch() {
  auto* whisper = deps_.whisper;
  if (!whisper) return;
  std::weak_ptr<bool> alive = alive_;
  whisper->refreshDownloadedModels(true, [whisper, alive] {
    if (auto flag = alive.lock(); !flag || !*flag) return;
    const std::string id = whisper->resolvedModelId();
    if (!whisper->downloadedModels().count(id)) {
      print("ℹ️ Whisper preload skipped: no downloaded model available for " + id);
      return;
    }
    if (whisper->isModelLoaded() && whisper->loadedModelId() == id) {
      print("✅ Whisper preload skipped: " + id + " is already loaded");
      return;
    }
    print("🔄 Preloading Whisper model at launch: " + id);
    whisper->loadModel(id, [id](std::shared_ptr<const Error> error) {
      if (error) print("⚠️ Failed to preload Whisper model " + id + ": " + error->description());
    });
  });
}

void AppCoordinator::installRecorderCallbacks() {
  if (auto* alarm = deps_.alarm) {
    recorder_->setOnAlarmEvent(
        [alarm](const RecordingAlarmEvent& event) { alarm->report(event, RecordingAlarmOrigin::capture); });
  }
  // The recorder calls these on the main thread; they run after the work in progress there.
  std::weak_ptr<bool> alive = alive_;
  auto later = [alive](std::function<void()> work) {
    platform::MainThread::post([alive, work = std::move(work)] {
      if (auto flag = alive.lock(); flag && *flag) work();
    });
  };
  recorder_->onRecordingError = [this, later](const Error& error) {
    auto copy = std::make_shared<Error>(error);
    later([this, copy] { handleRecordingError(*copy); });
  };
  recorder_->onRecordingWarning = [this, later](const std::string& text) {
    later([this, text] { handleRecordingWarning(text); });
  };
  recorder_->onRecordingRecovered = [this, later](const std::string& text) {
    later([this, text] { handleRecordingRecovered(text); });
  };
}

void AppCoordinator::handleRecordingRecovered(const std::string& text) {
  if (recordingState_ == RecordingState::idle && !recorder_->published().isRecording) return;
  if (!deps_.alarm) return;
  for (const auto& event : RecordingAlarmEvent::legacyWarningsCleared(text, now()))
    deps_.alarm->report(event, RecordingAlarmOrigin::legacy);
}

// --- hotkeys and meeting alerts ----------------------------------------------------------------

void AppCoordinator::setupHotkeyCallbacks() {
  auto* hotkeys = deps_.hotkeys;
  if (!hotkeys) return;
  coordinatorLog().info("🔧 Setting up hotkey callbacks");
  std::weak_ptr<bool> alive = alive_;
  // Whatever thread delivers a key, the handlers run on the main thread.
  auto onMain = [alive](std::function<void()> work) {
    platform::MainThread::post([alive, work = std::move(work)] {
      if (auto flag = alive.lock(); flag && *flag) work();
    });
  };
  hotkeys->onHotkeyPressed = [this, onMain] {
    coordinatorLog().info("🎯 onHotkeyPressed callback triggered");
    onMain([this] { handleHotkeyPressed(); });
  };
  hotkeys->onToggleOverlay = [this, onMain] {
    coordinatorLog().info("🎯 onToggleOverlay callback triggered");
    onMain([this] { toggleOverlay(); });
  };
  hotkeys->onDictationHotkeyPressed = [this, onMain] {
    coordinatorLog().info("🎯 onDictationHotkeyPressed callback triggered");
    onMain([this] {
      if (ports_.dictation) ports_.dictation->handleHotkeyPressed();
    });
  };
  hotkeys->onDictationHotkeyHoldStarted = [this, onMain] {
    coordinatorLog().info("🎯 onDictationHotkeyHoldStarted callback triggered");
    onMain([this] {
      if (ports_.dictation) ports_.dictation->handleHotkeyHoldStarted();
    });
  };
  hotkeys->onDictationHotkeyReleased = [this, onMain] {
    coordinatorLog().info("🎯 onDictationHotkeyReleased callback triggered");
    onMain([this] {
      if (ports_.dictation) ports_.dictation->handleHotkeyReleased();
    });
  };
  if (deps_.globalHotkeys) hotkeys->startMonitoring(*deps_.globalHotkeys);
  coordinatorLog().info("🔧 Hotkey setup complete");
}

void AppCoordinator::setupMeetingDetection() {
  auto* detector = ports_.meetingDetection;
  if (!detector) return;
  detector->onMeetingDetected = [this] { showCallDetectedAlert(); };
  detector->onMeetingStartReminder = [this](const CalendarEvent& event) { showMeetingStartingAlert(event); };
  detector->onMissedMeeting = [this](const CalendarEvent& event) { showMeetingUnderWayAlert(event); };
  // Only an explicit false turns detection off.
  const auto enabled = preferences_.rawValue("meeting_detection_enabled");
  if (enabled && enabled->is_boolean() && !enabled->get<bool>()) return;
  detector->startMonitoring();
}

void AppCoordinator::showCallDetectedAlert() {
  if (recordingState_ != RecordingState::idle || !ports_.meetingAlerts) return;
  std::optional<CalendarEvent> meeting;
  if (deps_.calendar)
    meeting = CalendarEvent::ongoingAcceptedEvent(deps_.calendar->upcomingMeetings(), now());
  auto* detector = ports_.meetingDetection;
  MeetingAlertContent content;
  content.kind = MeetingAlertContent::Kind::call;
  if (meeting) content.title = meeting->title;
  content.ignore = [detector] {
    if (detector) detector->alertDeclined();
  };
  content.record = [this, detector, meeting] {
    if (detector) detector->setMeetingDetected(false);
    requestStartRecording(meeting);
  };
  ports_.meetingAlerts->show(
      "[MeetingAlert] Shown: call detected, offering to record", true,
      [detector] {
        if (detector) detector->alertDeclined();
      },
      std::move(content));
}

void AppCoordinator::showMeetingStartingAlert(const CalendarEvent& event) {
  showCalendarAlert(event, "Meeting starting", 45, 60);
}

void AppCoordinator::showMeetingUnderWayAlert(const CalendarEvent& event) {
  showCalendarAlert(event, "Started. Not joined?", std::nullopt, std::nullopt);
}

void AppCoordinator::showCalendarAlert(const CalendarEvent& event, const std::string& contextText,
                                       std::optional<double> busySnooze, std::optional<double> laterSnooze) {
  auto* detector = ports_.meetingDetection;
  if (recordingState_ != RecordingState::idle) {
    if (detector && detector->activeAlertMeetingId() == event.id)
      detector->setActiveAlertMeetingId(std::nullopt);
    return;
  }
  if (!ports_.meetingAlerts) return;
  if (ports_.meetingAlerts->isVisible()) {
    if (detector) detector->meetingSnoozed(event.id, busySnooze);
    return;
  }
  MeetingAlertContent content;
  content.kind = MeetingAlertContent::Kind::calendar;
  content.title = event.title;
  content.contextText = contextText;
  content.dismissTitle = "Skip meeting";
  content.snoozeTitle = "Later";
  content.showsRecordButton = false;
  const std::string id = event.id;
  content.dismiss = [detector, id] {
    if (detector) detector->meetingDismissed(id);
  };
  auto snooze = [detector, id, laterSnooze] {
    if (detector) detector->meetingSnoozed(id, laterSnooze);
  };
  content.snooze = snooze;
  content.record = [this, detector, event] {
    if (detector) detector->meetingRecorded(event.id);
    requestStartRecording(event);
  };
  content.join = [this, event] { openMeetingLink(event); };
  ports_.meetingAlerts->show("[MeetingAlert] Shown: meeting under way and not being recorded", true, snooze,
                             std::move(content));
}

void AppCoordinator::openMeetingLink(const CalendarEvent& event) {
  std::weak_ptr<bool> alive = alive_;
  auto* detector = ports_.meetingDetection;
  auto completion = [this, alive, detector, event](bool opened) {
    const bool here = [&] {
      auto flag = alive.lock();
      return flag && *flag;
    }();
    if (opened) {
      if (here) lastAlertJoinedCalendarEvent_ = std::make_pair(event, now());
      if (detector) detector->meetingJoined(event.id);
      return;
    }
    if (detector) detector->meetingSnoozed(event.id, 30);
    if (here) {
      notify("Could Not Open Meeting",
             "Murmelvane could not open " + event.title + ". The reminder will come back shortly.");
    }
  };
  if (event.meetingLink && deps_.openMeetingLink) {
    deps_.openMeetingLink(*event.meetingLink, event.accountEmail, completion);
  } else if (event.meetingLink && deps_.calendar) {
    deps_.calendar->openMeetingLink(*event.meetingLink, event.accountEmail, completion);
  } else {
    completion(false);
  }
}

// --- starting ------------------------------------------------------------------------------------

void AppCoordinator::handleHotkeyPressed() {
  coordinatorLog().info("🎬 handleHotkeyPressed called - current state: " +
                        std::string(recordingStateName(recordingState_)));
  if (recordingState_ == RecordingState::idle) {
    requestStartRecording(std::nullopt);
  } else {
    stopRecording();
  }
}

void AppCoordinator::requestStartRecording(const std::optional<CalendarEvent>& calendarEvent) {
  if (recordingState_ != RecordingState::idle) {
    print("⚠️ Ignoring start request because recording state is " +
          std::string(recordingStateName(recordingState_)));
    return;
  }
  if (calendarEvent) {
    recordingHintedCalendarEvent_ = calendarEvent;
  } else if (lastAlertJoinedCalendarEvent_ &&
             std::chrono::duration<double>(now() - lastAlertJoinedCalendarEvent_->second).count() <=
                 recentJoinSeconds) {
    recordingHintedCalendarEvent_ = lastAlertJoinedCalendarEvent_->first;
    lastAlertJoinedCalendarEvent_.reset();
  } else {
    recordingHintedCalendarEvent_.reset();
  }
  std::weak_ptr<bool> alive = alive_;
  if (showWhisperModelRequiredAlert(selectedProcessingMode(), [this, alive] {
        if (auto flag = alive.lock(); flag && *flag) beginRecordingStart();
      })) {
    beginRecordingStart();
  }
}

void AppCoordinator::beginRecordingStart() {
  if (recordingState_ != RecordingState::idle) return;
  if (ports_.dictation && ports_.dictation->isActive()) {
    coordinatorLog().info("Cancelling active dictation before starting meeting recording");
    ports_.dictation->cancel();
  }
  const auto status = ports_.microphonePermission ? ports_.microphonePermission->status()
                                                  : MicrophonePermissionPort::Status::authorized;
  switch (status) {
    case MicrophonePermissionPort::Status::authorized:
      startRecording();
      return;
    case MicrophonePermissionPort::Status::notDetermined: {
      if (microphonePermissionRequestInProgress_) return;
      microphonePermissionRequestInProgress_ = true;
      std::weak_ptr<bool> alive = alive_;
      ports_.microphonePermission->requestAccess([this, alive](bool granted) {
        if (auto flag = alive.lock(); !flag || !*flag) return;
        microphonePermissionRequestInProgress_ = false;
        if (granted) {
          startRecording();
        } else if (ports_.notices) {
          ports_.notices->presentMicrophonePermissionError(false);
        }
      });
      return;
    }
    case MicrophonePermissionPort::Status::denied:
      if (ports_.notices) ports_.notices->presentMicrophonePermissionError(false);
      return;
    case MicrophonePermissionPort::Status::restricted:
      if (ports_.notices) ports_.notices->presentMicrophonePermissionError(true);
      return;
  }
}

bool AppCoordinator::resumeRecordingAutomatically(const InterruptedRecording& interrupted) {
  if (recordingState_ != RecordingState::idle) return false;
  if (ports_.microphonePermission &&
      ports_.microphonePermission->status() != MicrophonePermissionPort::Status::authorized) {
    return false;
  }
  return startRecording(interrupted);
}

bool AppCoordinator::startRecording(const std::optional<InterruptedRecording>& resuming) {
  if (recordingState_ != RecordingState::idle) {
    print("⚠️ Ignoring start request because recording state is " +
          std::string(recordingStateName(recordingState_)));
    return false;
  }
  setLastResult(std::nullopt);
  if (ports_.meetingDetection) ports_.meetingDetection->setRecording(true);
  if (ports_.meetingAlerts) ports_.meetingAlerts->close("dismissed");
  showOverlay();
  scheduleOverlayRecovery();
  const auto mode = selectedProcessingMode();
  recorder_->writesStereoChannelSidecar = mode == ProcessingMode::whisper || mode == ProcessingMode::hybrid;

  fs::path url;
  try {
    url = recorder_->startRecording();
  } catch (const std::exception& thrown) {
    cancelPrerequisiteCheck();
    setPrerequisiteWarning(std::nullopt);
    recordingSessionToken_.reset();
    currentAudioURL_.reset();
    setRecordingState(RecordingState::idle);
    if (ports_.overlay) ports_.overlay->hide();
    if (ports_.meetingDetection) ports_.meetingDetection->setRecording(false);
    if (ports_.notices) {
      if (const auto* error = dynamic_cast<const Error*>(&thrown)) {
        ports_.notices->presentErrorAlert("Recording Start Failed", *error);
      } else {
        ports_.notices->presentErrorAlert("Recording Start Failed", Error("AudioRecorder", 1, thrown.what()));
      }
    }
    return false;
  }

  recordingSessionToken_ = platform::TempDir::uuid();
  currentAudioURL_ = url;
  setRecordingState(RecordingState::recording);
  if (!recordingPowerActivity_ && ports_.power)
    recordingPowerActivity_ = ports_.power->begin("Murmelvane is recording audio");
  startAlarmSupervision(url);
  if (ports_.callSpeakers) {
    // The recorder outlives the tracker's reads: the coordinator ends the tracking before it lets go.
    std::weak_ptr<AudioRecorder> recorder = recorder_;
    ports_.callSpeakers->start(url.parent_path(), [recorder] {
      const auto live = recorder.lock();
      return live ? live->liveChannelActivity() : platform::LiveAudioChannelActivity::unknown;
    });
  }
  if (resuming) {
    auto* alarm = deps_.alarm;
    InterruptedCaptureRepair::recordContinuationEvents(
        *resuming, url.parent_path(), now(), [alarm](const CaptureEventEntry& entry, const fs::path& folder) {
          if (alarm) {
            alarm->appendCaptureEvent(entry, folder);
          } else {
            CaptureEventEntry::append(entry, folder);
          }
        });
  }
  if (deps_.estimates) deps_.estimates->warmUp();  // the history loads while the recording runs
  checkRecordingPrerequisites(*recordingSessionToken_);
  if (settings_.isLiveTranscriptAutoStartEnabled()) startLiveTranscription();
  return true;
}

void AppCoordinator::startAlarmSupervision(const fs::path& recordingURL) {
  auto* alarm = deps_.alarm;
  if (!alarm) return;
  auto recorder = recorder_;
  alarm->recordingStarted(recordingURL.parent_path(), now(), recorder_->published().isSystemAudioEnabled,
                          [recorder] { return recorder->sourceFreshness(); });
  alarm->checkNotificationSettings();
}

// --- prerequisite checks -------------------------------------------------------------------------

void AppCoordinator::cancelPrerequisiteCheck() {
  ++prerequisiteCheckGeneration_;
}

void AppCoordinator::checkRecordingPrerequisites(const std::string& generation) {
  cancelPrerequisiteCheck();
  setPrerequisiteWarning(std::nullopt);
  auto* checks = ports_.prerequisites;
  if (!checks) return;
  const bool checkCodex = selectedProcessingMode() == ProcessingMode::hybrid &&
                          selectedAIProvider() == AIProvider::codex &&
                          verifiedCodexReadinessSignature_ != checks->codexReadinessSignature();
  const auto slug = checks->routedActiveFolderSlug();
  if (!checkCodex && !slug) return;
  const std::uint64_t check = prerequisiteCheckGeneration_;
  std::weak_ptr<bool> alive = alive_;
  // A result counts only while this check is current and its recording still runs.
  auto current = [this, alive, check, generation] {
    auto flag = alive.lock();
    return flag && *flag && prerequisiteCheckGeneration_ == check &&
           recordingState_ != RecordingState::idle && recordingSessionToken_ == generation;
  };
  auto drive = [this, checks, slug, current] {
    if (!slug) return;
    checks->preflightDrive(*slug, [this, current](DrivePreflightResult result) {
      if (!current()) return;
      if (result.status != DrivePreflightResult::Status::ready) updatePrerequisiteWarning(std::move(result));
    });
  };
  if (!checkCodex) {
    drive();
    return;
  }
  checks->verifyCodex([this, checks, current, drive](CodexVerificationResult result) {
    if (!current()) return;
    if (!result.isReady) {
      updatePrerequisiteWarning(std::move(result));  // one warning per check: Drive is not asked
      return;
    }
    verifiedCodexReadinessSignature_ = checks->codexReadinessSignature();
    drive();
  });
}

void AppCoordinator::updatePrerequisiteWarning(RecordingPrerequisiteProblem problem) {
  RecordingPrerequisiteWarning warning{std::move(problem)};
  const std::string message = warning.message();
  setPrerequisiteWarning(std::move(warning));
  notify("Recording continues", message);
  coordinatorLog().error("Recording prerequisite unmet: " + message);
}

void AppCoordinator::performPrerequisiteWarningAction() {
  if (!prerequisiteWarning_) return;
  if (const auto* drive = std::get_if<DrivePreflightResult>(&prerequisiteWarning_->problem)) {
    showDriveAttentionAlert(*drive);
  } else {
    showCodexAttentionAlert(std::get<CodexVerificationResult>(prerequisiteWarning_->problem));
  }
}

void AppCoordinator::showCodexAttentionAlert(const CodexVerificationResult& result) {
  if (!ports_.notices) return;
  auto* notices = ports_.notices;
  auto* checks = ports_.prerequisites;
  std::weak_ptr<bool> alive = alive_;
  CoordinatorAlert alert;
  alert.title = "Codex needs attention";
  alert.text =
      "The recording is running and the audio is being kept, but Murmelvane could not run the configured "
      "Codex "
      "recap model, so this session may be saved without a recap.\n\n" +
      result.message +
      "\n\nCopy the repair prompt and paste it into ChatGPT or Codex, or stop the recording and start again "
      "once "
      "it is fixed.";
  const std::string prompt = checks ? checks->codexRepairPrompt(result) : std::string();
  alert.buttons.emplace_back("Copy Repair Prompt", [notices, prompt] {
    notices->copyToClipboard(prompt);
    notices->openSettings("aiModel");
  });
  alert.buttons.emplace_back("Keep Recording", [] {});
  alert.buttons.emplace_back("Stop Recording", [this, alive] {
    if (auto flag = alive.lock(); flag && *flag) stopRecording();
  });
  notices->showAlert(std::move(alert));
}

void AppCoordinator::showDriveAttentionAlert(const DrivePreflightResult& result) {
  if (!ports_.notices) return;
  auto* notices = ports_.notices;
  auto* checks = ports_.prerequisites;
  std::weak_ptr<bool> alive = alive_;
  CoordinatorAlert alert;
  alert.title = result.status == DrivePreflightResult::Status::notConfigured
                    ? "Google Drive is not configured for this folder"
                    : "Google Drive needs attention";
  alert.text =
      result.message + "\n\n" + result.repairInstructions +
      "\n\nThe recording is running and the audio is being kept on this computer; only the upload is affected.";
  alert.buttons.emplace_back("Fix Drive Connection", [notices, checks] {
    if (checks) {
      if (const auto slug = checks->routedActiveFolderSlug()) checks->chooseDriveFolder(*slug);
    }
    notices->openSettings("cloudSync");
  });
  alert.buttons.emplace_back("Keep Recording", [] {});
  alert.buttons.emplace_back("Stop Recording", [this, alive] {
    if (auto flag = alive.lock(); flag && *flag) stopRecording();
  });
  notices->showAlert(std::move(alert));
}

// --- pause, overlay, live transcription ----------------------------------------------------------

void AppCoordinator::togglePause() {
  switch (recordingState_) {
    case RecordingState::idle:
      return;
    case RecordingState::recording:
      recorder_->pauseRecording();
      if (ports_.callSpeakers) ports_.callSpeakers->pause();
      setRecordingState(RecordingState::paused);
      if (deps_.alarm) deps_.alarm->recordingPaused(now());
      return;
    case RecordingState::paused:
      recorder_->resumeRecording();
      if (ports_.callSpeakers) ports_.callSpeakers->resume();
      setRecordingState(RecordingState::recording);
      if (deps_.alarm) deps_.alarm->recordingResumed(now());
      return;
  }
}

void AppCoordinator::toggleOverlay() {
  auto* overlay = ports_.overlay;
  if (!overlay) return;
  if (!overlay->isVisible()) {
    if (recordingState_ != RecordingState::idle) showOverlay();
    return;
  }
  if (deps_.alarmCenter && deps_.alarmCenter->hasLiveRecordingAlarm()) {
    const std::string reason = "The overlay stays up while a recording problem lasts.";
    coordinatorLog().info("Kept the overlay up: " + reason);
    overlay->ensureVisible("hide-refused-during-alarm");
    return;
  }
  overlay->hide();
}

void AppCoordinator::showOverlay() {
  if (!ports_.overlay) return;
  std::weak_ptr<bool> alive = alive_;
  auto guarded = [alive](std::function<void()> work) {
    return [alive, work = std::move(work)] {
      if (auto flag = alive.lock(); flag && *flag) work();
    };
  };
  RecorderOverlayPort::Callbacks callbacks;
  callbacks.pause = guarded([this] { togglePause(); });
  callbacks.stop = guarded([this] { stopRecording(); });
  callbacks.discard = guarded([this] { discardCurrentRecording(); });
  callbacks.toggleLive = guarded([this] { toggleLiveTranscription(); });
  ports_.overlay->show(std::move(callbacks));
}

void AppCoordinator::scheduleOverlayRecovery() {
  const std::chrono::milliseconds delays[] = {std::chrono::milliseconds(200), std::chrono::milliseconds(700),
                                              std::chrono::milliseconds(1600),
                                              std::chrono::milliseconds(3000)};
  for (int i = 0; i < 4; ++i) {
    after(delays[i], [this, i] {
      if (recordingState_ != RecordingState::idle && ports_.overlay && ports_.overlay->isRequestedVisible())
        ports_.overlay->ensureVisible("recording-start-recovery-" + std::to_string(i + 1));
    });
  }
}

void AppCoordinator::toggleLiveTranscription() {
  auto* live = deps_.liveTranscription;
  if (live && live->isStreaming()) {
    stopLiveTranscription();
  } else if (!liveSessionID_) {
    startLiveTranscription();
  } else {
    stopLiveTranscription();  // a start still under way notices its session is gone
  }
}

void AppCoordinator::startLiveTranscription() {
  auto* live = deps_.liveTranscription;
  const auto folder = recorder_->currentSessionURL();
  if (!folder || liveSessionID_ || !live) return;
  if (const auto notice = liveTranscriptUnavailableNotice()) {
    recorder_->setCurrentWarning(*notice);
    notify("Live Transcript Disabled", *notice);
    return;
  }
  const std::string token = platform::TempDir::uuid();
  liveSessionID_ = token;
  liveSessionBox_->set(token);
  // Samples of an ended or replaced session never reach the transcriber.
  auto box = liveSessionBox_;
  if (liveConsumer_) recorder_->liveAudio().removeConsumer(*liveConsumer_);
  liveConsumer_ =
      recorder_->liveAudio().addConsumer([box, token, live](std::int64_t, std::span<const float> samples) {
        if (box->holds(token)) live->appendSamples(samples);
      });
  std::weak_ptr<bool> alive = alive_;
  live->startStreaming(*folder, [this, alive, token, live](std::shared_ptr<const Error> error) {
    if (auto flag = alive.lock(); !flag || !*flag) return;
    if (!error) {
      if (liveSessionID_ != token || recordingState_ == RecordingState::idle) live->stopStreaming();
      return;
    }
    if (liveSessionID_ != token) return;  // switched off meanwhile: dropped silently
    print("Failed to start live transcription: " + error->description());
    liveSessionID_.reset();
    liveSessionBox_->set(std::nullopt);
    if (liveConsumer_) {
      recorder_->liveAudio().removeConsumer(*liveConsumer_);
      liveConsumer_.reset();
    }
    if (recordingState_ != RecordingState::idle && ports_.notices)
      ports_.notices->presentErrorAlert("Live Transcription Failed", *error);
  });
}

void AppCoordinator::stopLiveTranscription() {
  liveSessionID_.reset();
  liveSessionBox_->set(std::nullopt);
  if (deps_.liveTranscription) deps_.liveTranscription->stopStreaming();
  if (liveConsumer_) {
    recorder_->liveAudio().removeConsumer(*liveConsumer_);
    liveConsumer_.reset();
  }
}

// --- stopping and errors -------------------------------------------------------------------------

void AppCoordinator::stopRecording() {
  if (recordingState_ == RecordingState::idle) {
    print("⚠️ Ignoring stop request because no recording is active");
    return;
  }
  endRecording(EndReason::stop, nullptr);
}

bool AppCoordinator::stopRecordingForQuit() {
  if (recordingState_ == RecordingState::idle) return false;
  coordinatorLog().info("Stopping the recording before quitting so that it is saved");
  stopRecording();
  return true;
}

void AppCoordinator::handleRecordingError(const Error& error) {
  if (recordingState_ == RecordingState::idle && !recorder_->published().isRecording) {
    coordinatorLog().info("Ignoring stale recording error while idle: " + error.description());
    return;
  }
  endRecording(EndReason::error, &error);
}

void AppCoordinator::endRecording(EndReason reason, const Error* error) {
  const bool failed = reason == EndReason::error;
  const auto startedAt = recorder_->recordingStartTime().value_or(now());
  if (failed && deps_.alarm) {
    deps_.alarm->report(
        RecordingAlarmEvent::raised(RecordingAlarmCode::recordingStopped, RecordingAlarmSeverity::critical,
                                    error->description(), now()),
        RecordingAlarmOrigin::legacy);
  }
  cancelPrerequisiteCheck();
  setPrerequisiteWarning(std::nullopt);
  recordingSessionToken_.reset();
  if ((deps_.liveTranscription && deps_.liveTranscription->isStreaming()) || liveSessionID_)
    stopLiveTranscription();
  if (ports_.meetingDetection) ports_.meetingDetection->setRecording(false);
  if (failed && ports_.overlay) ports_.overlay->hide();
  const auto endedAt = now();
  const auto hint = std::move(recordingHintedCalendarEvent_);
  recordingHintedCalendarEvent_.reset();

  std::optional<fs::path> audio = recorder_->stopRecording();
  if (!audio && failed) audio = currentAudioURL_;
  // Into the recording folder chosen while it recorded, before anything reads the session.
  if (audio) {
    audio = SessionFolderMove::moveSessionToActiveFolder(
        *audio, [this](const std::string& title, const std::string& body) { notify(title, body); });
  }
  std::optional<std::uint64_t> generation;
  if (ports_.callSpeakers) generation = ports_.callSpeakers->takeActiveGeneration();
  recordingPowerActivity_.reset();
  if (failed) {
    setRecordingState(RecordingState::idle);
    if (ports_.notices) ports_.notices->appendErrorLog("Recording Error", *error);
  }
  const auto summary = recorder_->lastCaptureSummary();
  if (deps_.alarm) {
    std::optional<ProcessingNotices::CaptureSummary> fields;
    if (summary)
      fields = ProcessingNotices::CaptureSummary{summary->recordedSeconds, summary->audioSeconds,
                                                 summary->partialCaptureNotice()};
    deps_.alarm->recordingStopped(audio ? std::optional<fs::path>(audio->parent_path()) : std::nullopt, now(),
                                  ProcessingNotices::captureOutcomeFields(
                                      fields, failed ? "error: " + error->description() : "stopped"));
  }
  const double duration = recorder_->lastRecordingDuration().value_or(0);
  if (!failed) {
    if (ports_.overlay) ports_.overlay->hide();
    setRecordingState(RecordingState::idle);
  }
  recordingEnded();

  if (!audio) {
    if (generation && ports_.callSpeakers) ports_.callSpeakers->stop(*generation, std::nullopt);
    if (!failed && ports_.notices)
      ports_.notices->presentErrorAlert(
          "Recording Stop Failed", CoordinatorError("Recording stopped but no audio file URL was returned"));
    return;
  }
  currentAudioURL_ = *audio;
  const fs::path folder = audio->parent_path();
  std::optional<bool> emptyFile;
  if (failed) {
    SessionOutcomeFiles::writeErrorFile(*audio, *error, *clock_);
    emptyFile = RecordingHandOff::isEmptyFile(*audio);
  }
  const auto road = RecordingHandOff::choose(summary, duration, emptyFile);
  if (road != RecordingHandOff::Road::full) {
    if (generation && ports_.callSpeakers) ports_.callSpeakers->stop(*generation, folder);
    ProcessingPipeline::AudioOnlyRequest request;
    request.audioURL = *audio;
    request.recordedAt = startedAt;
    request.duration = duration;
    if (road == RecordingHandOff::Road::lostAudio)
      request.captureFailure = std::make_shared<RecordingCaptureFailure>(*summary);
    handOffAudioOnly(*audio, std::move(request));
    return;
  }
  ProcessingPipeline::RecordingRequest request;
  request.audioURL = *audio;
  request.recordedAt = startedAt;
  request.endedAt = endedAt;
  request.calendarHint = hint;
  request.duration = duration;
  if (summary) request.captureNotice = summary->partialCaptureNotice();
  if (!generation || !ports_.callSpeakers) {
    handOff(*audio, std::move(request));
    return;
  }
  // The speakers timeline is written before processing reads the folder.
  std::weak_ptr<bool> alive = alive_;
  const fs::path audioFile = *audio;
  ports_.callSpeakers->stopAndFlush(
      *generation, folder, [this, alive, audioFile, request](std::optional<std::string> meetingURL) mutable {
        if (auto flag = alive.lock(); !flag || !*flag) return;
        request.meetingURL = std::move(meetingURL);
        handOff(audioFile, std::move(request));
      });
}

// --- discarding -------------------------------------------------------------------------------------

std::optional<fs::path> AppCoordinator::activeRecordingFolder() const {
  if (recordingState_ == RecordingState::idle) return std::nullopt;
  if (const auto& folder = recorder_->currentSessionURL())
    return fs::path(ProcessingPipeline::standardizedPath(*folder));
  if (currentAudioURL_)
    return fs::path(ProcessingPipeline::standardizedPath(currentAudioURL_->parent_path()));
  return std::nullopt;
}

void AppCoordinator::discardCurrentRecording(const std::optional<fs::path>& expectedFolder) {
  const auto active = activeRecordingFolder();
  if (!SessionDiscarding::discardApplies(recordingState_ != RecordingState::idle, active, expectedFolder))
    return;
  if (active) discarding_->markDiscardedRecording(*active, true);
  cancelPrerequisiteCheck();
  setPrerequisiteWarning(std::nullopt);
  recordingSessionToken_.reset();
  if ((deps_.liveTranscription && deps_.liveTranscription->isStreaming()) || liveSessionID_)
    stopLiveTranscription();
  if (ports_.callSpeakers) ports_.callSpeakers->cancel();
  if (ports_.meetingDetection) ports_.meetingDetection->setRecording(false);
  std::optional<fs::path> stopped;
  if (const auto audio = recorder_->stopRecording())
    stopped = fs::path(ProcessingPipeline::standardizedPath(audio->parent_path()));
  recordingPowerActivity_.reset();
  if (ports_.overlay) ports_.overlay->hide();
  setRecordingState(RecordingState::idle);
  currentAudioURL_.reset();
  const auto toTrash = stopped ? stopped : active;
  if (stopped && (!active || *active != *stopped)) discarding_->markDiscardedRecording(*stopped, false);
  // The folder moves only after the alarm model wrote its last capture event into it.
  std::weak_ptr<bool> alive = alive_;
  auto trash = [this, alive, toTrash] {
    platform::MainThread::post([this, alive, toTrash] {
      if (auto flag = alive.lock(); flag && *flag) discarding_->moveDiscardedSessionToTrash(toTrash);
    });
  };
  if (deps_.alarm) {
    deps_.alarm->recordingDiscarded(toTrash, now(), trash);
  } else {
    trash();
  }
  coordinatorLog().info("Discarded the recording in progress: " +
                        (toTrash ? toTrash->filename().string() : std::string("no folder")));
  recordingEnded();
}

void AppCoordinator::discardSession(const fs::path& folder,
                                    std::function<void(SessionDiscarding::Outcome)> done) {
  discarding_->discardSession(folder, std::move(done));
}

void AppCoordinator::discardProcessingActivity(
    const std::string& key, std::function<void(std::optional<SessionDiscarding::Outcome>)> done) {
  discarding_->discardProcessingActivity(key, std::move(done));
}

void AppCoordinator::moveDiscardedSessionToTrash(const fs::path& folder) {
  discarding_->moveDiscardedSessionToTrash(folder);
}

void AppCoordinator::recordingEnded() {
  sessionRecovery_->recordingEnded();
}

void AppCoordinator::handleRecordingWarning(const std::string& text) {
  if (recordingState_ == RecordingState::idle && !recorder_->published().isRecording) {
    print("⚠️ Ignoring stale recording warning while idle: " + text);
    return;
  }
  print("⚠️ [Recording Warning] " + text);
  // The recorder's own first words decide the alarm: device changes and digital silence are not lost audio.
  const auto kind = RecordingAlarmEvent::classifyLegacyWarning(text);
  if (deps_.alarm) {
    deps_.alarm->report(RecordingAlarmEvent::raised(kind.code, kind.severity, text, now()),
                        RecordingAlarmOrigin::legacy);
  }
  if (currentAudioURL_)
    SessionOutcomeFiles::writeWarningFile(*currentAudioURL_, "Recording: " + text, *clock_);
}

// --- hand-off to processing ----------------------------------------------------------------------

bool AppCoordinator::beginPostProcessing(const fs::path& audioFile) {
  const std::string key = folderKey(audioFile);
  if (discardTracker_.discardedKeys.count(key)) {
    coordinatorLog().info("Skipping processing of a discarded session: " + key);
    return false;
  }
  if (processingSessionFolders_.count(key)) {
    coordinatorLog().info("Processing already running for " + key);
    return false;
  }
  processingSessionFolders_.insert(key);
  discardTracker_.processingFolders[key] = key;
  return true;
}

void AppCoordinator::endPostProcessing(const fs::path& audioFile) {
  const std::string key = folderKey(audioFile);
  processingSessionFolders_.erase(key);
  discardTracker_.processingFolders.erase(key);
  if (discardTracker_.discardedKeys.count(key)) moveDiscardedSessionToTrash(audioFile.parent_path());
}

void AppCoordinator::handOff(const fs::path& audioFile, ProcessingPipeline::RecordingRequest request) {
  startPipelineRun(audioFile, [request = std::move(request)](ProcessingPipeline& pipeline) {
    return pipeline.processRecording(request);
  });
}

void AppCoordinator::handOffAudioOnly(const fs::path& audioFile,
                                      ProcessingPipeline::AudioOnlyRequest request) {
  startPipelineRun(audioFile, [request = std::move(request)](ProcessingPipeline& pipeline) {
    return pipeline.processAudioOnly(request);
  });
}

bool AppCoordinator::startPipelineRun(const fs::path& audioFile,
                                      std::function<platform::Tasks::Handle(ProcessingPipeline&)> start,
                                      std::function<void()> ended) {
  if (!beginPostProcessing(audioFile)) return false;
  const std::string key = folderKey(audioFile);
  if (ended) runEndWaiters_[key].push_back(std::move(ended));
  ++backgroundProcessingCount_;
  emit backgroundProcessingCountChanged();
  if (!processingPowerActivity_ && ports_.power)
    processingPowerActivity_ = ports_.power->begin("Murmelvane is processing a recording");
  runAudioFiles_[key] = audioFile;
  ProcessingPipeline pipeline(pipelineEnvironment());
  // One task per session folder; a later one under the same key replaces the entry.
  processingTasks_[key] = start(pipeline);
  return true;
}

ProcessingPipeline::Environment AppCoordinator::pipelineEnvironment() {
  auto env = deps_.pipeline;
  if (!env.preferences) env.preferences = &preferences_;
  std::weak_ptr<bool> alive = alive_;
  auto here = [alive] {
    auto flag = alive.lock();
    return flag && *flag;
  };
  env.selectedAIProvider = [this, here] { return here() ? selectedAIProvider() : AIProvider::gemini; };
  env.validatedGeminiAPIKey = [this, here] { return here() ? validatedGeminiAPIKey() : std::nullopt; };
  env.isDiscarded = [this, here](const std::string& path) {
    return here() && discardTracker_.discardedKeys.count(path) > 0;
  };
  env.cancelProcessingForDiscardedSession = [this, here](const std::string& path) {
    if (here()) cancelProcessing(path);
  };
  env.postUserNotification = [this, here](const std::string& title, const std::string& body) {
    if (here()) notify(title, body);
  };
  using Estimate = std::optional<ProcessingStageEstimate>;
  if (!env.estimatedProcessingTime) {
    env.estimatedProcessingTime = [this, here](ProcessingMode mode, double seconds) {
      return platform::MainThread::call<Estimate>(
                 {}, [=, this]() -> Estimate { return here() ? estimatedProcessingTime(mode, seconds) : std::nullopt; })
          .value_or(std::nullopt);
    };
  }
  if (!env.transcriptionEstimate) {
    env.transcriptionEstimate = [this, here](ProcessingMode mode, const std::string& model,
                                             const std::string& language, std::optional<AIProvider> provider,
                                             double seconds) {
      return platform::MainThread::call<Estimate>({}, [=, this]() -> Estimate {
               return here() ? totalProcessingEstimate(mode, model, language, provider, seconds) : std::nullopt;
             })
          .value_or(std::nullopt);
    };
  }
  env.observer.stageChanged = [this, here](const ProcessingActivityUpdate& update) {
    if (here()) handleStageChanged(update);
  };
  env.observer.runEnded = [this, here](const ProcessingRunResult& result) {
    if (here()) handleRunEnded(result);
  };
  return env;
}

void AppCoordinator::handleStageChanged(const ProcessingActivityUpdate& update) {
  const bool known =
      std::any_of(processing_.activities.begin(), processing_.activities.end(),
                  [&](const ProcessingActivity& activity) { return activity.id == update.sessionPath; });
  if (known) {
    updateProcessingStage(update.statusText, update.estimate, update.sessionPath);
  } else {
    beginProcessingActivity(update.statusText, update.estimate, update.sessionPath, update.title);
  }
}

void AppCoordinator::handleRunEnded(const ProcessingRunResult& result) {
  const std::string key = result.sessionPath;
  processingTasks_.erase(key);
  fs::path handedOff = result.audioFile;
  if (const auto it = runAudioFiles_.find(key); it != runAudioFiles_.end()) {
    handedOff = it->second;
    runAudioFiles_.erase(it);
  }
  if (!result.discarded) {
    ProcessingResult outcome;
    outcome.audioURL = result.audioFile;
    outcome.summaryURL = result.documentFile;
    outcome.error = result.error;
    outcome.warning = result.warnings;
    outcome.timestamp = now();
    setLastResult(std::move(outcome));
  }
  backgroundProcessingCount_ = std::max(0, backgroundProcessingCount_ - 1);
  emit backgroundProcessingCountChanged();
  removeProcessingActivity(key);
  endPostProcessing(handedOff);
  endProcessingPowerActivityIfIdle();
  // Whoever waits for this run (the recovery sweep) goes on once its end is booked.
  if (const auto it = runEndWaiters_.find(key); it != runEndWaiters_.end()) {
    auto waiting = std::move(it->second);
    runEndWaiters_.erase(it);
    for (auto& work : waiting) work();
  }
}

bool AppCoordinator::cancelProcessing(const std::string& sessionPath) {
  const auto it = processingTasks_.find(sessionPath);
  if (it == processingTasks_.end()) return false;
  it->second.requestStop();
  return true;
}

// --- processing activities -----------------------------------------------------------------------

void AppCoordinator::beginProcessingActivity(const std::string& statusText,
                                             const std::optional<ProcessingStageEstimate>& estimate,
                                             const std::optional<std::string>& sessionPath,
                                             const std::optional<std::string>& title) {
  processing_.begin(statusText, estimate, sessionPath, title, discardTracker_.discardedKeys, now());
  emit processingChanged();
}

void AppCoordinator::updateProcessingStage(const std::string& statusText,
                                           const std::optional<ProcessingStageEstimate>& estimate,
                                           const std::optional<std::string>& sessionPath) {
  processing_.update(statusText, estimate, sessionPath, discardTracker_.discardedKeys, now());
  emit processingChanged();
}

void AppCoordinator::removeProcessingActivity(const std::string& id) {
  if (!processing_.remove(id, backgroundProcessingCount_)) {
    clearProcessingStateIfIdle();
    return;
  }
  emit processingChanged();
}

void AppCoordinator::clearProcessingStateIfIdle() {
  if (backgroundProcessingCount_ > 0) return;
  processing_.clear();
  // The next estimate reads the sessions again, the one just processed included.
  if (deps_.estimates) deps_.estimates->invalidate();
  emit processingChanged();
}

void AppCoordinator::endProcessingPowerActivityIfIdle() {
  if (backgroundProcessingCount_ > 0) return;
  processingPowerActivity_.reset();
}

std::optional<ProcessingStageEstimate> AppCoordinator::combinedEstimate(
    const std::optional<ProcessingStageEstimate>& current,
    const std::vector<std::optional<ProcessingStageEstimate>>& remainingStages,
    const std::string& sessionPath) const {
  return processing_.combinedEstimate(current, remainingStages, sessionPath, now());
}

std::optional<ProcessingStageEstimate> AppCoordinator::estimatedProcessingTime(ProcessingMode mode,
                                                                               double audioDurationSeconds) {
  if (!deps_.estimates) return std::nullopt;
  auto& estimator = deps_.estimates->estimator();
  const auto provider = selectedAIProvider();
  const auto language = preferences_.stringValue("whisper_language").value_or("auto");
  const std::optional<std::string> model =
      deps_.whisper ? std::optional<std::string>(deps_.whisper->resolvedModelId()) : std::nullopt;
  auto generic = [&] {
    return estimator.estimateTotal(rawValue(mode), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   audioDurationSeconds, std::nullopt, std::nullopt);
  };
  auto whisper = [&]() -> std::optional<ProcessingStageEstimate> {
    if (!model) return std::nullopt;
    return estimator.estimateWhisper(*model, language, audioDurationSeconds);
  };
  switch (mode) {
    case ProcessingMode::hybrid: {
      if (auto total = totalProcessingEstimate(mode, model, language, provider, audioDurationSeconds))
        return total;
      if (auto total = generic()) return total;
      std::vector<std::optional<ProcessingStageEstimate>> stages{whisper()};
      if (isProviderConfigured(provider))
        stages.push_back(recapEstimate(provider, audioDurationSeconds, std::nullopt));
      return ProcessingNotices::sumStageEstimates(stages);
    }
    case ProcessingMode::whisper:
      if (auto total = estimator.estimateTotal(rawValue(mode), model, language, std::nullopt, std::nullopt,
                                               audioDurationSeconds, std::nullopt, std::nullopt))
        return total;
      if (auto total = generic()) return total;
      return ProcessingNotices::sumStageEstimates({whisper()});
    case ProcessingMode::gemini: {
      const bool geminiReady = provider == AIProvider::gemini && isProviderConfigured(AIProvider::gemini);
      if (!geminiReady) return generic();
      if (auto total = totalProcessingEstimate(mode, std::nullopt, std::nullopt, AIProvider::gemini,
                                               audioDurationSeconds))
        return total;
      if (auto total = generic()) return total;
      return ProcessingNotices::sumStageEstimates({estimator.estimateGeminiAudio(
          providerSetup(AIProvider::gemini).model.value_or(""), audioDurationSeconds)});
    }
    case ProcessingMode::recordOnly:
      return generic();
  }
  return std::nullopt;
}

AppCoordinator::ProviderSetup AppCoordinator::providerSetup(std::optional<AIProvider> provider) const {
  ProviderSetup setup;
  if (!provider) return setup;
  switch (*provider) {
    case AIProvider::codex: {
      const auto settings = AISummaryService().resolveCodexSettings(
          preferences_.stringValue("codex_model"), preferences_.stringValue("codex_reasoning_effort"),
          preferences_.stringValue("codex_service_tier"));
      setup.model = settings.model;
      setup.reasoningEffort = settings.reasoningEffort;
      setup.serviceTier = settings.serviceTier;
      break;
    }
    case AIProvider::claude: {
      const auto [model, effort] = AISummaryService::resolveClaudeSettings(
          preferences_.stringValue("claude_model"), preferences_.stringValue("claude_effort"));
      setup.model = model;
      setup.reasoningEffort = effort;
      break;
    }
    case AIProvider::antigravity:
      setup.model = AISummaryService::resolveAntigravityModel(preferences_.stringValue("antigravity_model"));
      break;
    case AIProvider::gemini:
    case AIProvider::openai: {
      const auto catalogue = AISummaryService().loadModelCatalog();
      setup.model = *provider == AIProvider::gemini ? catalogue.activeModelId : catalogue.activeOpenAIModelId;
      break;
    }
  }
  return setup;
}

std::optional<ProcessingStageEstimate> AppCoordinator::totalProcessingEstimate(
    ProcessingMode mode, const std::optional<std::string>& whisperModel,
    const std::optional<std::string>& language, std::optional<AIProvider> provider,
    double audioDurationSeconds) const {
  if (!deps_.estimates) return std::nullopt;
  const auto setup = providerSetup(provider);
  return deps_.estimates->estimator().estimateTotal(
      rawValue(mode), whisperModel, language,
      provider ? std::optional<std::string>(AIProviders::rawValue(*provider)) : std::nullopt, setup.model,
      audioDurationSeconds, setup.reasoningEffort, setup.serviceTier);
}

std::optional<ProcessingStageEstimate> AppCoordinator::recapEstimate(
    AIProvider provider, std::optional<double> audioDurationSeconds,
    std::optional<std::int64_t> transcriptLength) const {
  if (!deps_.estimates) return std::nullopt;
  const auto setup = providerSetup(provider);
  auto& estimator = deps_.estimates->estimator();
  const std::string name = AIProviders::rawValue(provider);
  const std::string model = setup.model.value_or("");
  if (transcriptLength) {
    return estimator.estimateTextSummary(name, model, setup.reasoningEffort, setup.serviceTier, "hybrid",
                                         *transcriptLength);
  }
  if (audioDurationSeconds) {
    return estimator.estimateTextSummaryByAudioDuration(name, model, setup.reasoningEffort, setup.serviceTier,
                                                        "hybrid", *audioDurationSeconds);
  }
  return std::nullopt;
}

std::optional<double> AppCoordinator::recapRegenerationEstimate(const fs::path& sessionFolder) const {
  const auto provider = selectedAIProvider();
  const auto previous = SessionPeopleService::previousRecapRun(sessionFolder);
  if (previous && ProcessingNotices::previousRecapRunMatchesSettings(*previous, provider, preferences_))
    return previous->seconds;
  const auto recorded = SessionPeopleService::recordedDurationSeconds(sessionFolder);
  if (recorded) {
    if (const auto estimate = recapEstimate(provider, recorded, std::nullopt))
      return estimate->estimatedTotalSeconds;
  }
  if (previous) return previous->seconds;
  if (recorded) return std::max(0.045 * *recorded, 20.0);
  return std::nullopt;
}

// --- small reads -----------------------------------------------------------------------------------

bool AppCoordinator::isProviderConfigured(AIProvider provider) const {
  auto present = [](const std::optional<std::string>& key) { return key && !platform::Text::isBlank(*key); };
  switch (provider) {
    case AIProvider::codex:
    case AIProvider::claude:
    case AIProvider::antigravity:
      return true;
    case AIProvider::gemini:
      return geminiKey_->isUsable();
    case AIProvider::openai:
      return deps_.storedOpenAIKey && present(deps_.storedOpenAIKey());
  }
  return false;
}

std::optional<std::string> AppCoordinator::validatedGeminiAPIKey() const {
  return geminiKey_->validatedGeminiAPIKey();
}

std::optional<std::string> AppCoordinator::whisperModelMissingMessage(ProcessingMode mode) {
  if (mode != ProcessingMode::whisper && mode != ProcessingMode::hybrid) return std::nullopt;
  if (!deps_.whisper) return ProcessingPipeline::whisperModelMissingMessage(mode);
  // From the stored paths: hashing model files here would hold up the main thread.
  deps_.whisper->refreshDownloadedModels(false);
  if (!deps_.whisper->downloadedModels().empty()) return std::nullopt;
  return ProcessingPipeline::whisperModelMissingMessage(mode);
}

std::optional<std::string> AppCoordinator::liveTranscriptUnavailableNotice() {
  if (deps_.whisper) {
    deps_.whisper->refreshDownloadedModels(false);
    if (deps_.whisper->downloadedModels().count(deps_.whisper->resolvedModelId())) return std::nullopt;
  }
  return "Live transcript backup is off because no Whisper model is downloaded. Recording continues. To "
         "enable "
         "live backup, open Settings > Recording > Whisper Model and download a model.";
}

bool AppCoordinator::showWhisperModelRequiredAlert(ProcessingMode mode, std::function<void()> onRecordOnly) {
  const auto message = whisperModelMissingMessage(mode);
  if (!message) return true;
  if (!ports_.notices) return false;
  auto* notices = ports_.notices;
  platform::Preferences* preferences = &preferences_;
  CoordinatorAlert alert;
  alert.title = "Whisper model required";
  alert.text =
      *message +
      "\n\nTo enable this mode:\n1. Open Settings > Recording.\n2. In Whisper Model, click Download on a "
      "model.\n3. When it says Downloaded, select it and record again.\n\nYou can still record this meeting "
      "as audio only.";
  alert.buttons.emplace_back("Record Only", [preferences, onRecordOnly] {
    preferences->set(ProcessingModeResolution::preferenceKey, std::string("record-only"));
    if (onRecordOnly) onRecordOnly();
  });
  alert.buttons.emplace_back("Open Recording Settings", [notices] { notices->openSettings("recording"); });
  alert.buttons.emplace_back("Cancel", [] {});
  notices->showAlert(std::move(alert));
  return false;
}

// --- published state ---------------------------------------------------------------------------------

void AppCoordinator::verifyGeminiAPIKey(const std::string& entered, std::function<void(bool)> done) {
  if (!deps_.geminiKeyVerification) {
    if (done) done(false);
    return;
  }
  geminiKey_->verifyGeminiAPIKey(entered, std::move(done));
}

void AppCoordinator::setRecordingState(RecordingState state) {
  if (recordingState_ == state) return;
  recordingState_ = state;
  emit recordingStateChanged();
}

void AppCoordinator::setLastResult(std::optional<ProcessingResult> result) {
  if (!result && !lastResult_) return;
  lastResult_ = std::move(result);
  emit lastResultChanged();
}

void AppCoordinator::setPrerequisiteWarning(std::optional<RecordingPrerequisiteWarning> warning) {
  if (!warning && !prerequisiteWarning_) return;
  prerequisiteWarning_ = std::move(warning);
  emit recordingPrerequisiteWarningChanged();
}

QString AppCoordinator::recordingStateForView() const {
  return QString::fromUtf8(recordingStateName(recordingState_).data());
}

QString AppCoordinator::geminiAPIKeyStatusMessageForView() const {
  return text(geminiAPIKeyStatusMessage());
}

QVariantList AppCoordinator::processingActivitiesForView() const {
  QVariantList list;
  for (const auto& activity : processing_.activities) list.append(activityMap(activity));
  return list;
}

QVariantMap AppCoordinator::latestProcessingActivityForView() const {
  const auto latest = processing_.latest();
  return latest ? activityMap(*latest) : QVariantMap();
}

QString AppCoordinator::processingStatusTextForView() const {
  return text(processing_.statusText);
}

QVariant AppCoordinator::processingStartedAtForView() const {
  return date(processing_.startedAt);
}

QVariant AppCoordinator::processingEstimatedTotalSecondsForView() const {
  return processing_.estimatedTotalSeconds ? QVariant(*processing_.estimatedTotalSeconds) : QVariant();
}

QVariantMap AppCoordinator::lastResultForView() const {
  QVariantMap map;
  if (!lastResult_) return map;
  map["audioURL"] = QString::fromStdString(lastResult_->audioURL.string());
  if (lastResult_->summaryURL) map["summaryURL"] = QString::fromStdString(lastResult_->summaryURL->string());
  if (lastResult_->error) map["error"] = QString::fromStdString(*lastResult_->error);
  if (lastResult_->warning) map["warning"] = QString::fromStdString(*lastResult_->warning);
  map["timestamp"] = date(lastResult_->timestamp);
  return map;
}

QString AppCoordinator::recordingPrerequisiteWarningForView() const {
  return prerequisiteWarning_ ? QString::fromStdString(prerequisiteWarning_->message()) : QString();
}

}  // namespace murmelvane::app
