// The application's engine: the recording coordinator with every service it drives (recorder,
// alarms, Whisper and live transcription, estimates, calendar, Drive, AI, the processing pipeline
// through recap and delivery, the call-window speaker tracker, dictation and the shortcuts, the
// desktop's notifications and the sleep inhibitor), built over the real system, owned here and
// taken down in an order that leaves no worker holding a service that is gone.
//
// Threading: create, start and destroy on the main thread, after the Qt application object and
// the main-thread poster and before they go.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/coordinator/CoordinatorNotices.h"
#include "app/coordinator/ports/CoordinatorPorts.h"
#include "app/people/ParticipantDirectoryLoader.h"
#include "app/state/DesktopActions.h"
#include "app/state/UiContext.h"
#include "platform/Kept.h"
#include "platform/speech/WhisperModelStore.h"

namespace murmelvane::platform {
class CaptureBackend;
class GlobalHotkeys;
class HttpClient;
class Preferences;
class SyntheticKeys;
}  // namespace murmelvane::platform

namespace murmelvane::app {

class AISummaryService;
class AppDiagnosticsLogger;
class AppCoordinator;
class AudioRecorder;
class AudioRecorderModel;
class CalendarCredentialsStore;
class CalendarManager;
class CategoryManager;
class CallSpeakerTracker;
class CallSpeakerTrackerPort;
class CloudSyncManager;
class CloudSyncModel;
class DesktopCoordinatorNotices;
class FreedesktopNotifier;
class GoogleDrivePickerService;
class DictationManager;
class DictationManagerPort;
class GoogleCalendarService;
class HotkeyManager;
class LiveTranscriptionService;
class LocalAutomationManager;
class LogindPowerAssertion;
class OpenAIKeyModel;
class PermissionsManager;
class DataLocation;
class PreferencesModel;
class ProcessingEstimates;
class RecapLibrary;
class PulseMicrophonePermission;
class RecordingAlarm;
class RecordingAlarmCenter;
class RecordingAlarmHook;
class RecordingAlarmNotifier;
class RecordingPrerequisiteChecks;
class VoiceDiarizationModel;
class VoiceDiarizationService;
class RecordingShutdownGuard;
class RecorderChoices;
class SecureCredentialStore;
class SettingsNavigationState;
class WhisperService;
class WhisperServiceModel;

class ApplicationEngine {
 public:
  // What differs between the application and its tests; the defaults are the application's.
  struct Options {
    // The sound server of the recorder and of dictation: PulseAudio when null.
    std::shared_ptr<platform::CaptureBackend> captureBackend;
    // Whisper's model list and download host; the bundled list and the model hub when empty.
    std::optional<platform::WhisperModelCatalogue> whisperCatalogue;
    std::optional<std::string> whisperHubBaseURL;
    // The X display's global shortcuts and synthetic keys, when a display can be opened.
    bool useDisplayKeys = true;
    // The calendar's one-minute refresh.
    bool refreshCalendar = true;
    // The diagnostics log, which the application opens before the engine; when empty the engine
    // keeps one of its own over the log folder.
    platform::Kept<AppDiagnosticsLogger> diagnostics;
    // How long the shutdown waits for processing runs to end once they were asked to stop.
    std::chrono::milliseconds processingStopWait{60'000};
    // Called when runs still went at that deadline, once the services were left in place for them.
    // The application ends its process here: the exit handlers that follow a return from `main`
    // would free what those threads still use. Empty: the engine's destructor just returns.
    std::function<void()> servicesLeftRunning;

    // The windows' side of the coordinator: the recorder overlay, the meeting alerts and the
    // meeting detection, built before the engine and given its models after it. A port set here
    // wins over the engine's own; absent windows stay absent. They must outlive the engine.
    CoordinatorPorts ports;
    // The non-modal alert, the settings window and the clipboard of the windows; each one left
    // empty is written to standard error.
    decltype(CoordinatorNotices::Environment::showAlert) showAlert;
    // The alert of the coordinator's requests with buttons, one at a time: a button answers the
    // request; `closed` runs when the alert is closed without one. Empty: each request's title and
    // text go to showAlert (or standard error) as it is posted.
    std::function<void(const std::string& title, const std::string& message,
                       std::vector<CoordinatorNotices::AlertButton> buttons, std::function<void()> closed)>
        showRequestAlert;
    decltype(CoordinatorNotices::Environment::openSettings) openSettings;
    decltype(CoordinatorNotices::Environment::copyToClipboard) copyToClipboard;
  };

  ApplicationEngine();
  explicit ApplicationEngine(Options options);
  // Stops a running recording (its audio is kept), asks the processing runs to stop and waits for
  // them, then takes the services down, the coordinator first.
  ~ApplicationEngine();
  ApplicationEngine(const ApplicationEngine&) = delete;
  ApplicationEngine& operator=(const ApplicationEngine&) = delete;

