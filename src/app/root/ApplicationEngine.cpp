// The application's engine: every service of a recording, built, started and taken down in order.
#include "app/root/ApplicationEngine.h"

#if defined(__SANITIZE_ADDRESS__)
#define MURMELVANE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MURMELVANE_LEAK_CHECKED 1
#endif
#endif
#if MURMELVANE_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <QCoreApplication>
#include <QDBusConnection>

#include <mutex>
#include <thread>
#include <vector>

#include "app/ai/AISummaryService.h"
#include "app/ai/GeminiKeyVerification.h"
#include "app/alarms/RecordingAlarm.h"
#include "app/alarms/RecordingAlarmCenter.h"
#include "app/alarms/RecordingAlarmHook.h"
#include "app/alarms/RecordingAlarmNotifier.h"
#include "app/audio/AudioRecorder.h"
#include "app/audio/AudioRecorderModel.h"
#include "app/automations/LocalAutomationManager.h"
#include "app/calendar/CalendarCredentialsStore.h"
#include "app/calendar/CalendarManager.h"
#include "app/calendar/GoogleCalendarService.h"
#include "app/callspeakers/CallSpeakerTracker.h"
#include "app/categories/CategoryManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/InterruptedSessionRecovery.h"
#include "app/coordinator/RecordingShutdownGuard.h"
#include "app/coordinator/ports/CallSpeakerTrackerPort.h"
#include "app/coordinator/ports/DesktopCoordinatorNotices.h"
#include "app/coordinator/ports/DictationManagerPort.h"
#include "app/coordinator/ports/LogindPowerAssertion.h"
#include "app/coordinator/ports/PulseMicrophonePermission.h"
#include "app/coordinator/ports/RecordingPrerequisiteChecks.h"
#include "app/credentials/SecureCredentialStore.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/dictation/DictationManager.h"
#include "app/dictation/HotkeyManager.h"
#include "app/drive/CloudSyncManager.h"
#include "app/drive/CloudSyncModel.h"
#include "app/notifications/FreedesktopNotifier.h"
#include "app/people/ParticipantDirectoryLoader.h"
#include "app/permissions/PermissionsManager.h"
#include "app/pipeline/RecapAndDeliveryStages.h"
#include "app/pipeline/WhisperServiceTranscriber.h"
#include "app/speakers/CallSpeakerAttributionStage.h"
#include "app/speakers/VoiceDiarizationModel.h"
#include "app/speakers/VoiceDiarizationService.h"
#include "app/state/DataLocation.h"
#include "app/state/OpenAIKeyModel.h"
#include "app/state/PreferencesModel.h"
#include "app/state/RecapLibrary.h"
#include "app/state/RecorderChoices.h"
#include "app/state/SettingsNavigationState.h"
#include "app/transcription/LiveTranscriptionService.h"
#include "app/transcription/ProcessingEstimates.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/session/CaptureEventEntry.h"
#include "core/session/KeyringNames.h"
#include "core/session/SettingsFile.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/HttpClient.h"
#include "platform/Keychain.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Measures.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"
#include "platform/Text.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "platform/input/X11GlobalHotkeys.h"
#include "platform/input/X11SyntheticKeys.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

// What the engine's closures share with workers that may outlive a moment of the engine.
struct ApplicationEngine::Shared {
  // The coordinator, its notices and the calendar, while they exist; touched only on the main thread.
  AppCoordinator* coordinator = nullptr;
  DesktopCoordinatorNotices* notices = nullptr;
  CalendarManager* calendar = nullptr;
  // The connected calendar accounts' addresses, copied on the main thread for the workers.
  std::mutex accountsLock;
  std::vector<std::string> accountEmails;  // guarded by accountsLock
  // The automation settings, copied on the main thread for the delivery stage's workers.
  std::mutex automationLock;
  LocalAutomationSettings automation;  // guarded by automationLock
};

