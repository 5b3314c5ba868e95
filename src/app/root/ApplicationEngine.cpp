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
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "platform/input/X11GlobalHotkeys.h"
#include "platform/input/X11SyntheticKeys.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

// What the engine's closures share with workers that may outlive a moment of the engine.
struct ApplicationEngine::Shared {
  // The coordinator and the calendar, while they exist; touched only on the main thread.
  AppCoordinator* coordinator = nullptr;
  CalendarManager* calendar = nullptr;
  // The connected calendar accounts' addresses, copied on the main thread for the workers.
  std::mutex accountsLock;
  std::vector<std::string> accountEmails;  // guarded by accountsLock
  // The automation settings, copied on the main thread for the delivery stage's workers.
  std::mutex automationLock;
  LocalAutomationSettings automation;  // guarded by automationLock
};

namespace {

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

}  // namespace

ApplicationEngine::ApplicationEngine() : ApplicationEngine(Options{}) {}

ApplicationEngine::ApplicationEngine(Options options)
    : options_(std::move(options)), shared_(std::make_shared<Shared>()) {
  // A damaged settings file never keeps the application from starting: it runs on the defaults
  // and leaves the file for the user to repair (the tool, run by hand, stops on it instead).
  SettingsFile::setDamagedFilePolicy(SettingsFile::DamagedFile::useDefaults);
  if (options_.diagnostics == nullptr)
    ownDiagnostics_ = std::make_unique<AppDiagnosticsLogger>(platform::Paths::logsDirectory(),
                                                             AppDiagnosticsLogger::defaultMaxFileBytes);
  diagnostics_ = options_.diagnostics != nullptr ? options_.diagnostics : ownDiagnostics_.get();
  preferences_ = std::make_unique<platform::Preferences>(platform::Preferences::appDomain);
  auto& preferences = *preferences_;
  auto location = DataLocation::standard();
  location.tasks = tasks_->child();
  dataLocation_ = std::make_unique<DataLocation>(std::move(location));
  preferencesModel_ = std::make_unique<PreferencesModel>(preferences);
  settingsNavigation_ = std::make_unique<SettingsNavigationState>();
  credentials_ = std::make_shared<SecureCredentialStore>(KeyringNames::currentService, KeyringNames::legacyService,
                                                         platform::Keychain::system(), &preferences);
  openAIKey_ = std::make_unique<OpenAIKeyModel>(OpenAIKeyModel::keyring(credentials_, preferences), tasks_->child());
  participantDirectory_ = std::make_shared<ParticipantDirectoryLoader::Cache>();
  shutdownGuard_ = std::make_unique<RecordingShutdownGuard>();
  categories_ = std::make_unique<CategoryManager>();
  categories_->reload();
  automations_ = std::make_unique<LocalAutomationManager>();
  auto copyAutomation = [this] {
    std::lock_guard lock(shared_->automationLock);
    shared_->automation = automations_->settings();
  };
  copyAutomation();
  QObject::connect(automations_.get(), &LocalAutomationManager::settingsChanged, automations_.get(),
                   copyAutomation);
  captureBackend_ = options_.captureBackend ? options_.captureBackend
                                            : std::make_shared<platform::PulseCaptureBackend>("Murmelvane");
  std::weak_ptr<Shared> weak = shared_;

  // The desktop's notifications, for the alarms, the coordinator and the finished runs alike.
  notifier_ = std::make_unique<FreedesktopNotifier>();
  // Alarms: the engine, its notifications and hook, and the centre that presents them.
  alarmNotifier_ = std::make_unique<RecordingAlarmNotifier>(*notifier_);
  alarmHook_ = std::make_unique<RecordingAlarmHook>(preferences);
  alarm_ = std::make_unique<RecordingAlarm>(RecordingAlarm::Dependencies{
      platform::Clock::system(), *alarmNotifier_, *alarmHook_, *diagnostics_});
  alarmCenter_ = std::make_unique<RecordingAlarmCenter>(*alarm_);
  // A click on an alarm notification opens the details (the notifier answers on the main thread).
  alarmNotifier_->onOpenAlarm = [center = alarmCenter_.get()] { center->showDetails(); };

  AudioRecorder::Dependencies recorderDependencies;
  recorderDependencies.backend = captureBackend_;
  recorderDependencies.preferences = &preferences;
  recorderDependencies.tasks = tasks_->child();
  recorder_ = AudioRecorder::create(std::move(recorderDependencies));
  recorderModel_ = std::make_unique<AudioRecorderModel>(recorder_);
  recorderChoices_ = std::make_unique<RecorderChoices>(
      RecorderChoices::Sources{recorderModel_.get(), categories_.get(), &preferences, preferencesModel_.get()});

  // The workers read the data folder (the models' folder, the people directory, an older glossary)
  // where the views' folder is read and published.
  AISummaryService::Environment aiEnvironment;
  aiEnvironment.tasks = tasks_->child();
  aiEnvironment.promptSources = RecapPromptBuilder::defaultSources(dataLocation_->freshReader());
  ai_ = std::make_shared<const AISummaryService>(AISummaryService::defaultBaseURL(),
                                                 AISummaryService::defaultMaxInMemoryUploadFallbackBytes,
                                                 std::move(aiEnvironment));

  auto whisperDependencies = WhisperService::defaultDependencies(preferences, dataLocation_->freshReader());
  whisperDependencies.tasks = tasks_->child();
  if (options_.whisperCatalogue) whisperDependencies.catalogue = *options_.whisperCatalogue;
  if (options_.whisperHubBaseURL) whisperDependencies.hubBaseURL = *options_.whisperHubBaseURL;
  whisper_ = std::make_unique<WhisperService>(std::move(whisperDependencies));
  whisperModel_ = std::make_unique<WhisperServiceModel>(*whisper_);
  liveTranscription_ = std::make_unique<LiveTranscriptionService>(
      LiveTranscriptionService::defaultDependencies(*whisperModel_, preferences, dataLocation_->freshReader()));
  estimates_ = std::make_unique<ProcessingEstimates>(tasks_->child());

  hotkeys_ = std::make_unique<HotkeyManager>(preferences);
  if (options_.useDisplayKeys) {
    globalHotkeys_ = platform::X11GlobalHotkeys::open();
    syntheticKeys_ = platform::X11SyntheticKeys::open();
  }
  if (!globalHotkeys_) engineLog().info("No X display: global shortcuts are not watched");

  calendarStore_ = std::make_unique<CalendarCredentialsStore>(*credentials_, &preferences);
  calendarHttp_ = std::make_unique<platform::HttpClient>();
  calendarService_ = std::make_unique<GoogleCalendarService>(*calendarStore_, *calendarHttp_);
  CalendarManager::Dependencies calendarDependencies;
  calendarDependencies.store = calendarStore_.get();
  calendarDependencies.service = calendarService_.get();
  calendarDependencies.startRefreshTimer = options_.refreshCalendar;
  calendarDependencies.tasks = tasks_->child();
  calendar_ = std::make_unique<CalendarManager>(std::move(calendarDependencies));
  // The speaker reader and the attribution run on workers; they get the addresses from a copy.
  auto copyAccounts = [this] {
    std::vector<std::string> emails;
    for (const auto& account : calendar_->accounts()) emails.push_back(account.email);
    std::lock_guard lock(shared_->accountsLock);
    shared_->accountEmails = std::move(emails);
  };
  copyAccounts();
  QObject::connect(calendar_.get(), &CalendarManager::accountsChanged, calendar_.get(), copyAccounts);

  // Drive's requests and its folder picker share one client (it takes calls from several threads).
  driveHttp_ = std::make_unique<platform::HttpClient>();
  CloudSyncManager::Dependencies driveDependencies;
  driveDependencies.credentials = credentials_.get();
  driveDependencies.http = driveHttp_.get();
  driveDependencies.dataDirectory = dataLocation_->freshReader();
  cloudSync_ = std::make_unique<CloudSyncManager>(std::move(driveDependencies));
  drivePicker_ = std::make_unique<GoogleDrivePickerService>(*driveHttp_);
  CloudSyncModel::Dependencies driveModelDependencies;
  driveModelDependencies.service = cloudSync_.get();
  driveModelDependencies.preferences = &preferences;
  driveModelDependencies.picker = drivePicker_.get();
  driveModelDependencies.tasks = tasks_->child();
  cloudSyncModel_ = std::make_unique<CloudSyncModel>(std::move(driveModelDependencies));

  auto diarizationDependencies = VoiceDiarizationService::defaultDependencies(preferences, diagnostics_);
  diarizationDependencies.tasks = tasks_->child();
  diarization_ = std::make_unique<VoiceDiarizationService>(std::move(diarizationDependencies));
  diarizationModel_ = std::make_unique<VoiceDiarizationModel>(*diarization_);

  // The processing runs' diagnostics events, and their capture events, which go to the session's log
  // through the alarm model's queue; the runs (on workers) wait for each line, as they may rename the
  // folder next.
  const auto diagnostics = [logger = diagnostics_](const std::string& category, const std::string& event,
                                                  const std::string& level,
                                                  const std::map<std::string, std::string>& fields) {
    logger->log(category, event, level, fields);
  };
  const auto captureEvents = [alarm = alarm_.get()](const fs::path& folder, const std::string& kind,
                                                    const std::string& detail,
                                                    const std::map<std::string, std::string>& fields) {
    CaptureEventEntry entry;
    entry.date = platform::Clock::system().now();
    entry.kind = kind;
    entry.detail = detail;
    entry.fields = fields;
    alarm->writeCaptureEvent(entry, folder);
  };

  auto speakerDependencies = CallSpeakerAttributionStage::defaultDependencies(preferences, dataLocation_->freshReader());
  speakerDependencies.diarization = diarization_.get();
  speakerDependencies.diagnostics = diagnostics;
  speakerDependencies.captureEvent = captureEvents;
  speakerDependencies.accountEmails = [weak] {
    const auto shared = weak.lock();
    if (!shared) return std::vector<std::string>{};
    std::lock_guard lock(shared->accountsLock);
    return shared->accountEmails;
  };
  auto speakers = std::make_shared<CallSpeakerAttributionStage>(std::move(speakerDependencies));
  callSpeakerTracker_ = std::make_shared<CallSpeakerTracker>();

  // Recap, title and delivery: the engine's AI service and Drive sync, the coordinator's key and
  // estimates (asked on the main thread).
  auto collaborators = RecapAndDeliveryCollaborators::standardParts(preferences, dataLocation_->freshReader());
  collaborators.ai = ai_;
  collaborators.openAIAPIKey = [credentials = credentials_] {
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
  auto* drive = cloudSync_.get();
  collaborators.uploadSession = [drive](const fs::path& sessionFolder, std::stop_token stop) {
    return drive->uploadSession(sessionFolder, stop);
  };
  collaborators.postNotification = [notifier = notifier_.get()](const std::string& title,
                                                                 const std::string& body) {
    notifier->post(DesktopNotifier::message(title, body));
  };
  collaborators.automationSettings = [weak] {
    const auto shared = weak.lock();
    if (!shared) return LocalAutomationSettings{};
    std::lock_guard lock(shared->automationLock);
    return shared->automation;
  };
  auto recap = std::make_shared<RecapAndDeliveryStages>(collaborators);

  AppCoordinator::Dependencies deps;
  deps.recorder = recorder_;
  deps.preferences = &preferences;
  deps.dataDirectory = dataLocation_->freshReader();
  deps.alarm = alarm_.get();
  deps.alarmCenter = alarmCenter_.get();
  deps.whisper = whisperModel_.get();
  deps.liveTranscription = liveTranscription_.get();
  deps.estimates = estimates_.get();
  deps.hotkeys = hotkeys_.get();
  deps.globalHotkeys = globalHotkeys_.get();
  deps.calendar = calendar_.get();
  deps.cloudSync = cloudSync_.get();
  const auto geminiKeyStorage = GeminiKeyVerification::keyringStorage(credentials_);
  deps.storedGeminiKey = geminiKeyStorage.read;
  // The key's checks run on workers that may outlast a moment of the engine: they keep the service.
  deps.geminiKeyVerification = std::shared_ptr<const GeminiKeyVerification>(
      new GeminiKeyVerification(*ai_, geminiKeyStorage),
      [ai = ai_](const GeminiKeyVerification* verification) { delete verification; });
  deps.shutdownGuard = shutdownGuard_.get();
  deps.tasks = tasks_->child();

  auto& pipeline = deps.pipeline;
  pipeline.preferences = &preferences;
  pipeline.transcriber = std::make_shared<WhisperServiceTranscriber>(*whisper_);
  pipeline.speakers = speakers;
  pipeline.recap = recap;
  pipeline.disambiguateCalendarMatch = recap->calendarQuestion();
  pipeline.callWindow = std::make_shared<CallWindowReading>();
  pipeline.convertToM4A = &ProcessingPipeline::convertRecordingToM4A;
  pipeline.dataDirectory = dataLocation_->freshReader();
  pipeline.diagnostics = diagnostics;
  pipeline.tasks = tasks_->child();
  shared_->calendar = calendar_.get();
  pipeline.matchEvent = [weak](platform::TimePoint start, platform::TimePoint end,
                               const std::optional<std::string>& meetingURL,
                               const std::optional<CalendarEvent>& hint, std::stop_token stop) {
    return blockingMatch(weak, start, end, meetingURL, hint, stop);
  };
  // The run that asks holds the engine's services, so the calendar is there to answer it.
  auto* calendar = calendar_.get();
  pipeline.linkedEvent = [calendar](const CalendarEvent& event, const std::string& method) {
    return platform::MainThread::call<LinkedCalendarEvent>(
               {}, [calendar, event, method] { return calendar->linkedEvent(event, method); })
        .value_or(LinkedCalendarEvent{});
  };
  pipeline.captureEvents = captureEvents;

  // Dictation: its own capture stream on the same server, the display's keys for the paste.
  DictationManager::Dependencies dictationDependencies;
  dictationDependencies.preferences = &preferences;
  dictationDependencies.tasks = tasks_->child();
  dictationDependencies.whisper = whisperModel_.get();
  dictationDependencies.recorder.backend =
      options_.captureBackend ? options_.captureBackend
                              : std::make_shared<platform::PulseCaptureBackend>("Murmelvane");
  dictationDependencies.recorder.selectedDeviceUID = [&preferences] {
    return preferences.stringValue(PreferenceKeys::audioInputDeviceUID);
  };
  dictationDependencies.keys = syntheticKeys_.get();
  dictationDependencies.globalShortcutsAvailable = globalHotkeys_ != nullptr;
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
  notices_ = std::make_unique<DesktopCoordinatorNotices>(std::move(noticesEnvironment), notifier_.get());
  power_ = std::make_unique<LogindPowerAssertion>();
  auto* notices = notices_.get();
  // The permissions as the desktop answers them; the recorder tells what it found at each start of
  // the computer's audio.
  PermissionsManager::Environment permissionsEnvironment =
      PermissionsManager::desktop(captureBackend_, QDBusConnection::sessionBus());
  permissionsEnvironment.preferences = &preferences;
  permissionsEnvironment.tasks = tasks_->child();
  permissionsEnvironment.showAlert = [notices](const std::string& title, const std::string& message) {
    notices->showAlert(CoordinatorAlert{title, message, {}});
  };
  permissions_ = std::make_unique<PermissionsManager>(std::move(permissionsEnvironment));
  recorder_->onSystemAudioPermission = [permissions = permissions_.get()](bool granted) {
    permissions->updateSystemAudioStatus(granted);
  };
  dictationDependencies.postUserNotification = [notices](const std::string& title, const std::string& body) {
    notices->postUserNotification(title, body);
  };
  dictation_ = std::make_unique<DictationManager>(std::move(dictationDependencies));

  // The coordinator's ports over these services, beside the windows' own from the options.
  callSpeakerPort_ = std::make_unique<CallSpeakerTrackerPort>(
      callSpeakerTracker_, [speakers] { return speakers->localNames(); }, tasks_->child());
  dictationPort_ = std::make_unique<DictationManagerPort>(*dictation_);
  prerequisites_ = std::make_unique<RecordingPrerequisiteChecks>(
      RecordingPrerequisiteChecks::Dependencies{ai_, cloudSyncModel_.get(), &preferences, tasks_->child()});
  microphone_ = std::make_unique<PulseMicrophonePermission>(captureBackend_, tasks_->child());
  deps.ports = options_.ports;
  auto own = [](auto*& port, auto* engines) {
    if (port == nullptr) port = engines;
  };
  own(deps.ports.callSpeakers, callSpeakerPort_.get());
  own(deps.ports.dictation, dictationPort_.get());
  own(deps.ports.prerequisites, prerequisites_.get());
  own(deps.ports.microphonePermission, microphone_.get());
  own(deps.ports.notices, notices_.get());
  own(deps.ports.power, power_.get());

  coordinator_ = std::make_unique<AppCoordinator>(std::move(deps));
  shared_->coordinator = coordinator_.get();
  // The coordinator's estimates count an OpenAI recap only while a key is stored.
  auto tellOpenAIKey = [coordinator = coordinator_.get(), key = openAIKey_.get()] {
    coordinator->setOpenAIKeyStored(key->hasStoredKey());
  };
  tellOpenAIKey();
  QObject::connect(openAIKey_.get(), &OpenAIKeyModel::hasStoredKeyChanged, coordinator_.get(), tellOpenAIKey);

  // The one library of sessions: scanned again when the data folder moves, when processing ends or
  // a session is discarded, and when the watch sees a session change on disk.
  recapLibrary_ = std::make_unique<RecapLibrary>(dataLocation_->currentReader(), tasks_->child());
  QObject::connect(dataLocation_.get(), &DataLocation::pathChanged, recapLibrary_.get(), &RecapLibrary::reload);
  QObject::connect(coordinator_.get(), &AppCoordinator::sessionsChanged, recapLibrary_.get(), &RecapLibrary::reload);
  recapLibrary_->watchDataFolder();
  PendingAlert* pending = &coordinator_->pendingAlert();
  if (options_.showRequestAlert) {
    // The request in front is shown; its answer (or its closing) brings the next one.
    QObject::connect(pending, &PendingAlert::pendingChanged, coordinator_.get(),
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
    QObject::connect(pending, &PendingAlert::alertPosted, coordinator_.get(),
                     [notices](const QString& title, const QString& text) {
                       notices->showAlert(CoordinatorAlert{title.toStdString(), text.toStdString(), {}});
                     });
  }
}

UiContext::Objects ApplicationEngine::uiObjects() {
  UiContext::Objects objects;
  objects.coordinator = coordinator_.get();
  objects.whisper = whisperModel_.get();
  objects.dictation = dictation_.get();
  objects.preferencesModel = preferencesModel_.get();
  objects.audioRecorderModel = recorderModel_.get();
  objects.categories = categories_.get();
  objects.recorderChoices = recorderChoices_.get();
  objects.dataLocation = dataLocation_.get();
  objects.recapLibrary = recapLibrary_.get();
  objects.automations = automations_.get();
  objects.alarmCenter = alarmCenter_.get();
  objects.calendar = calendar_.get();
  objects.liveTranscription = liveTranscription_.get();
  objects.cloudSync = cloudSyncModel_.get();
  objects.voiceDiarization = diarizationModel_.get();
  objects.permissions = permissions_.get();
  objects.settingsNavigation = settingsNavigation_.get();
  objects.openAIKey = openAIKey_.get();
  objects.preferences = preferences_.get();
  objects.credentials = credentials_.get();
  objects.tasks = *tasks_;
  objects.participantDirectory = participantDirectory_;
  objects.recordingAlarm = alarm_.get();
  objects.hotkeys = hotkeys_.get();
  objects.diagnostics = diagnostics_;
  objects.hasGlobalShortcuts = hasGlobalShortcuts();
  objects.openSettings = [this](const std::string& tab) { openSettings(tab); };
  objects.desktopActions = [this] { return desktopActions(); };
  return objects;
}

void ApplicationEngine::start() {
  reportDamagedSettings();
  coordinator_->start();
  if (globalHotkeys_ && !shortcutsStarted_) {
    shortcutsStarted_ = true;
    // The watcher grabs the dictation shortcut as stored when it starts: a new shortcut, or
    // dictation switched on or off, takes a new watch. Paused shortcuts let their keys go, so
    // that the window capturing a new shortcut receives the combination now grabbed.
    auto rewatch = [this] {
      if (shortcutsRewatchPending_) return;
      shortcutsRewatchPending_ = true;
      QMetaObject::invokeMethod(
          hotkeys_.get(),
          [this] {
            shortcutsRewatchPending_ = false;
            watchShortcuts();
          },
          Qt::QueuedConnection);
    };
    QObject::connect(hotkeys_.get(), &HotkeyManager::hotkeyEnabledChanged, hotkeys_.get(), rewatch);
    QObject::connect(preferencesModel_.get(), &PreferencesModel::preferenceChanged, hotkeys_.get(),
                     [rewatch](const QString& key) {
                       if (key == QLatin1String(KeyboardShortcutConfiguration::keyCodeKey) ||
                           key == QLatin1String(KeyboardShortcutConfiguration::modifiersKey) ||
                           key == QLatin1String(KeyboardShortcutConfiguration::keyLabelKey) ||
                           key == QLatin1String(HotkeyManager::dictationEnabledKey))
                         rewatch();
                     });
  }
  // The speaking markers of the call window may change with the call application: fetched at
  // launch when due, on a worker (it blocks on the network).
  tasks_->run([preferences = preferences_.get()](std::stop_token) {
    platform::HttpClient http;
    MeetTalkingClassConfig::refreshIfDue(*preferences, http, platform::Clock::system());
  });
}

void ApplicationEngine::watchShortcuts() {
  if (!globalHotkeys_) return;
  if (!hotkeys_->isHotkeyEnabled()) {
    hotkeys_->stopMonitoring();
    return;
  }
  for (const auto& refused : hotkeys_->startMonitoring(*globalHotkeys_)) {
    engineLog().warning("A shortcut could not be watched (key " + std::to_string(refused.keyCode) +
                        "): another program holds it");
  }
}

ApplicationEngine::~ApplicationEngine() {
  // A recording still running is stopped, so its audio is final on disk (and recovered at the next
  // launch when its processing does not finish now).
  if (coordinator_->recording().stopRecordingForQuit()) {
    // The files close on the recorder's queue; the main thread answers what it posts meanwhile.
    bool saved = false;
    coordinator_->recording().whenSettled([&saved] { saved = true; });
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
    // A run that did not stop still uses the services: they stay for the rest of the process
    // rather than vanish under it.
    engineLog().error("Background work did not stop in time; the engine's services are left in place");
    leaveServicesInPlace();
    if (options_.servicesLeftRunning) options_.servicesLeftRunning();
    return;
  }
  shared_->calendar = nullptr;
  microphone_.reset();
  recorder_->onSystemAudioPermission = nullptr;
  permissions_.reset();
  power_.reset();
  notices_.reset();
  prerequisites_.reset();
  dictationPort_.reset();
  callSpeakerPort_.reset();
  dictation_.reset();
  callSpeakerTracker_.reset();
  cloudSyncModel_.reset();
  drivePicker_.reset();
  cloudSync_.reset();
  driveHttp_.reset();
  diarizationModel_.reset();
  diarization_.reset();
  calendar_.reset();
  calendarService_.reset();
  calendarHttp_.reset();
  calendarStore_.reset();
  // The shortcuts are let go before the display connection that watches them closes.
  hotkeys_->stopMonitoring();
  syntheticKeys_.reset();
  globalHotkeys_.reset();
  hotkeys_.reset();
  estimates_.reset();
  liveTranscription_.reset();
  whisperModel_.reset();
  whisper_.reset();
  ai_.reset();
  recorderChoices_.reset();
  recorderModel_.reset();
  recorder_.reset();
  if (alarmNotifier_) alarmNotifier_->onOpenAlarm = nullptr;
  alarmCenter_.reset();
  alarm_.reset();
  alarmHook_.reset();
  alarmNotifier_.reset();
  notifier_->waitForPendingCalls();
  notifier_.reset();
  automations_.reset();
  categories_.reset();
  shutdownGuard_.reset();
  participantDirectory_.reset();
  openAIKey_.reset();
  credentials_.reset();
  settingsNavigation_.reset();
  preferencesModel_.reset();
  dataLocation_.reset();
}

bool ApplicationEngine::waitForWorkers() {
  // Work still going holds the services; the main thread keeps answering it until it ends.
  const auto deadline = std::chrono::steady_clock::now() + options_.processingStopWait;
  auto answer = [] {
    platform::MainThread::pump();
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  auto joined = [&] {
    const bool ended = tasks_->joinUntil(deadline, answer);
    // What the work posted last is answered while the services still exist.
    answer();
    return ended;
  };
  // The background work of the views and of the engine's objects, the processing runs among it, ends
  // while all it reaches is there; the coordinator stops reporting first, as it would in its end.
  coordinator_->stopBackgroundWork();
  tasks_->requestStop();
  if (!joined()) return false;
  recapLibrary_.reset();
  shared_->coordinator = nullptr;
  coordinator_.reset();
  // What the coordinator's end started.
  return joined();
}

void ApplicationEngine::reportDamagedSettings() {
  // Read on a worker. Each damaged file is told once: the reads log it (settings through the
  // unreadable-input report, preferences by their own store), and here it becomes a notification.
  auto* notices = notices_.get();
  std::weak_ptr<Shared> weak = shared_;
  tasks_->run([weak, notices, preferences = preferences_.get()](std::stop_token) {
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
      platform::MainThread::post([weak, notices, title = title, text = text] {
        // The coordinator is let go first at shutdown; the notices still exist while it is set.
        if (const auto shared = weak.lock(); shared && shared->coordinator)
          notices->postUserNotification(title, text);
      });
    }
  });
}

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

template <typename... Owned>
void keep(Owned&... owned) {
  (keepForTheProcess(new auto(std::move(owned))), ...);
}
}  // namespace

void ApplicationEngine::leaveServicesInPlace() {
  keep(recapLibrary_, coordinator_, microphone_, permissions_, power_, notices_, prerequisites_,
       dictationPort_, callSpeakerPort_, dictation_, callSpeakerTracker_, cloudSyncModel_, drivePicker_,
       cloudSync_, driveHttp_, diarizationModel_, diarization_, calendar_, calendarService_, calendarHttp_,
       calendarStore_, syntheticKeys_, globalHotkeys_, hotkeys_, estimates_, liveTranscription_,
       whisperModel_, whisper_, ai_, recorderChoices_, recorderModel_, recorder_, alarmCenter_, alarm_,
       alarmHook_, alarmNotifier_, notifier_, automations_, categories_, shutdownGuard_,
       participantDirectory_, openAIKey_, credentials_, settingsNavigation_, preferencesModel_, dataLocation_,
       preferences_, ownDiagnostics_, tasks_);
}

}  // namespace murmelvane::app