  // The coordinator's launch work, and the refresh of the call window's speaking markers on a worker.
  void start();

  // The objects the views observe, one of each.
  AppCoordinator& coordinator() { return *services_->coordinator; }
  PreferencesModel& preferencesModel() { return *services_->preferencesModel; }
  AudioRecorderModel& audioRecorderModel() { return *services_->recorderModel; }
  CategoryManager& categories() { return *services_->categories; }
  // The microphones, folders, language and processing mode every recorder view offers.
  RecorderChoices& recorderChoices() { return *services_->recorderChoices; }
  // Where the sessions are, read off the main thread and followed.
  DataLocation& dataLocation() { return *services_->dataLocation; }
  // The sessions every Recaps page lists, kept up to date as sessions end, go or appear.
  RecapLibrary& recapLibrary() { return *services_->recapLibrary; }
  LocalAutomationManager& automations() { return *services_->automations; }
  RecordingAlarmCenter& alarmCenter() { return *services_->alarmCenter; }
  // The alarm engine the centre presents (its reports and acknowledgements).
  RecordingAlarm& recordingAlarm() { return *services_->alarm; }
  CalendarManager& calendar() { return *services_->calendar; }
  LiveTranscriptionService& liveTranscription() { return *services_->liveTranscription; }
  // The settings window on a page ("" for the first), as the application opens it.
  void openSettings(const std::string& tab) const {
    if (options_.openSettings) options_.openSettings(tab);
  }
  // The page requests the settings window takes, open or not (one for the application).
  SettingsNavigationState& settingsNavigation() { return *services_->settingsNavigation; }
  // What a termination request asks to stop and save a running recording.
  RecordingShutdownGuard& shutdownGuard() { return *services_->shutdownGuard; }
  platform::Preferences& preferences() { return *services_->preferences; }
  // The services' published state, one model each for every view.
  WhisperServiceModel& whisper() { return *services_->whisperModel; }
  CloudSyncModel& cloudSync() { return *services_->cloudSyncModel; }
  VoiceDiarizationModel& voiceDiarization() { return *services_->diarizationModel; }
  // The diagnostics log every part of the application writes to.
  AppDiagnosticsLogger& diagnostics() { return *services_->diagnostics; }
  // The keyring's secrets under the application's service names.
  SecureCredentialStore& credentials() { return *services_->credentials; }
  // Whether an OpenAI key is stored, for every page and the coordinator.
  OpenAIKeyModel& openAIKey() { return *services_->openAIKey; }
  // The people directory the views read (its scans run off the GUI thread).
  ParticipantDirectoryLoader::Cache& participantDirectory() { return *services_->participantDirectory; }
  DictationManager& dictation() { return *services_->dictation; }
  // The shortcut watcher (the dictation page pauses it while a new shortcut is captured).
  HotkeyManager& hotkeys() { return *services_->hotkeys; }
  // The desktop's notifications (the application's own notices go through it too).
  FreedesktopNotifier& notifier() { return *services_->notifier; }
  // What the desktop allows: the microphone, the computer's audio, accessibility, notifications.
  PermissionsManager& permissions() { return *services_->permissions; }
  // Whether global shortcuts are watched (an X display was found).
  bool hasGlobalShortcuts() const { return services_->globalHotkeys != nullptr; }

  // What only the application's side of the windows can do (they exist after the engine); each one
  // unset does nothing (tests without those windows).
  using DesktopActions = app::DesktopActions;
  void setDesktopActions(DesktopActions actions) { desktopActions_ = std::move(actions); }
  DesktopActions desktopActions() const { return desktopActions_.orNothing(); }

  // The objects the views reach, for a UiContext over this engine (which it must not outlive).
  UiContext::Objects uiObjects();
  // A scope under the engine's, for the background work of what the application builds over the
  // engine: the engine's end stops and joins it with the rest.
  platform::TaskScope tasks() const { return services_->tasks.child(); }

  // What the engine's closures share with workers (defined with the engine).
  struct Shared;

 private:
  // The steps the engine is built in, each building the next of the objects in the order Services
  // declares them; the coordinator's dependencies are gathered in CoordinatorParts on the way.
  struct CoordinatorParts;
  void buildFoundations();
  void buildAlarms();
  void buildRecordingServices();
  void buildAccountServices();
  void buildProcessingStages(CoordinatorParts& parts);
  void gatherCoordinatorDependencies(CoordinatorParts& parts);
  void buildDesktopServices();
  void buildCoordinator(CoordinatorParts& parts);
  void buildViewState();

  // Grabs the shortcuts as they are stored now, or lets them go while they are paused.
  void watchShortcuts();
  // Tells the user of a settings or preferences file that the launch could not use.
  void reportDamagedSettings();
  // Stops the background work and waits for it within the deadline, answering the main thread
  // meanwhile; false when work was still going at the deadline.
  bool waitForWorkers();