namespace {

// Kept for the rest of the process on purpose; a leak checker is told so (what they hold is reached
// through them).
void keepForTheProcess(const void* kept) {
#if MURMELVANE_LEAK_CHECKED
  __lsan_ignore_object(kept);
#else
  (void)kept;
#endif
}

platform::Log& engineLog() {
  static platform::Log log("shell", "ApplicationEngine");
  return log;
}

// Runs `work` with the coordinator on the main thread and waits for it; `fallback` once it is gone.
template <typename T>
T withCoordinator(const std::weak_ptr<ApplicationEngine::Shared>& weak, T fallback,
                  std::function<T(AppCoordinator&)> work) {
  return platform::MainThread::call<T>({}, [weak, fallback, work]() -> T {
           const auto shared = weak.lock();
           if (!shared || !shared->coordinator) return fallback;
           return work(*shared->coordinator);
         })
      .value_or(fallback);
}

// The calendar's match of a finished recording, asked on the main thread and awaited on the
// pipeline's worker; a stopped run gets the empty match.
CalendarMatchResult blockingMatch(const std::weak_ptr<ApplicationEngine::Shared>& weak,
                                  platform::TimePoint start, platform::TimePoint end,
                                  const std::optional<std::string>& meetingURL,
                                  const std::optional<CalendarEvent>& hint, std::stop_token stop) {
  using Reply = platform::MainThread::Reply<CalendarMatchResult>;
  return platform::MainThread::await<CalendarMatchResult>(
             stop,
             [weak, start, end, meetingURL, hint](Reply reply) {
               const auto shared = weak.lock();
               if (!shared || !shared->calendar) return reply(CalendarMatchResult{});
               shared->calendar->matchEvent(start, end, meetingURL, hint,
                                            [reply](CalendarMatchResult result) { reply(std::move(result)); });
             })
      .value_or(CalendarMatchResult{});
}

// What a processing run writes to the diagnostics log.
auto processingDiagnostics(platform::Kept<AppDiagnosticsLogger> logger) {
  return [logger = std::move(logger)](const std::string& category, const std::string& event, const std::string& level,
                                      const std::map<std::string, std::string>& fields) {
    logger->log(category, event, level, fields);
  };
}

// A processing run's capture events, which go to the session's log through the alarm model's queue;
// the runs (on workers) wait for each line, as they may rename the folder next.
auto processingCaptureEvents(RecordingAlarm* alarm) {
  return [alarm](const fs::path& folder, const std::string& kind, const std::string& detail,
                 const std::map<std::string, std::string>& fields) {
    CaptureEventEntry entry;
    entry.date = platform::Clock::system().now();
    entry.kind = kind;
    entry.detail = detail;
    entry.fields = fields;
    alarm->writeCaptureEvent(entry, folder);
  };
}

}  // namespace

ApplicationEngine::Services::Services() = default;
ApplicationEngine::Services::~Services() = default;

ApplicationEngine::ApplicationEngine() : ApplicationEngine(Options{}) {}

// What the coordinator's dependencies are gathered in while the engine is built.
struct ApplicationEngine::CoordinatorParts {
  AppCoordinator::Dependencies deps;
  // The processing run's stages; the coordinator's port of the call speakers reads the first too.
  std::shared_ptr<CallSpeakerAttributionStage> speakers;
  std::shared_ptr<RecapAndDeliveryStages> recap;
};

ApplicationEngine::ApplicationEngine(Options options)
    : options_(std::move(options)),
      shared_(std::make_shared<Shared>()),
      services_(std::make_unique<Services>()) {
  // A damaged settings file never keeps the application from starting: it runs on the defaults
  // and leaves the file for the user to repair (the tool, run by hand, stops on it instead).
  SettingsFile::setDamagedFilePolicy(SettingsFile::DamagedFile::useDefaults);
  // Each step builds the next of the objects in the order the services declare them (they end in
  // the reverse order); the coordinator's dependencies are gathered on the way.
  buildFoundations();
  buildAlarms();
  buildRecordingServices();
  buildAccountServices();
  CoordinatorParts parts;
  buildProcessingStages(parts);
  gatherCoordinatorDependencies(parts);
  buildDesktopServices();
  buildCoordinator(parts);
  buildViewState();
}

// The diagnostics log, the preferences and the data folder, the keyring and the models over it, the
// categories and automations, and the sound server.
void ApplicationEngine::buildFoundations() {
  if (!options_.diagnostics)
    services_->ownDiagnostics.reset(std::make_unique<AppDiagnosticsLogger>(
        platform::Paths::logsDirectory(), AppDiagnosticsLogger::defaultMaxFileBytes));
  services_->diagnostics = options_.diagnostics ? options_.diagnostics : services_->ownDiagnostics.handle();
  services_->preferences = std::make_shared<platform::Preferences>(platform::Preferences::appDomain);
  auto& preferences = *services_->preferences;
  auto location = DataLocation::standard();
  location.tasks = services_->tasks.child();
  services_->dataLocation = std::make_unique<DataLocation>(std::move(location));
  services_->preferencesModel = std::make_unique<PreferencesModel>(preferences);
  services_->settingsNavigation = std::make_unique<SettingsNavigationState>();
  services_->credentials = std::make_shared<SecureCredentialStore>(
      KeyringNames::currentService, KeyringNames::legacyService, platform::Keychain::system(), &preferences);
  services_->openAIKey = std::make_unique<OpenAIKeyModel>(
      OpenAIKeyModel::keyring(services_->credentials, preferences), services_->tasks.child());
  services_->participantDirectory = std::make_shared<ParticipantDirectoryLoader::Cache>();
  services_->shutdownGuard = std::make_unique<RecordingShutdownGuard>();
  services_->categories = std::make_unique<CategoryManager>();
  services_->categories->reload();
  services_->automations = std::make_unique<LocalAutomationManager>();
  auto copyAutomation = [this] {
    std::lock_guard lock(shared_->automationLock);
    shared_->automation = services_->automations->settings();
  };
  copyAutomation();
  QObject::connect(services_->automations.get(), &LocalAutomationManager::settingsChanged,
                   services_->automations.get(), copyAutomation);
  services_->captureBackend = options_.captureBackend
                                  ? options_.captureBackend
                                  : std::make_shared<platform::PulseCaptureBackend>("Murmelvane");
}

