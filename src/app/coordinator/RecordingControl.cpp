// Recording control: start, pause, stop, discard, the overlay, the shortcuts and the live transcript.
#include "app/coordinator/RecordingControl.h"

#include <stdexcept>

#include "app/alarms/RecordingAlarm.h"
#include "app/alarms/RecordingAlarmCenter.h"
#include "app/categories/CategoryManager.h"
#include "app/coordinator/PendingAlert.h"
#include "app/coordinator/RecordingHandOff.h"
#include "app/coordinator/SessionDiscarding.h"
#include "app/coordinator/SessionFolderMove.h"
#include "app/dictation/HotkeyManager.h"
#include "app/pipeline/CoordinatorLog.h"
#include "app/pipeline/ProcessingNotices.h"
#include "app/pipeline/SessionOutcomeFiles.h"
#include "app/transcription/LiveTranscriptionService.h"
#include "app/transcription/ProcessingEstimates.h"
#include "app/transcription/ProcessingModeResolution.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/session/CaptureEventEntry.h"
#include "core/session/DataDirectoryReader.h"
#include "core/session/DataDirectoryUse.h"
#include "platform/DataFolderLinks.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"
#include "platform/speech/WhisperModelStore.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

// The error of a stop that got no audio file back from the recorder.
class CoordinatorError : public Error {
 public:
  static constexpr const char* errorDomain = "murmelvane.AppCoordinator";
  explicit CoordinatorError(std::string description) : Error(errorDomain, -1, std::move(description)) {}
};

}  // namespace

RecordingControl::RecordingControl(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)), recorder_(env_.recorder), ports_(env_.ports) {
  if (!recorder_ || !env_.preferences || !env_.settings || !env_.alerts || !env_.handOff ||
      !env_.handOffAudioOnly || !env_.markDiscardedRecording || !env_.moveDiscardedSessionToTrash)
    throw std::invalid_argument("RecordingControl needs a recorder, preferences, alerts and processing");
  if (!env_.clock) env_.clock = &platform::Clock::system();
  installRecorderCallbacks();
  watchModelDownloads();
}

RecordingControl::~RecordingControl() {
  lifeline_.end();
  recorder_->onRecordingError = nullptr;
  recorder_->onRecordingWarning = nullptr;
  recorder_->onRecordingRecovered = nullptr;
  recorder_->setOnAlarmEvent(nullptr);
  if (liveConsumer_) recorder_->liveAudio().removeConsumer(*liveConsumer_);
  if (ports_.overlay) ports_.overlay->setHideBlockedReason(nullptr);
  if (auto* hotkeys = env_.hotkeys) {
    hotkeys->onHotkeyPressed = nullptr;
    hotkeys->onToggleOverlay = nullptr;
    hotkeys->onDictationHotkeyPressed = nullptr;
    hotkeys->onDictationHotkeyHoldStarted = nullptr;
    hotkeys->onDictationHotkeyReleased = nullptr;
  }
}

void RecordingControl::start() {
  platform::ThreadChecks::assertMainThread("RecordingControl::start");
  setupRecordingAlarmHooks();
  setupHotkeyCallbacks();
}

void RecordingControl::watchModelDownloads() {
  auto* whisper = env_.whisper;
  if (!whisper) return;
  QObject::connect(whisper, &WhisperServiceModel::isDownloadingChanged, this, [this, whisper] {
    if (!whisper->isDownloading()) handOffAwaitingModel();
  });
  // A model alert still waiting to be seen says nothing true once a model is there.
  QObject::connect(whisper, &WhisperServiceModel::downloadedModelsChanged, this, [this, whisper] {
    if (!whisper->downloadedModels().empty()) env_.alerts->withdraw(whisperModelRequiredTitle);
  });
}

std::function<void()> RecordingControl::after(std::chrono::milliseconds delay, std::function<void()> work) {
  return runAfter(this, env_.scheduler, lifeline_.ref(), delay, std::move(work));
}

void RecordingControl::notify(const std::string& title, const std::string& body) {
  if (ports_.notices) ports_.notices->postUserNotification(title, body);
}

// --- the recorder and the alarms -------------------------------------------------------------------

void RecordingControl::setupRecordingAlarmHooks() {
  if (env_.alarmCenter) {
    QObject::connect(env_.alarmCenter, &RecordingAlarmCenter::alarmNeedsOverlay, this,
                     [this](const QString& code) { ensureOverlayVisible("alarm-" + code.toStdString()); });
    // The alarm details opened while recording, or the panel's "Show recorder": the recorder
    // comes up beside the panel.
    QObject::connect(env_.alarmCenter, &RecordingAlarmCenter::showRecorder, this,
                     [this] { ensureOverlayVisible("alarm-details"); });
  }
  if (ports_.overlay) {
    auto* center = env_.alarmCenter;
    ports_.overlay->setHideBlockedReason([center]() -> std::optional<std::string> {
      if (center && center->hasLiveRecordingAlarm())
        return "The overlay stays up while a recording problem lasts.";
      return std::nullopt;
    });
  }
}

void RecordingControl::ensureOverlayVisible(const std::string& reason) {
  platform::ThreadChecks::assertMainThread("RecordingControl::ensureOverlayVisible");
  if (recordingState_ == RecordingState::idle || !ports_.overlay) return;
  if (ports_.overlay->isRequestedVisible()) {
    ports_.overlay->ensureVisible(reason);
  } else {
    showOverlay();
  }
}