  // Runs its step as it ends: a link between two of the engine's objects undone where the declared
  // order puts it, before the one the link reaches goes.
  struct EndStep {
    std::function<void()> step;
    EndStep() = default;
    EndStep(const EndStep&) = delete;
    EndStep& operator=(const EndStep&) = delete;
    ~EndStep() {
      if (step) step();
    }
  };
  // The engine's objects, each declared after the ones it uses (the order they are built in): they
  // end in the reverse order. When background work was still going at the end's deadline, they all
  // stay for the rest of the process rather than vanish under it.
  struct Services {
    Services();
    ~Services();
    // The scope of every piece of background work the engine's objects and its views start: the
    // engine's end stops it and waits for its work before any of the objects below goes.
    platform::TaskRoot tasks;
    platform::Keeper<AppDiagnosticsLogger> ownDiagnostics;
    platform::Kept<AppDiagnosticsLogger> diagnostics;
    // Shared with what reads it off the main thread outside the scope (the dictation's capture queue).
    std::shared_ptr<platform::Preferences> preferences;
    std::unique_ptr<DataLocation> dataLocation;
    std::unique_ptr<PreferencesModel> preferencesModel;
    std::unique_ptr<SettingsNavigationState> settingsNavigation;
    std::shared_ptr<SecureCredentialStore> credentials;
    // Its workers hold the keyring store they use and run in the engine's scope.
    std::unique_ptr<OpenAIKeyModel> openAIKey;
    std::shared_ptr<ParticipantDirectoryLoader::Cache> participantDirectory;
    std::unique_ptr<RecordingShutdownGuard> shutdownGuard;
    std::unique_ptr<CategoryManager> categories;
    std::unique_ptr<LocalAutomationManager> automations;
    std::shared_ptr<platform::CaptureBackend> captureBackend;
    std::unique_ptr<FreedesktopNotifier> notifier;
    std::unique_ptr<RecordingAlarmNotifier> alarmNotifier;
    std::unique_ptr<RecordingAlarmHook> alarmHook;
    std::unique_ptr<RecordingAlarm> alarm;
    std::unique_ptr<RecordingAlarmCenter> alarmCenter;
    // A click on an alarm notification opens the centre: the notifier, which outlives it, is told
    // no more once it goes.
    EndStep alarmCentreGoing;
    std::shared_ptr<AudioRecorder> recorder;
    std::unique_ptr<AudioRecorderModel> recorderModel;  // the recorder's one observer
    std::unique_ptr<RecorderChoices> recorderChoices;
    std::shared_ptr<const AISummaryService> ai;
    std::unique_ptr<WhisperService> whisper;
    std::unique_ptr<WhisperServiceModel> whisperModel;
    std::unique_ptr<LiveTranscriptionService> liveTranscription;
    std::unique_ptr<ProcessingEstimates> estimates;
    std::unique_ptr<platform::GlobalHotkeys> globalHotkeys;
    std::unique_ptr<platform::SyntheticKeys> syntheticKeys;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<CalendarCredentialsStore> calendarStore;
    std::unique_ptr<platform::HttpClient> calendarHttp;
    std::unique_ptr<GoogleCalendarService> calendarService;
    std::unique_ptr<CalendarManager> calendar;
    std::unique_ptr<platform::HttpClient> driveHttp;
    // Its workers, the coordinator's and the pages' among them, hold it through handles.
    platform::Keeper<CloudSyncManager> cloudSync;
    std::unique_ptr<GoogleDrivePickerService> drivePicker;
    std::unique_ptr<CloudSyncModel> cloudSyncModel;
    std::unique_ptr<VoiceDiarizationService> diarization;
    std::unique_ptr<VoiceDiarizationModel> diarizationModel;
    std::shared_ptr<CallSpeakerTracker> callSpeakerTracker;
    std::unique_ptr<DesktopCoordinatorNotices> notices;
    std::unique_ptr<LogindPowerAssertion> power;
    std::unique_ptr<PermissionsManager> permissions;
    // The recorder tells the permissions what it found: it tells them no more once they go.
    EndStep permissionsGoing;
    std::unique_ptr<DictationManager> dictation;
    std::unique_ptr<CallSpeakerTrackerPort> callSpeakerPort;
    std::unique_ptr<DictationManagerPort> dictationPort;
    std::unique_ptr<RecordingPrerequisiteChecks> prerequisites;
    std::unique_ptr<PulseMicrophonePermission> microphone;
    std::unique_ptr<AppCoordinator> coordinator;
    std::unique_ptr<RecapLibrary> recapLibrary;
  };

  Options options_;
  DesktopActions desktopActions_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Services> services_;
  // The shortcuts are watched once the coordinator has started; a change is applied once.
  bool shortcutsStarted_ = false;
  bool shortcutsRewatchPending_ = false;
};

}  // namespace murmelvane::app