// The desktop's notifications, for the alarms, the coordinator and the finished runs alike; the
// alarms: the engine, its notifications and hook, and the centre that presents them.
void ApplicationEngine::buildAlarms() {
  auto& preferences = *services_->preferences;
  services_->notifier = std::make_unique<FreedesktopNotifier>();
  services_->alarmNotifier = std::make_unique<RecordingAlarmNotifier>(*services_->notifier);
  services_->alarmHook = std::make_unique<RecordingAlarmHook>(preferences);
  services_->alarm = std::make_unique<RecordingAlarm>(RecordingAlarm::Dependencies{
      platform::Clock::system(), *services_->alarmNotifier, *services_->alarmHook, *services_->diagnostics});
  services_->alarmCenter = std::make_unique<RecordingAlarmCenter>(*services_->alarm);
  // A click on an alarm notification opens the details (the notifier answers on the main thread).
  services_->alarmNotifier->onOpenAlarm = [center = services_->alarmCenter.get()] { center->showDetails(); };
  services_->alarmCentreGoing.step = [notifier = services_->alarmNotifier.get()] {
    notifier->onOpenAlarm = nullptr;
  };
}

// The recorder and the choices its views offer, the AI service, Whisper and live transcription, the
// estimates and the shortcuts.
void ApplicationEngine::buildRecordingServices() {
  auto& preferences = *services_->preferences;
  AudioRecorder::Dependencies recorderDependencies;
  recorderDependencies.backend = services_->captureBackend;
  recorderDependencies.preferences = &preferences;
  recorderDependencies.tasks = services_->tasks.child();
  services_->recorder = AudioRecorder::create(std::move(recorderDependencies));
  services_->recorderModel = std::make_unique<AudioRecorderModel>(services_->recorder);
  services_->recorderChoices = std::make_unique<RecorderChoices>(
      RecorderChoices::Sources{services_->recorderModel.get(), services_->categories.get(), &preferences,
                               services_->preferencesModel.get()});

  // The workers read the data folder (the models' folder, the people directory, an older glossary)
  // where the views' folder is read and published.
  AISummaryService::Environment aiEnvironment;
  aiEnvironment.tasks = services_->tasks.child();
  aiEnvironment.promptSources = RecapPromptBuilder::defaultSources(services_->dataLocation->freshReader());
  services_->ai = std::make_shared<const AISummaryService>(
      AISummaryService::defaultBaseURL(), AISummaryService::defaultMaxInMemoryUploadFallbackBytes,
      std::move(aiEnvironment));

  auto whisperDependencies =
      WhisperService::defaultDependencies(preferences, services_->dataLocation->freshReader());
  whisperDependencies.tasks = services_->tasks.child();
  if (options_.whisperCatalogue) whisperDependencies.catalogue = *options_.whisperCatalogue;
  if (options_.whisperHubBaseURL) whisperDependencies.hubBaseURL = *options_.whisperHubBaseURL;
  services_->whisper = std::make_unique<WhisperService>(std::move(whisperDependencies));
  services_->whisperModel = std::make_unique<WhisperServiceModel>(*services_->whisper);
  services_->liveTranscription =
      std::make_unique<LiveTranscriptionService>(LiveTranscriptionService::defaultDependencies(
          *services_->whisperModel, preferences, services_->dataLocation->freshReader()));
  services_->estimates = std::make_unique<ProcessingEstimates>(services_->tasks.child());

  if (options_.useDisplayKeys) {
    services_->globalHotkeys = platform::X11GlobalHotkeys::open();
    services_->syntheticKeys = platform::X11SyntheticKeys::open();
  }
  if (!services_->globalHotkeys) engineLog().info("No X display: global shortcuts are not watched");
  // The shortcut watcher lets the display's shortcuts go as it ends, before the display closes.
  services_->hotkeys = std::make_unique<HotkeyManager>(preferences);
}