void RecordingControl::installRecorderCallbacks() {
  if (auto* alarm = env_.alarm) {
    recorder_->setOnAlarmEvent(
        [alarm](const RecordingAlarmEvent& event) { alarm->report(event, RecordingAlarmOrigin::capture); });
  }
  // The recorder calls these on the main thread; they run after the work in progress there.
  const platform::Lifeline::Ref alive = lifeline_.ref();
  auto later = [alive](std::function<void()> work) {
    platform::MainThread::post([alive, work = std::move(work)] {
      if (alive.isAlive()) work();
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

void RecordingControl::handleRecordingRecovered(const std::string& text) {
  if (recordingState_ == RecordingState::idle && !recorder_->published().isRecording) return;
  if (!env_.alarm) return;
  for (const auto& event : RecordingAlarmEvent::legacyWarningsCleared(text, now()))
    env_.alarm->report(event, RecordingAlarmOrigin::legacy);
}

// --- shortcuts ------------------------------------------------------------------------------------

void RecordingControl::setupHotkeyCallbacks() {
  auto* hotkeys = env_.hotkeys;
  if (!hotkeys) return;
  coordinatorLog().info("🔧 Setting up hotkey callbacks");
  const platform::Lifeline::Ref alive = lifeline_.ref();
  // Whatever thread delivers a key, the handlers run on the main thread.
  auto onMain = [alive](std::function<void()> work) {
    platform::MainThread::post([alive, work = std::move(work)] {
      if (alive.isAlive()) work();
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
  if (env_.globalHotkeys) hotkeys->startMonitoring(*env_.globalHotkeys);
  coordinatorLog().info("🔧 Hotkey setup complete");
}

// --- starting ------------------------------------------------------------------------------------

void RecordingControl::handleHotkeyPressed() {
  platform::ThreadChecks::assertMainThread("RecordingControl::handleHotkeyPressed");
  coordinatorLog().info("🎬 handleHotkeyPressed called - current state: " +
                        std::string(recordingStateName(recordingState_)));
  if (starting_ || saving_) return;  // the start or the save under way is the answer to the last press
  if (recordingState_ == RecordingState::idle) {
    requestStartRecording(std::nullopt);
  } else {
    stopRecording();
  }
}

void RecordingControl::requestStartRecording(const std::optional<CalendarEvent>& calendarEvent) {
  platform::ThreadChecks::assertMainThread("RecordingControl::requestStartRecording");
  if (recordingState_ != RecordingState::idle || starting_ || saving_) {
    printCoordinatorLine("⚠️ Ignoring start request because recording state is " +
                         std::string(recordingStateName(recordingState_)));
    return;
  }
  if (calendarEvent) {
    recordingHintedCalendarEvent_ = calendarEvent;
  } else if (env_.takeRecentlyJoinedMeeting) {
    recordingHintedCalendarEvent_ = env_.takeRecentlyJoinedMeeting();
  } else {
    recordingHintedCalendarEvent_.reset();
  }
  const auto mode = env_.settings->selectedProcessingMode();
  if (!whisperModelMissingMessage(mode)) {
    beginRecordingStart();
    return;
  }
  if (env_.whisper && env_.whisper->isDownloading()) {
    // The recording is kept and waits for the model at its hand-off; the person is told so.
    coordinatorLog().info("Starting a " + std::string(title(mode)) + " recording while its Whisper model downloads");
    notify(whisperModelDownloadingTitle, whisperModelDownloadingNotice(mode));
    beginRecordingStart();
    return;
  }
  startWithoutModel(mode);
}

void RecordingControl::startWithoutModel(ProcessingMode mode) {
  // A press while its alert waits is the same cause: no second alert (a press while the look runs
  // finds the start under way).
  if (env_.alerts->holds(whisperModelRequiredTitle)) {
    coordinatorLog().info("Start request while the Whisper model alert is pending");
    return;
  }
  if (!env_.tasks) {
    alertOrStart();
    return;
  }
  coordinatorLog().info("No Whisper model for " + std::string(title(mode)) + "; looking at the data folder first");
  setStarting(true);  // until the look answers: a second press or a stop meanwhile does nothing twice
  // The models live in the data folder by default: with its disk away, the disk is what to tell.
  env_.tasks.run<std::shared_ptr<const Error>>(
      lifeline_.ref(),
      [dataDirectory = dataDirectoryReader(env_.dataDirectory),
       preferences = env_.preferences](std::stop_token) -> std::shared_ptr<const Error> {
        try {
          DataDirectoryUse::prepareForRecording(dataDirectory(), *preferences);
        } catch (const Error& error) {
          if (DataDirectoryUse::isMissing(error)) return std::make_shared<const Error>(error);
        } catch (...) {
          // Any other trouble with the folder is the recorder's to tell, at a start.
        }
        return nullptr;
      },
      [this](std::shared_ptr<const Error> missing) {
        setStarting(false);
        stopWhenStarted_ = false;  // nothing was started that a stop could end
        if (missing) {
          presentStartFailure(*missing);
        } else {
          // The mode or the models may have changed while the folder was looked at.
          alertOrStart();
        }
        settle();
      });
}

void RecordingControl::alertOrStart() {
  if (showWhisperModelRequiredAlert(env_.settings->selectedProcessingMode(), [this, alive = lifeline_.ref()] {
        if (alive.isAlive()) beginRecordingStart();
      })) {
    beginRecordingStart();
  }
}

void RecordingControl::beginRecordingStart() {
  platform::ThreadChecks::assertMainThread("RecordingControl::beginRecordingStart");
  if (recordingState_ != RecordingState::idle || starting_ || saving_ || checkingMicrophone_) return;
  if (ports_.dictation && ports_.dictation->isActive()) {
    coordinatorLog().info("Cancelling active dictation before starting meeting recording");
    ports_.dictation->cancel();
  }
  if (!ports_.microphonePermission) {
    startRecording();
    return;
  }
  askMicrophonePermission([this](std::optional<MicrophonePermissionPort::Status> status) {
    if (!status) return;
    switch (*status) {
      case MicrophonePermissionPort::Status::authorized:
        launchRecording(std::nullopt);
        return;
      case MicrophonePermissionPort::Status::notDetermined: {
        if (microphonePermissionRequestInProgress_) return;
        microphonePermissionRequestInProgress_ = true;
        const platform::Lifeline::Ref alive = lifeline_.ref();
        ports_.microphonePermission->requestAccess([this, alive](bool granted) {
          if (!alive.isAlive()) return;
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
  });
}

void RecordingControl::askMicrophonePermission(
    std::function<void(std::optional<MicrophonePermissionPort::Status>)> answered) {
  // The sound server answers: the question goes to a worker, and the start counts as under way
  // until the answer is back, so a second click meanwhile does nothing twice.
  checkingMicrophone_ = true;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  ports_.microphonePermission->checkStatus(
      [this, alive, answered = std::move(answered)](MicrophonePermissionPort::Status status) {
        if (!alive.isAlive()) return;
        checkingMicrophone_ = false;
        if (status == MicrophonePermissionPort::Status::authorized && recordingState_ == RecordingState::idle &&
            !saving_) {
          answered(status);  // the start goes on: "starting" stays as it is
          return;
        }
        // No start follows: a stop asked for meanwhile has nothing to stop.
        stopWhenStarted_ = false;
        setStarting(false);
        answered(status == MicrophonePermissionPort::Status::authorized
                     ? std::nullopt
                     : std::optional<MicrophonePermissionPort::Status>(status));
        settle();
      });
  if (checkingMicrophone_) setStarting(true);  // still waiting for the server
}

void RecordingControl::resumeRecordingAutomatically(const InterruptedRecording& interrupted,
                                                    std::function<void(bool started)> done) {
  platform::ThreadChecks::assertMainThread("RecordingControl::resumeRecordingAutomatically");
  if (recordingState_ != RecordingState::idle || starting_ || saving_ || checkingMicrophone_) {
    if (done) done(false);
    return;
  }
  if (!ports_.microphonePermission) {
    const bool started = startRecording(interrupted);
    if (done) done(started);
    return;
  }
  // An automatic resume never prompts: anything but a granted microphone leaves it.
  askMicrophonePermission([this, interrupted, done](std::optional<MicrophonePermissionPort::Status> status) {
    const bool granted = status == MicrophonePermissionPort::Status::authorized;
    if (granted) launchRecording(interrupted);
    if (done) done(granted);
  });
}

bool RecordingControl::startRecording(const std::optional<InterruptedRecording>& resuming) {
  platform::ThreadChecks::assertMainThread("RecordingControl::startRecording");
  if (recordingState_ != RecordingState::idle || starting_ || saving_ || checkingMicrophone_) {
    printCoordinatorLine("⚠️ Ignoring start request because recording state is " +
                         std::string(starting_ ? "starting"
                                     : saving_ ? "saving"
                                               : recordingStateName(recordingState_)));
    return false;
  }
  launchRecording(resuming);
  return true;
}

void RecordingControl::launchRecording(const std::optional<InterruptedRecording>& resuming) {
  if (env_.clearLastResult) env_.clearLastResult();
  if (ports_.meetingDetection) ports_.meetingDetection->setRecording(true);
  if (env_.closeMeetingAlert) env_.closeMeetingAlert();
  showOverlay();
  scheduleOverlayRecovery();
  const auto mode = env_.settings->selectedProcessingMode();
  recorder_->writesStereoChannelSidecar = mode == ProcessingMode::whisper || mode == ProcessingMode::hybrid;

  setStarting(true);
  const platform::Lifeline::Ref alive = lifeline_.ref();
  // The folder is chosen on the recorder's queue: it reads (and may tidy) settings.json. A data
  // folder recorded into before that is missing now is not made again where its disk was.
  recorder_->beginStartRecording(
      [dataDirectory = dataDirectoryReader(env_.dataDirectory), preferences = env_.preferences] {
        const fs::path data = dataDirectory();
        DataDirectoryUse::prepareForRecording(data, *preferences);
        // A recording folder that leads out of the data folder is refused here; the date folders
        // below it, where they are made.
        fs::path folder = CategoryManager::newRecordingFolder(data);
        platform::DataFolderLinks::refuseLinkLeadingOut(folder, data);
        return folder;
      },
      [this, alive, resuming](AudioRecorder::StartOutcome outcome) {
        if (!alive.isAlive()) return;
        recordingStarted(outcome, resuming);
      });
}

void RecordingControl::recordingStarted(const AudioRecorder::StartOutcome& outcome,
                                        const std::optional<InterruptedRecording>& resuming) {
  setStarting(false);
  if (outcome.error || !outcome.recordingURL) {
    recordingStartFailed(outcome.error);
    settle();
    return;
  }
  const fs::path url = *outcome.recordingURL;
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
    auto* alarm = env_.alarm;
    InterruptedCaptureRepair::recordContinuationEvents(
        *resuming, url.parent_path(), now(), [alarm](const CaptureEventEntry& entry, const fs::path& folder) {
          if (alarm) {
            alarm->appendCaptureEvent(entry, folder);
          } else {
            CaptureEventEntry::append(entry, folder);
          }
        });
  }
  if (env_.estimates) env_.estimates->warmUp();  // the history loads while the recording runs
  checkRecordingPrerequisites(*recordingSessionToken_);
  if (env_.settings->isLiveTranscriptAutoStartEnabled()) startLiveTranscription();
  if (stopWhenStarted_) {
    stopWhenStarted_ = false;
    stopRecording();
  }
  settle();
}

void RecordingControl::recordingStartFailed(const std::exception_ptr& failure) {
  stopWhenStarted_ = false;
  cancelPrerequisiteCheck();
  setPrerequisiteWarning(std::nullopt);
  recordingSessionToken_.reset();
  currentAudioURL_.reset();
  setRecordingState(RecordingState::idle);
  if (ports_.overlay) ports_.overlay->hide();
  if (ports_.meetingDetection) ports_.meetingDetection->setRecording(false);
  try {
    if (failure) std::rethrow_exception(failure);
    throw std::runtime_error("The recorder gave no recording");
  } catch (const Error& error) {
    presentStartFailure(error);
  } catch (const std::exception& thrown) {
    if (ports_.notices)
      ports_.notices->presentErrorAlert("Recording Start Failed", Error("AudioRecorder", 1, thrown.what()));
  } catch (...) {
    if (ports_.notices)
      ports_.notices->presentErrorAlert("Recording Start Failed", Error("AudioRecorder", 1, "Unknown error"));
  }
}

void RecordingControl::presentStartFailure(const Error& error) {
  // The data folder's disk is gone: told as the alarm that a folder going away during a
  // recording raises, which stays until the person has seen it.
  if (DataDirectoryUse::isMissing(error) && env_.alarm) {
    coordinatorLog().error(error.description());
    env_.alarm->report(RecordingAlarmEvent::raised(RecordingAlarmCode::recordingStopped,
                                                   RecordingAlarmSeverity::critical, error.description(), now()),
                       RecordingAlarmOrigin::app);
    if (ports_.notices) ports_.notices->appendErrorLog("Recording Start Failed", error);
    return;
  }
  if (ports_.notices) ports_.notices->presentErrorAlert("Recording Start Failed", error);
}

void RecordingControl::startAlarmSupervision(const fs::path& recordingURL) {
  auto* alarm = env_.alarm;
  if (!alarm) return;
  auto recorder = recorder_;
  alarm->recordingStarted(recordingURL.parent_path(), now(), recorder_->published().isSystemAudioEnabled,
                          [recorder] { return recorder->sourceFreshness(); });
  alarm->checkNotificationSettings();
}

// --- prerequisite checks -------------------------------------------------------------------------

void RecordingControl::cancelPrerequisiteCheck() {
  ++prerequisiteCheckGeneration_;
}

void RecordingControl::checkRecordingPrerequisites(const std::string& generation) {
  cancelPrerequisiteCheck();
  setPrerequisiteWarning(std::nullopt);
  auto* checks = ports_.prerequisites;
  if (!checks) return;
  const bool checkCodex = env_.settings->selectedProcessingMode() == ProcessingMode::hybrid &&
                          env_.settings->selectedAIProvider() == AIProvider::codex &&
                          verifiedCodexReadinessSignature_ != checks->codexReadinessSignature();
  const std::uint64_t check = prerequisiteCheckGeneration_;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  // A result counts only while this check is current and its recording still runs.
  auto current = [this, alive, check, generation] {
    return alive.isAlive() && prerequisiteCheckGeneration_ == check &&
           recordingState_ != RecordingState::idle && recordingSessionToken_ == generation;
  };
  checks->routedActiveFolderSlug([this, checks, checkCodex, current](std::optional<std::string> slug) {
    if (current()) checkPrerequisites(checks, checkCodex, std::move(slug), current);
  });
}

void RecordingControl::checkPrerequisites(RecordingPrerequisitesPort* checks, bool checkCodex,
                                          std::optional<std::string> slug, std::function<bool()> current) {
  if (!checkCodex && !slug) return;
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

void RecordingControl::updatePrerequisiteWarning(RecordingPrerequisiteProblem problem) {
  RecordingPrerequisiteWarning warning{std::move(problem)};
  const std::string message = warning.message();
  const std::string notice = warning.notificationText();
  setPrerequisiteWarning(std::move(warning));
  notify("Recording continues", notice);
  coordinatorLog().error("Recording prerequisite unmet: " + message);
}

void RecordingControl::performPrerequisiteWarningAction() {
  platform::ThreadChecks::assertMainThread("RecordingControl::performPrerequisiteWarningAction");
  if (!prerequisiteWarning_) return;
  if (const auto* drive = std::get_if<DrivePreflightResult>(&prerequisiteWarning_->problem)) {
    showDriveAttentionAlert(*drive);
  } else {
    showCodexAttentionAlert(std::get<CodexVerificationResult>(prerequisiteWarning_->problem));
  }
}

void RecordingControl::showCodexAttentionAlert(const CodexVerificationResult& result) {
  if (!ports_.notices) return;
  auto* notices = ports_.notices;
  auto* checks = ports_.prerequisites;
  const platform::Lifeline::Ref alive = lifeline_.ref();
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
    if (alive.isAlive()) stopRecording();
  });
  env_.alerts->post(std::move(alert));
}

void RecordingControl::showDriveAttentionAlert(const DrivePreflightResult& result) {
  if (!ports_.notices) return;
  auto* notices = ports_.notices;
  auto* checks = ports_.prerequisites;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  CoordinatorAlert alert;
  alert.title = result.status == DrivePreflightResult::Status::notConfigured
                    ? "Google Drive is not configured for this folder"
                    : "Google Drive needs attention";
  alert.text =
      result.message + "\n\n" + result.repairInstructions +
      "\n\nThe recording is running and the audio is being kept on this computer; only the upload is affected.";
  alert.buttons.emplace_back("Fix Drive Connection", [notices, checks, alive] {
    if (checks) {
      checks->routedActiveFolderSlug([checks, alive](std::optional<std::string> slug) {
        // The port lives as long as the coordinator that asked.
        if (alive.isAlive() && slug) checks->chooseDriveFolder(*slug);
      });
    }
    notices->openSettings("cloudSync");
  });
  alert.buttons.emplace_back("Keep Recording", [] {});
  alert.buttons.emplace_back("Stop Recording", [this, alive] {
    if (alive.isAlive()) stopRecording();
  });
  env_.alerts->post(std::move(alert));
}

// --- pause, overlay, live transcription ----------------------------------------------------------

void RecordingControl::togglePause() {
  platform::ThreadChecks::assertMainThread("RecordingControl::togglePause");
  if (saving_) return;
  switch (recordingState_) {
    case RecordingState::idle:
      return;
    case RecordingState::recording:
      recorder_->pauseRecording();
      if (ports_.callSpeakers) ports_.callSpeakers->pause();
      setRecordingState(RecordingState::paused);
      if (env_.alarm) env_.alarm->recordingPaused(now());
      return;
    case RecordingState::paused:
      recorder_->resumeRecording();
      if (ports_.callSpeakers) ports_.callSpeakers->resume();
      setRecordingState(RecordingState::recording);
      if (env_.alarm) env_.alarm->recordingResumed(now());
      return;
  }
}

void RecordingControl::toggleOverlay() {
  platform::ThreadChecks::assertMainThread("RecordingControl::toggleOverlay");
  auto* overlay = ports_.overlay;
  if (!overlay) return;
  if (!overlay->isVisible()) {
    if (recordingState_ != RecordingState::idle) showOverlay();
    return;
  }
  if (env_.alarmCenter && env_.alarmCenter->hasLiveRecordingAlarm()) {
    const std::string reason = "The overlay stays up while a recording problem lasts.";
    coordinatorLog().info("Kept the overlay up: " + reason);
    overlay->ensureVisible("hide-refused-during-alarm");
    return;
  }
  overlay->hide();
}

void RecordingControl::showOverlay() {
  platform::ThreadChecks::assertMainThread("RecordingControl::showOverlay");
  if (ports_.overlay) ports_.overlay->show();
}

void RecordingControl::scheduleOverlayRecovery() {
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

void RecordingControl::toggleLiveTranscription() {
  platform::ThreadChecks::assertMainThread("RecordingControl::toggleLiveTranscription");
  auto* live = env_.liveTranscription;
  if (live && live->isStreaming()) {
    stopLiveTranscription();
  } else if (!liveSessionID_) {
    startLiveTranscription();
  } else {
    stopLiveTranscription();  // a start still under way notices its session is gone
  }
}

void RecordingControl::startLiveTranscription() {
  platform::ThreadChecks::assertMainThread("RecordingControl::startLiveTranscription");
  auto* live = env_.liveTranscription;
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
  const platform::Lifeline::Ref alive = lifeline_.ref();
  live->startStreaming(*folder, [this, alive, token, live](std::shared_ptr<const Error> error) {
    if (!alive.isAlive()) return;
    if (!error) {
      if (liveSessionID_ != token || recordingState_ == RecordingState::idle) live->stopStreaming();
      return;
    }
    if (liveSessionID_ != token) return;  // switched off meanwhile: dropped silently
    printCoordinatorLine("Failed to start live transcription: " + error->description());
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

void RecordingControl::stopLiveTranscription() {
  platform::ThreadChecks::assertMainThread("RecordingControl::stopLiveTranscription");
  liveSessionID_.reset();
  liveSessionBox_->set(std::nullopt);
  if (env_.liveTranscription) env_.liveTranscription->stopStreaming();
  if (liveConsumer_) {
    recorder_->liveAudio().removeConsumer(*liveConsumer_);
    liveConsumer_.reset();
  }
}

// --- stopping and errors -------------------------------------------------------------------------

void RecordingControl::stopRecording() {
  platform::ThreadChecks::assertMainThread("RecordingControl::stopRecording");
  if (starting_) {
    stopWhenStarted_ = true;  // the start ends first; the stop follows it
    return;
  }
  if (saving_) return;  // a second click while the files close does nothing twice
  if (recordingState_ == RecordingState::idle) {
    printCoordinatorLine("⚠️ Ignoring stop request because no recording is active");
    return;
  }
  endRecording(EndReason::stop, nullptr);
}

bool RecordingControl::stopRecordingForQuit() {
  platform::ThreadChecks::assertMainThread("RecordingControl::stopRecordingForQuit");
  if (starting_) {
    stopWhenStarted_ = true;
    return true;
  }
  if (saving_) return true;
  if (recordingState_ == RecordingState::idle) return false;
  coordinatorLog().info("Stopping the recording before quitting so that it is saved");
  stopRecording();
  return true;
}

void RecordingControl::whenSettled(std::function<void()> settled) {
  platform::ThreadChecks::assertMainThread("RecordingControl::whenSettled");
  if (!settled) return;
  whenSettled_.push_back(std::move(settled));
  settle();
}

void RecordingControl::settle() {
  while (!starting_ && !saving_ && !whenSettled_.empty()) {
    auto next = std::move(whenSettled_.front());
    whenSettled_.erase(whenSettled_.begin());
    next();
  }
}

void RecordingControl::handleRecordingError(const Error& error) {
  if (saving_) {
    coordinatorLog().info("Ignoring recording error while the recording is being saved: " + error.description());
    return;
  }
  if (recordingState_ == RecordingState::idle && !recorder_->published().isRecording) {
    coordinatorLog().info("Ignoring stale recording error while idle: " + error.description());
    return;
  }
  endRecording(EndReason::error, &error);
}

// What the end of a capture carries from its request to the recorder's answer.
struct RecordingControl::Ending {
  bool failed = false;
  std::shared_ptr<const Error> error;
  platform::TimePoint startedAt;
  platform::TimePoint endedAt;
  std::optional<CalendarEvent> hint;
  // Filled on the recorder's queue while the files are closed.
  std::vector<std::pair<std::string, std::string>> moveNotices;
  std::optional<bool> emptyFile;
  // The session folder is no longer where the recording made it (its disk pulled or unmounted): the
  // recorder's alarm said so, and nothing is written to it or processed from it now.
  bool folderUnavailable = false;
};

void RecordingControl::endRecording(EndReason reason, const Error* error) {
  auto ending = std::make_shared<Ending>();
  ending->failed = reason == EndReason::error;
  if (ending->failed) ending->error = std::make_shared<Error>(*error);
  ending->startedAt = recorder_->recordingStartTime().value_or(now());
  if (ending->failed && env_.alarm) {
    env_.alarm->report(
        RecordingAlarmEvent::raised(RecordingAlarmCode::recordingStopped, RecordingAlarmSeverity::critical,
                                    error->description(), now()),
        RecordingAlarmOrigin::legacy);
  }
  cancelPrerequisiteCheck();
  setPrerequisiteWarning(std::nullopt);
  recordingSessionToken_.reset();
  if ((env_.liveTranscription && env_.liveTranscription->isStreaming()) || liveSessionID_)
    stopLiveTranscription();
  if (ports_.meetingDetection) ports_.meetingDetection->setRecording(false);
  if (ending->failed && ports_.overlay) ports_.overlay->hide();
  ending->endedAt = now();
  ending->hint = std::move(recordingHintedCalendarEvent_);
  recordingHintedCalendarEvent_.reset();

  setSaving(true);
  const std::optional<fs::path> fallback = ending->failed ? currentAudioURL_ : std::nullopt;
  const platform::Clock* clock = env_.clock;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  recorder_->beginStopRecording(
      // The recorder's queue, once the files are final: the disk work of the end stays off the
      // main thread.
      [ending, fallback, clock, dataDirectory = dataDirectoryReader(env_.dataDirectory)](
          std::optional<fs::path>& audio) {
        if (!audio) audio = fallback;
        if (!audio) return;
        // Every step below writes by path: into a folder that went away, it would make a second
        // session folder where the disk's mount point is left.
        std::error_code missing;
        if (!fs::is_directory(audio->parent_path(), missing)) {
          ending->folderUnavailable = true;
          return;
        }
        // Into the recording folder chosen while it recorded, before anything reads the session.
        audio = SessionFolderMove::moveSessionToActiveFolder(
            *audio, dataDirectory(), [&ending](const std::string& title, const std::string& body) {
              ending->moveNotices.emplace_back(title, body);
            });
        if (ending->failed) {
          SessionOutcomeFiles::writeErrorFile(*audio, *ending->error, *clock);
          ending->emptyFile = RecordingHandOff::isEmptyFile(*audio);
        }
      },
      [this, alive, ending](std::optional<fs::path> audio) {
        if (!alive.isAlive()) return;
        recordingClosed(*ending, std::move(audio));
        setSaving(false);
        settle();
      });
}

void RecordingControl::recordingClosed(const Ending& ending, std::optional<fs::path> audio) {
  const bool failed = ending.failed;
  for (const auto& [title, body] : ending.moveNotices) notify(title, body);
  std::optional<std::uint64_t> generation;
  if (ports_.callSpeakers) generation = ports_.callSpeakers->takeActiveGeneration();
  recordingPowerActivity_.reset();
  if (failed) {
    setRecordingState(RecordingState::idle);
    if (ports_.notices) ports_.notices->appendErrorLog("Recording Error", *ending.error);
  }
  const auto summary = recorder_->lastCaptureSummary();
  if (env_.alarm) {
    std::optional<ProcessingNotices::CaptureSummary> fields;
    if (summary)
      fields = ProcessingNotices::CaptureSummary{summary->recordedSeconds, summary->audioSeconds,
                                                 summary->partialCaptureNotice(), summary->notWrittenSeconds};
    env_.alarm->recordingStopped(audio ? std::optional<fs::path>(audio->parent_path()) : std::nullopt, now(),
                                  ProcessingNotices::captureOutcomeFields(
                                      fields, failed ? "error: " + ending.error->description() : "stopped"));
  }
  const double duration = recorder_->lastRecordingDuration().value_or(0);
  if (!failed) {
    if (ports_.overlay) ports_.overlay->hide();
    setRecordingState(RecordingState::idle);
  }
  if (env_.recordingEnded) env_.recordingEnded();

  if (!audio) {
    if (generation && ports_.callSpeakers) ports_.callSpeakers->stop(*generation, std::nullopt);
    if (!failed && ports_.notices)
      ports_.notices->presentErrorAlert(
          "Recording Stop Failed", CoordinatorError("Recording stopped but no audio file URL was returned"));
    return;
  }
  if (ending.folderUnavailable) {
    // Found again by the launch once its disk is back, and processed then.
    if (generation && ports_.callSpeakers) ports_.callSpeakers->stop(*generation, std::nullopt);
    coordinatorLog().error("Not processing " + audio->string() + ": its folder is no longer available");
    currentAudioURL_.reset();
    return;
  }
  currentAudioURL_ = *audio;
  const fs::path folder = audio->parent_path();
  const auto road = RecordingHandOff::choose(summary, duration, ending.emptyFile);
  if (road != RecordingHandOff::Road::full) {
    if (generation && ports_.callSpeakers) ports_.callSpeakers->stop(*generation, folder);
    ProcessingPipeline::AudioOnlyRequest request;
    request.audioURL = *audio;
    request.recordedAt = ending.startedAt;
    // Too short: what the file holds, which is what was too short.
    request.duration = road == RecordingHandOff::Road::tooShort && summary ? summary->audioSeconds : duration;
    if (road == RecordingHandOff::Road::lostAudio)
      request.captureFailure = std::make_shared<RecordingCaptureFailure>(*summary);
    env_.handOffAudioOnly(*audio, std::move(request));
    return;
  }
  ProcessingPipeline::RecordingRequest request;
  request.audioURL = *audio;
  request.recordedAt = ending.startedAt;
  request.endedAt = ending.endedAt;
  request.calendarHint = ending.hint;
  request.duration = duration;
  if (summary) request.captureNotice = summary->partialCaptureNotice();
  if (!generation || !ports_.callSpeakers) {
    handOffRecording(*audio, std::move(request));
    return;
  }
  // The speakers timeline is written before processing reads the folder.
  const platform::Lifeline::Ref alive = lifeline_.ref();
  const fs::path audioFile = *audio;
  ports_.callSpeakers->stopAndFlush(
      *generation, folder, [this, alive, audioFile, request](std::optional<std::string> meetingURL) mutable {
        if (!alive.isAlive()) return;
        request.meetingURL = std::move(meetingURL);
        handOffRecording(audioFile, std::move(request));
      });
}

void RecordingControl::handOffRecording(const fs::path& audio, ProcessingPipeline::RecordingRequest request) {
  const auto mode = env_.settings->selectedProcessingMode();
  if (env_.whisper && env_.whisper->isDownloading() && whisperModelMissingMessage(mode)) {
    coordinatorLog().info("Processing of " + audio.parent_path().filename().string() +
                          " waits for the Whisper model's download");
    awaitingModel_.emplace_back(audio, std::move(request));
    return;
  }
  env_.handOff(audio, std::move(request));
}

void RecordingControl::handOffAwaitingModel() {
  // Each in its mode now; a download that failed leaves each as audio only, with the pipeline's words why.
  auto waiting = std::exchange(awaitingModel_, {});
  for (auto& [audio, request] : waiting) env_.handOff(audio, std::move(request));
}

// --- discarding -------------------------------------------------------------------------------------

std::optional<fs::path> RecordingControl::activeRecordingFolder() const {
  if (recordingState_ == RecordingState::idle) return std::nullopt;
  if (const auto& folder = recorder_->currentSessionURL())
    return fs::path(ProcessingPipeline::standardizedPath(*folder));
  if (currentAudioURL_)
    return fs::path(ProcessingPipeline::standardizedPath(currentAudioURL_->parent_path()));
  return std::nullopt;
}

void RecordingControl::discardCurrentRecording(const std::optional<fs::path>& expectedFolder) {
  platform::ThreadChecks::assertMainThread("RecordingControl::discardCurrentRecording");
  if (starting_ || saving_) return;  // the start or the save under way ends first
  const auto active = activeRecordingFolder();
  if (!SessionDiscarding::discardApplies(recordingState_ != RecordingState::idle, active, expectedFolder))
    return;
  if (active) env_.markDiscardedRecording(*active, true);
  cancelPrerequisiteCheck();
  setPrerequisiteWarning(std::nullopt);
  recordingSessionToken_.reset();
  if ((env_.liveTranscription && env_.liveTranscription->isStreaming()) || liveSessionID_)
    stopLiveTranscription();
  if (ports_.callSpeakers) ports_.callSpeakers->cancel();
  if (ports_.meetingDetection) ports_.meetingDetection->setRecording(false);
  setSaving(true);
  const platform::Lifeline::Ref alive = lifeline_.ref();
  recorder_->beginStopRecording({}, [this, alive, active](std::optional<fs::path> audio) {
    if (!alive.isAlive()) return;
    discardClosed(active, std::move(audio));
    setSaving(false);
    settle();
  });
}

void RecordingControl::discardClosed(const std::optional<fs::path>& active, std::optional<fs::path> audio) {
  std::optional<fs::path> stopped;
  if (audio) stopped = fs::path(ProcessingPipeline::standardizedPath(audio->parent_path()));
  recordingPowerActivity_.reset();
  if (ports_.overlay) ports_.overlay->hide();
  setRecordingState(RecordingState::idle);
  currentAudioURL_.reset();
  const auto toTrash = stopped ? stopped : active;
  if (stopped && (!active || *active != *stopped)) env_.markDiscardedRecording(*stopped, false);
  // The folder moves only after the alarm model wrote its last capture event into it.
  const platform::Lifeline::Ref alive = lifeline_.ref();
  auto trash = [this, alive, toTrash] {
    platform::MainThread::post([this, alive, toTrash] {
      if (alive.isAlive()) env_.moveDiscardedSessionToTrash(toTrash);
    });
  };
  if (env_.alarm) {
    env_.alarm->recordingDiscarded(toTrash, now(), trash);
  } else {
    trash();
  }
  coordinatorLog().info("Discarded the recording in progress: " +
                        (toTrash ? toTrash->filename().string() : std::string("no folder")));
  if (env_.recordingEnded) env_.recordingEnded();
}

void RecordingControl::handleRecordingWarning(const std::string& text) {
  if (recordingState_ == RecordingState::idle && !recorder_->published().isRecording) {
    printCoordinatorLine("⚠️ Ignoring stale recording warning while idle: " + text);
    return;
  }
  printCoordinatorLine("⚠️ [Recording Warning] " + text);
  // The recorder's own first words decide the alarm: device changes and digital silence are not lost audio.
  const auto kind = RecordingAlarmEvent::classifyLegacyWarning(text);
  if (env_.alarm) {
    env_.alarm->report(RecordingAlarmEvent::raised(kind.code, kind.severity, text, now()),
                        RecordingAlarmOrigin::legacy);
  }
  if (currentAudioURL_)
    SessionOutcomeFiles::writeWarningFile(*currentAudioURL_, "Recording: " + text, *env_.clock);
}

std::optional<std::string> RecordingControl::whisperModelMissingMessage(ProcessingMode mode) {
  if (mode != ProcessingMode::whisper && mode != ProcessingMode::hybrid) return std::nullopt;
  if (!env_.whisper) return ProcessingPipeline::whisperModelMissingMessage(mode);
  // From the stored paths: hashing model files here would hold up the main thread.
  env_.whisper->refreshDownloadedModels(false);
  if (!env_.whisper->downloadedModels().empty()) return std::nullopt;
  return ProcessingPipeline::whisperModelMissingMessage(mode);
}

std::optional<std::string> RecordingControl::liveTranscriptUnavailableNotice() {
  if (env_.whisper) {
    env_.whisper->refreshDownloadedModels(false);
    if (env_.whisper->downloadedModels().count(env_.whisper->resolvedModelId())) return std::nullopt;
  }
  return "Live transcript backup is off because no Whisper model is downloaded. Recording continues. To "
         "enable "
         "live backup, open Settings > Recording > Whisper Model and download a model.";
}

std::string RecordingControl::whisperModelRequiredBeforeRecording(
    ProcessingMode mode, const std::optional<fs::path>& modelsFolder) {
  // Asked before a recording starts: nothing has been saved yet, as audio only or otherwise. Where
  // the models were looked for tells models on a disk that is not connected from none downloaded.
  return std::string(title(mode)) + " needs a downloaded Whisper model. " +
         (modelsFolder ? ProcessingPipeline::noWhisperModelIn(*modelsFolder) + " " : std::string()) +
         "Open Settings > Recording > Whisper Model to download a Whisper model before using this mode.";
}

std::string RecordingControl::whisperModelDownloadingNotice(ProcessingMode mode) {
  return "Recording now. The Whisper model is still downloading: the audio is kept, and " +
         std::string(title(mode)) + " processes this recording once the download has finished.";
}

bool RecordingControl::showWhisperModelRequiredAlert(ProcessingMode mode, std::function<void()> onRecordOnly) {
  if (!whisperModelMissingMessage(mode)) return true;
  if (env_.alerts->holds(whisperModelRequiredTitle)) return false;
  // The folder as last read: reading settings.json here would hold up the main thread.
  std::optional<fs::path> modelsFolder;
  if (env_.knownDataDirectory) {
    if (const auto dataDirectory = env_.knownDataDirectory())
      modelsFolder = platform::WhisperModelStore::modelsBase(*dataDirectory);
  }
  const std::optional<std::string> message = whisperModelRequiredBeforeRecording(mode, modelsFolder);
  if (!ports_.notices) return false;
  auto* notices = ports_.notices;
  platform::Preferences* preferences = env_.preferences;
  CoordinatorAlert alert;
  alert.title = whisperModelRequiredTitle;
  alert.text =
      *message +
      "\n\nTo enable this mode:\n1. Open Settings > Recording.\n2. In Whisper Model, click Download on a "
      "model.\n3. When it says Downloaded, select it and record again.\n\nRecord Only records this meeting "
      "as "
      "audio only and keeps Record Only as the mode for the recordings after it; choose another mode in "
      "Settings > Recording to change it back.";
  alert.buttons.emplace_back("Record Only", [preferences, onRecordOnly] {
    preferences->set(ProcessingModeResolution::preferenceKey, std::string("record-only"));
    if (onRecordOnly) onRecordOnly();
  });
  alert.buttons.emplace_back("Open Recording Settings", [notices] { notices->openSettings("recording"); });
  alert.buttons.emplace_back("Cancel", [] {});
  env_.alerts->post(std::move(alert));
  return false;
}

void RecordingControl::setRecordingState(RecordingState state) {
  if (recordingState_ == state) return;
  recordingState_ = state;
  emit recordingStateChanged();
}

void RecordingControl::setStarting(bool starting) {
  if (starting_ == starting) return;
  starting_ = starting;
  emit isStartingChanged();
}

void RecordingControl::setSaving(bool saving) {
  if (saving_ == saving) return;
  saving_ = saving;
  emit isSavingChanged();
}

void RecordingControl::setPrerequisiteWarning(std::optional<RecordingPrerequisiteWarning> warning) {
  if (!warning && !prerequisiteWarning_) return;
  prerequisiteWarning_ = std::move(warning);
  emit recordingPrerequisiteWarningChanged();
}

QString RecordingControl::recordingStateForView() const {
  return QString::fromUtf8(recordingStateName(recordingState_).data());
}

QString RecordingControl::recordingPrerequisiteWarningForView() const {
  return prerequisiteWarning_ ? QString::fromStdString(prerequisiteWarning_->message()) : QString();
}


}  // namespace murmelvane::app