// The calendar, Drive and the voice diarization.
void ApplicationEngine::buildAccountServices() {
  auto& preferences = *services_->preferences;
  services_->calendarStore =
      std::make_unique<CalendarCredentialsStore>(*services_->credentials, &preferences);
  services_->calendarHttp = std::make_unique<platform::HttpClient>();
  services_->calendarService =
      std::make_unique<GoogleCalendarService>(*services_->calendarStore, *services_->calendarHttp);
  CalendarManager::Dependencies calendarDependencies;
  calendarDependencies.store = services_->calendarStore.get();
  calendarDependencies.service = services_->calendarService.get();
  calendarDependencies.startRefreshTimer = options_.refreshCalendar;
  calendarDependencies.tasks = services_->tasks.child();
  services_->calendar = std::make_unique<CalendarManager>(std::move(calendarDependencies));
  // The speaker reader and the attribution run on workers; they get the addresses from a copy.
  auto copyAccounts = [this] {
    std::vector<std::string> emails;
    for (const auto& account : services_->calendar->accounts()) emails.push_back(account.email);
    std::lock_guard lock(shared_->accountsLock);
    shared_->accountEmails = std::move(emails);
  };
  copyAccounts();
  QObject::connect(services_->calendar.get(), &CalendarManager::accountsChanged, services_->calendar.get(),
                   copyAccounts);

  // Drive's requests and its folder picker share one client (it takes calls from several threads).
  services_->driveHttp = std::make_unique<platform::HttpClient>();
  CloudSyncManager::Dependencies driveDependencies;
  driveDependencies.credentials = services_->credentials.get();
  driveDependencies.http = services_->driveHttp.get();
  driveDependencies.dataDirectory = services_->dataLocation->freshReader();
  services_->cloudSync.reset(std::make_unique<CloudSyncManager>(std::move(driveDependencies)));
  services_->drivePicker = std::make_unique<GoogleDrivePickerService>(*services_->driveHttp);
  CloudSyncModel::Dependencies driveModelDependencies;
  driveModelDependencies.service = services_->cloudSync.handle();
  driveModelDependencies.preferences = &preferences;
  driveModelDependencies.picker = services_->drivePicker.get();
  driveModelDependencies.tasks = services_->tasks.child();
  services_->cloudSyncModel = std::make_unique<CloudSyncModel>(std::move(driveModelDependencies));

  auto diarizationDependencies =
      VoiceDiarizationService::defaultDependencies(preferences, services_->diagnostics.get());
  diarizationDependencies.tasks = services_->tasks.child();
  services_->diarization = std::make_unique<VoiceDiarizationService>(std::move(diarizationDependencies));
  services_->diarizationModel = std::make_unique<VoiceDiarizationModel>(*services_->diarization);
}

// The processing run's speaker attribution, and its recap, title and delivery.
void ApplicationEngine::buildProcessingStages(CoordinatorParts& parts) {
  auto& preferences = *services_->preferences;
  const std::weak_ptr<Shared> weak = shared_;
  const auto diagnostics = processingDiagnostics(services_->diagnostics);
  const auto captureEvents = processingCaptureEvents(services_->alarm.get());

  auto speakerDependencies =
      CallSpeakerAttributionStage::defaultDependencies(preferences, services_->dataLocation->freshReader());
  speakerDependencies.diarization = services_->diarization.get();
  speakerDependencies.diagnostics = diagnostics;
  speakerDependencies.captureEvent = captureEvents;
  speakerDependencies.accountEmails = [weak] {
    const auto shared = weak.lock();
    if (!shared) return std::vector<std::string>{};
    std::lock_guard lock(shared->accountsLock);
    return shared->accountEmails;
  };
  parts.speakers = std::make_shared<CallSpeakerAttributionStage>(std::move(speakerDependencies));
  services_->callSpeakerTracker = std::make_shared<CallSpeakerTracker>();

  // Recap, title and delivery: the engine's AI service and Drive sync, the coordinator's key and
  // estimates (asked on the main thread).
  auto collaborators =
      RecapAndDeliveryCollaborators::standardParts(preferences, services_->dataLocation->freshReader());
  collaborators.ai = services_->ai;
  collaborators.openAIAPIKey = [credentials = services_->credentials] {
    return credentials->string(SecureCredentialKey::openAI,
                               SecureCredentialKeys::legacyDefaultsKey(SecureCredentialKey::openAI));
  };
  collaborators.validatedGeminiAPIKey = [weak] {
    return withCoordinator<std::optional<std::string>>(
        weak, std::nullopt, [](AppCoordinator& coordinator) { return coordinator.validatedGeminiAPIKey(); });
  };
  collaborators.recapEstimate = [weak](AIProvider provider, std::size_t characters) {
    return withCoordinator<std::optional<ProcessingStageEstimate>>(
        weak, std::nullopt, [provider, characters](AppCoordinator& coordinator) {
          return coordinator.processing().recapEstimate(provider, std::nullopt, static_cast<std::int64_t>(characters));
        });
  };
  collaborators.uploadSession = [drive = services_->cloudSync.handle()](const fs::path& sessionFolder, std::stop_token stop) {
    return drive->uploadSession(sessionFolder, stop);
  };
  collaborators.postNotification = [notifier = services_->notifier.get()](const std::string& title,
                                                                          const std::string& body) {
    notifier->post(DesktopNotifier::message(title, body));
  };
  collaborators.automationSettings = [weak] {
    const auto shared = weak.lock();
    if (!shared) return LocalAutomationSettings{};
    std::lock_guard lock(shared->automationLock);
    return shared->automation;
  };
  parts.recap = std::make_shared<RecapAndDeliveryStages>(collaborators);
}

// What the coordinator drives: the services, the processing run's stages and the questions the run
// asks on the main thread.
void ApplicationEngine::gatherCoordinatorDependencies(CoordinatorParts& parts) {
  auto& preferences = *services_->preferences;
  const std::weak_ptr<Shared> weak = shared_;
  auto& deps = parts.deps;
  deps.recorder = services_->recorder;
  deps.preferences = &preferences;
  deps.dataDirectory = services_->dataLocation->freshReader();
  deps.knownDataDirectory = services_->dataLocation->currentReader();
  deps.alarm = services_->alarm.get();
  deps.alarmCenter = services_->alarmCenter.get();
  deps.whisper = services_->whisperModel.get();
  deps.liveTranscription = services_->liveTranscription.get();
  deps.estimates = services_->estimates.get();
  deps.hotkeys = services_->hotkeys.get();
  deps.globalHotkeys = services_->globalHotkeys.get();
  deps.calendar = services_->calendar.get();
  deps.cloudSync = services_->cloudSync.handle();
  const auto geminiKeyStorage = GeminiKeyVerification::keyringStorage(services_->credentials);
  deps.storedGeminiKey = geminiKeyStorage.read;
  // The key's checks run on workers that may outlast a moment of the engine: they keep the service.
  deps.geminiKeyVerification = std::shared_ptr<const GeminiKeyVerification>(
      new GeminiKeyVerification(*services_->ai, geminiKeyStorage),
      [ai = services_->ai](const GeminiKeyVerification* verification) { delete verification; });
  deps.shutdownGuard = services_->shutdownGuard.get();
  deps.tasks = services_->tasks.child();

  auto& pipeline = deps.pipeline;
  pipeline.preferences = &preferences;
  pipeline.transcriber = std::make_shared<WhisperServiceTranscriber>(*services_->whisper);
  pipeline.speakers = parts.speakers;
  pipeline.recap = parts.recap;
  pipeline.disambiguateCalendarMatch = parts.recap->calendarQuestion();
  pipeline.callWindow = std::make_shared<CallWindowReading>();
  pipeline.convertToM4A = &ProcessingPipeline::convertRecordingToM4A;
  pipeline.dataDirectory = services_->dataLocation->freshReader();
  pipeline.diagnostics = processingDiagnostics(services_->diagnostics);
  pipeline.processedAgainAtNextLaunch = &InterruptedSessionRecovery::recoveredAsItStands;
  pipeline.tasks = services_->tasks.child();
  shared_->calendar = services_->calendar.get();
  pipeline.matchEvent = [weak](platform::TimePoint start, platform::TimePoint end,
                               const std::optional<std::string>& meetingURL,
                               const std::optional<CalendarEvent>& hint, std::stop_token stop) {
    return blockingMatch(weak, start, end, meetingURL, hint, stop);
  };
  // The run that asks holds the engine's services, so the calendar is there to answer it.
  auto* calendar = services_->calendar.get();
  pipeline.linkedEvent = [calendar](const CalendarEvent& event, const std::string& method) {
    return platform::MainThread::call<LinkedCalendarEvent>(
               {}, [calendar, event, method] { return calendar->linkedEvent(event, method); })
        .value_or(LinkedCalendarEvent{});
  };
  pipeline.captureEvents = processingCaptureEvents(services_->alarm.get());
}

// Dictation, and the desktop's side of the coordinator: its notices, the sleep inhibitor and the
// permissions.
void ApplicationEngine::buildDesktopServices() {
  auto& preferences = *services_->preferences;
  const std::weak_ptr<Shared> weak = shared_;
  DictationManager::Dependencies dictationDependencies;
  dictationDependencies.preferences = &preferences;
  dictationDependencies.tasks = services_->tasks.child();
  dictationDependencies.whisper = services_->whisperModel.get();
  dictationDependencies.recorder.backend =
      options_.captureBackend ? options_.captureBackend
                              : std::make_shared<platform::PulseCaptureBackend>("Murmelvane");
  // Asked on the dictation recorder's own queue: it holds the preferences it reads.
  dictationDependencies.recorder.selectedDeviceUID = [preferences = services_->preferences] {
    return preferences->stringValue(PreferenceKeys::audioInputDeviceUID);
  };
  dictationDependencies.keys = services_->syntheticKeys.get();
  dictationDependencies.globalShortcutsAvailable = services_->globalHotkeys != nullptr;
  dictationDependencies.isMeetingRecordingIdle = [weak] {
    const auto shared = weak.lock();
    return !shared || !shared->coordinator || shared->coordinator->recording().isIdle();
  };
  // Notifications and errors go to the desktop; alerts, settings and the clipboard to the windows.
  CoordinatorNotices::Environment noticesEnvironment;
  noticesEnvironment.preferences = &preferences;
  noticesEnvironment.showAlert = options_.showAlert;
  noticesEnvironment.openSettings = options_.openSettings;
  noticesEnvironment.copyToClipboard = options_.copyToClipboard;
  services_->notices =
      std::make_unique<DesktopCoordinatorNotices>(std::move(noticesEnvironment), services_->notifier.get());
  services_->power = std::make_unique<LogindPowerAssertion>();
  auto* notices = services_->notices.get();
  // The permissions as the desktop answers them; the recorder tells what it found at each start of
  // the computer's audio.
  PermissionsManager::Environment permissionsEnvironment =
      PermissionsManager::desktop(services_->captureBackend, QDBusConnection::sessionBus());
  permissionsEnvironment.preferences = &preferences;
  permissionsEnvironment.tasks = services_->tasks.child();
  permissionsEnvironment.showAlert = [notices](const std::string& title, const std::string& message) {
    notices->showAlert(CoordinatorAlert{title, message, {}});
  };
  services_->permissions = std::make_unique<PermissionsManager>(std::move(permissionsEnvironment));
  services_->recorder->onSystemAudioPermission = [permissions = services_->permissions.get()](bool granted) {
    permissions->updateSystemAudioStatus(granted);
  };
  services_->permissionsGoing.step = [recorder = services_->recorder.get()] {
    recorder->onSystemAudioPermission = nullptr;
  };
  dictationDependencies.postUserNotification = [notices](const std::string& title, const std::string& body) {
    notices->postUserNotification(title, body);
  };
  services_->dictation = std::make_unique<DictationManager>(std::move(dictationDependencies));
}

// The coordinator's ports over these services, beside the windows' own from the options, and the
// coordinator.
void ApplicationEngine::buildCoordinator(CoordinatorParts& parts) {
  auto& preferences = *services_->preferences;
  auto& deps = parts.deps;
  services_->callSpeakerPort = std::make_unique<CallSpeakerTrackerPort>(
      services_->callSpeakerTracker, [speakers = parts.speakers] { return speakers->localNames(); },
      services_->tasks.child());
  services_->dictationPort = std::make_unique<DictationManagerPort>(*services_->dictation);
  services_->prerequisites =
      std::make_unique<RecordingPrerequisiteChecks>(RecordingPrerequisiteChecks::Dependencies{
          services_->ai, services_->cloudSyncModel.get(), &preferences, services_->tasks.child()});
  services_->microphone =
      std::make_unique<PulseMicrophonePermission>(services_->captureBackend, services_->tasks.child());
  deps.ports = options_.ports;
  auto own = [](auto*& port, auto* engines) {
    if (port == nullptr) port = engines;
  };
  own(deps.ports.callSpeakers, services_->callSpeakerPort.get());
  own(deps.ports.dictation, services_->dictationPort.get());
  own(deps.ports.prerequisites, services_->prerequisites.get());
  own(deps.ports.microphonePermission, services_->microphone.get());
  own(deps.ports.notices, services_->notices.get());
  own(deps.ports.power, services_->power.get());

  services_->coordinator = std::make_unique<AppCoordinator>(std::move(deps));
  shared_->coordinator = services_->coordinator.get();
  shared_->notices = services_->notices.get();
  // The coordinator's estimates count an OpenAI recap only while a key is stored.
  auto tellOpenAIKey = [coordinator = services_->coordinator.get(), key = services_->openAIKey.get()] {
    coordinator->setOpenAIKeyStored(key->hasStoredKey());
  };
  tellOpenAIKey();
  QObject::connect(services_->openAIKey.get(), &OpenAIKeyModel::hasStoredKeyChanged,
                   services_->coordinator.get(), tellOpenAIKey);
}

// The views' state over the coordinator: the one library of sessions, and the coordinator's requests
// as they are shown.
void ApplicationEngine::buildViewState() {
  auto* notices = services_->notices.get();
  // The one library of sessions: scanned again when the data folder moves, when processing ends or
  // a session is discarded, and when the watch sees a session change on disk.
  services_->recapLibrary =
      std::make_unique<RecapLibrary>(services_->dataLocation->currentReader(), services_->tasks.child());
  QObject::connect(services_->dataLocation.get(), &DataLocation::pathChanged, services_->recapLibrary.get(),
                   &RecapLibrary::reload);
  QObject::connect(services_->coordinator.get(), &AppCoordinator::sessionsChanged,
                   services_->recapLibrary.get(), &RecapLibrary::reload);
  services_->recapLibrary->watchDataFolder();
  PendingAlert* pending = &services_->coordinator->pendingAlert();
  if (options_.showRequestAlert) {
    // The request in front is shown; its answer (or its closing) brings the next one.
    QObject::connect(pending, &PendingAlert::pendingChanged, services_->coordinator.get(),
                     [pending, show = options_.showRequestAlert] {
                       const CoordinatorAlert* shown = pending->current();
                       if (shown == nullptr) return;
                       std::vector<CoordinatorNotices::AlertButton> buttons;
                       for (std::size_t index = 0; index < shown->buttons.size(); ++index)
                         buttons.push_back({shown->buttons[index].first,
                                            [pending, index] { pending->answer(static_cast<int>(index)); }});
                       show(shown->title, shown->text, std::move(buttons), [pending] { pending->dismiss(); });
                     });
  } else {
    // Without the windows' alert, a posted request is written out as it comes.
    QObject::connect(pending, &PendingAlert::alertPosted, services_->coordinator.get(),
                     [notices](const QString& title, const QString& text) {
                       notices->showAlert(CoordinatorAlert{title.toStdString(), text.toStdString(), {}});
                     });
  }
}

UiContext::Objects ApplicationEngine::uiObjects() {
  UiContext::Objects objects;
  objects.coordinator = services_->coordinator.get();
  objects.whisper = services_->whisperModel.get();
  objects.dictation = services_->dictation.get();
  objects.preferencesModel = services_->preferencesModel.get();
  objects.audioRecorderModel = services_->recorderModel.get();
  objects.categories = services_->categories.get();
  objects.recorderChoices = services_->recorderChoices.get();
  objects.dataLocation = services_->dataLocation.get();
  objects.recapLibrary = services_->recapLibrary.get();
  objects.automations = services_->automations.get();
  objects.alarmCenter = services_->alarmCenter.get();
  objects.calendar = services_->calendar.get();
  objects.liveTranscription = services_->liveTranscription.get();
  objects.cloudSync = services_->cloudSyncModel.get();
  objects.voiceDiarization = services_->diarizationModel.get();
  objects.permissions = services_->permissions.get();
  objects.settingsNavigation = services_->settingsNavigation.get();
  objects.openAIKey = services_->openAIKey.get();
  objects.preferences = services_->preferences.get();
  objects.credentials = services_->credentials.get();
  objects.tasks = services_->tasks;
  objects.participantDirectory = services_->participantDirectory;
  objects.recordingAlarm = services_->alarm.get();
  objects.hotkeys = services_->hotkeys.get();
  objects.diagnostics = services_->diagnostics;
  objects.hasGlobalShortcuts = hasGlobalShortcuts();
  objects.openSettings = [this](const std::string& tab) { openSettings(tab); };
  objects.desktopActions = [this] { return desktopActions(); };
  return objects;
}

void ApplicationEngine::start() {
  reportDamagedSettings();
  services_->coordinator->start();
  if (services_->globalHotkeys && !shortcutsStarted_) {
    shortcutsStarted_ = true;
    // The watcher grabs the dictation shortcut as stored when it starts: a new shortcut, or
    // dictation switched on or off, takes a new watch. Paused shortcuts let their keys go, so
    // that the window capturing a new shortcut receives the combination now grabbed.
    auto rewatch = [this] {
      if (shortcutsRewatchPending_) return;
      shortcutsRewatchPending_ = true;
      QMetaObject::invokeMethod(
          services_->hotkeys.get(),
          [this] {
            shortcutsRewatchPending_ = false;
            watchShortcuts();
          },
          Qt::QueuedConnection);
    };
    QObject::connect(services_->hotkeys.get(), &HotkeyManager::hotkeyEnabledChanged, services_->hotkeys.get(),
                     rewatch);
    QObject::connect(services_->preferencesModel.get(), &PreferencesModel::preferenceChanged,
                     services_->hotkeys.get(), [rewatch](const QString& key) {
                       if (key == QLatin1String(KeyboardShortcutConfiguration::keyCodeKey) ||
                           key == QLatin1String(KeyboardShortcutConfiguration::modifiersKey) ||
                           key == QLatin1String(KeyboardShortcutConfiguration::keyLabelKey) ||
                           key == QLatin1String(HotkeyManager::dictationEnabledKey))
                         rewatch();
                     });
  }
  // The speaking markers of the call window may change with the call application: fetched at
  // launch when due, on a worker (it blocks on the network). A list kept is said in the call
  // speakers' log, where the markers a call was read with are looked for.
  services_->tasks.run([preferences = services_->preferences](std::stop_token) {
    platform::HttpClient http;
    const auto kept = MeetTalkingClassConfig::refreshIfDue(*preferences, http, platform::Clock::system());
    if (!kept) return;
    static const platform::Log log("callspeakers", "CallSpeaker");
    log.info("Refreshed remote Meet classes: " + platform::Text::join(*kept, ","));
  });
}

void ApplicationEngine::watchShortcuts() {
  if (!services_->globalHotkeys) return;
  if (!services_->hotkeys->isHotkeyEnabled()) {
    services_->hotkeys->stopMonitoring();
    return;
  }
  for (const auto& refused : services_->hotkeys->startMonitoring(*services_->globalHotkeys)) {
    engineLog().warning("A shortcut could not be watched (key " + std::to_string(refused.keyCode) +
                        "): another program holds it");
  }
}

ApplicationEngine::~ApplicationEngine() {
  // A recording still running is stopped, so its audio is final on disk (and recovered at the next
  // launch when its processing does not finish now).
  if (services_->coordinator->recording().stopRecordingForQuit()) {
    // The files close on the recorder's queue; the main thread answers what it posts meanwhile.
    bool saved = false;
    services_->coordinator->recording().whenSettled([&saved] { saved = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!saved && std::chrono::steady_clock::now() < deadline) {
      platform::MainThread::pump();
      if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engineLog().info(saved ? "Stopped the recording before shutting down"
                           : "The recording was still being saved at shutdown");
  }
  if (!waitForWorkers()) {
    // Work that did not stop still uses the services: they stay for the rest of the process rather
    // than vanish under it (a leak checker is told they are kept on purpose).
    // Named, so that the log tells what kept the quit from ending in order.
    std::string what;
    for (const auto& session : services_->coordinator->processing().unfinishedRuns())
      what += (what.empty() ? "" : ", ") + ("the processing of " + session);
    if (what.empty()) what = "work other than processing";
    const double waited = std::chrono::duration<double>(options_.processingStopWait).count();
    engineLog().error("Background work did not stop within " + platform::Measures::duration(waited) +
                      " of the quit (" + what + "); the engine's services are left in place for it");
    keepForTheProcess(services_.release());
    if (options_.servicesLeftRunning) options_.servicesLeftRunning();
    return;
  }
  shared_->coordinator = nullptr;
  shared_->notices = nullptr;
  shared_->calendar = nullptr;
  // In the declared order, from the last built to the first.
  services_.reset();
}

bool ApplicationEngine::waitForWorkers() {
  // Work still going holds the services; the main thread keeps answering it until it ends.
  const auto deadline = std::chrono::steady_clock::now() + options_.processingStopWait;
  auto answer = [] {
    platform::MainThread::pump();
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  // The background work of the views and of the engine's objects, the processing runs among it, ends
  // while all it reaches is there; the coordinator stops reporting first, as it would in its end.
  services_->coordinator->stopBackgroundWork();
  services_->tasks.requestStop();
  // What the work posted last is answered while the services still exist; an answer may start more
  // work, which is waited for in turn.
  bool ended = false;
  do {
    ended = services_->tasks.joinUntil(deadline, answer);
    answer();
  } while (ended && !services_->tasks.isFinished());
  return ended;
}

void ApplicationEngine::reportDamagedSettings() {
  // Read on a worker. Each damaged file is told once: the reads log it (settings through the
  // unreadable-input report, preferences by their own store), and here it becomes a notification.
  std::weak_ptr<Shared> weak = shared_;
  services_->tasks.run([weak, preferences = services_->preferences](std::stop_token) {
    std::vector<std::pair<std::string, std::string>> damaged;
    const std::string leftAsItIs =
        " Murmelvane runs on the defaults and leaves the file as it is until you repair or remove it.";
    (void)SettingsFile::shared();
    if (const auto settings = SettingsFile::damage()) {
      damaged.emplace_back("Settings Not Read", SettingsFile::path().string() + " could not be used (" +
                                                    settings->description() + ")." + leftAsItIs);
    } else if (SettingsFile::foundEmptyFile()) {
      // An empty file is read as no settings and written at the next change (the launch's own
      // folder clean-up may have written it already): said, not done without a word.
      damaged.emplace_back("Settings File Was Empty",
                           SettingsFile::path().string() +
                               " was empty, so Murmelvane started on the default settings and keeps them there "
                               "from now on.");
    }
    if (const auto problem = preferences->damage()) {
      damaged.emplace_back("Preferences Not Read", "The preferences file " +
                                                       preferences->filePath().string() +
                                                       " could not be used because " + *problem + "." + leftAsItIs);
    }
    for (auto& [title, text] : damaged) {
      // Init-captures: clang 14 (the sanitizer builds' compiler) cannot capture a structured binding.
      platform::MainThread::post([weak, title = title, text = text] {
        // The coordinator and its notices are let go first at shutdown.
        if (const auto shared = weak.lock(); shared && shared->notices) shared->notices->postUserNotification(title, text);
      });
    }
  });
}

}  // namespace murmelvane::app
