// Application start-up: the Qt application object, the single-instance lock and the hand-over of
// a second copy's request, the engine, the views' QML engine, the tray icon and its menu (or the
// settings window where no tray host runs), the launch work, and quitting in order.
#include "app/root/Application.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/alarms/RecordingAlarmPanelModel.h"
#include "app/calendar/CalendarManager.h"
#include "app/categories/CategoryManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/RecordingShutdownGuard.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/diagnostics/ResponsivenessProbes.h"
#include "app/dictation/DictationManager.h"
#include "app/dictation/DictationOverlayWindowManager.h"
#include "app/kit/DesktopChanges.h"
#include "app/kit/FloatingPanelSupport.h"
#include "app/kit/NonModalAlert.h"
#include "app/kit/PanelTimers.h"
#include "app/kit/ViewsEngine.h"
#include "app/notifications/FreedesktopNotifier.h"
#include "app/onboarding/FirstRun.h"
#include "app/panels/DesktopOverlayPanel.h"
#include "app/panels/MeetingAlertWindowManager.h"
#include "app/panels/MeetingDetector.h"
#include "app/panels/NotchDebugOverlay.h"
#include "app/panels/OverlayRecorderModel.h"
#include "app/panels/OverlayWindowManager.h"
#include "app/root/ApplicationEngine.h"
#include "app/root/DisplayCheck.h"
#include "app/root/LaunchArguments.h"
#include "app/root/MainThreadPoster.h"
#include "app/root/SignalBridge.h"
#include "app/root/SingleInstance.h"
#include "app/settings/MenuBarSettingsModel.h"
#include "app/shell/CalendarProblemNotice.h"
#include "app/shell/ShellWindows.h"
#include "app/shell/StatusItemModel.h"
#include "app/shell/StatusMenuModel.h"
#include "app/shell/StatusTray.h"
#include "app/shell/UpdateChecker.h"
#include "app/shell/UpdateLog.h"
#include "app/speakers/VoiceDiarizationModel.h"
#include "app/state/DataLocation.h"
#include "app/state/PreferencesModel.h"
#include "app/state/UiContext.h"
#include "app/telemetry/TelemetryService.h"
#include "core/preferences/PreferenceKeys.h"
#include "murmelvane/Version.h"
#include "platform/IdleMemory.h"
#include "platform/Kept.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/Tasks.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

namespace {

namespace fs = std::filesystem;

const platform::Log& appLaunchLog() {
  static const platform::Log log("shell", "Launch");
  return log;
}

// The tray, the global shortcuts and the window placement speak X11: an X display is used where
// there is one, also inside a Wayland session (through its X server).
void preferX11() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  if ((!platform || !*platform) && display && *display) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// What this copy was started for: the URLs it was opened with, else to be shown.
std::vector<std::string> launchRequests(int argc, char** argv) {
  std::vector<std::string> requests;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.find(':') != std::string::npos && argument.rfind("-", 0) != 0) requests.push_back(argument);
  }
  if (requests.empty()) requests.push_back("activate");
  return requests;
}

// The folder of the shared settings file, and its folder list in clean form; neither may stop
// the launch.
void prepareSettingsFolder() {
  std::error_code ignored;
  std::filesystem::create_directories(platform::Paths::home() / ".config" / "murmelvane-app", ignored);
  try {
    CategoryManager::normalizeStoredCategories();
  } catch (const std::exception&) {
  }
}

// Google's sign-in answers through the calendar's loopback listener; the application's own URL
// only has to find the calendar there. Every other URL is ignored.
void handleURL(const QString& text, CalendarManager& calendar) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return;
  if (url.scheme() == "murmelvane.murmelvane" && url.host() == "oauth2callback") {
    static_cast<void>(calendar);
    std::fprintf(stderr, "[App] Accepted the sign-in callback URL\n");
    return;
  }
  // The query may hold a code: only the scheme is named.
  std::fprintf(stderr, "[App] Ignored a URL with the scheme %s\n", url.scheme().toUtf8().constData());
}

void logLaunch(AppDiagnosticsLogger& diagnostics, platform::Preferences& preferences) {
  const auto flag = [&preferences](const char* key) {
    return preferences.boolValue(key).value_or(true) ? std::string("true") : std::string("false");
  };
  diagnostics.log(
      "launch", "app_launch", "info",
      {{"processingMode", preferences.stringValue(PreferenceKeys::processingMode).value_or("unknown")},
       {"channelActivity", flag(PreferenceKeys::audioChannelActivityEnabled)},
       {"callSpeaker", flag(PreferenceKeys::callSpeakerIdentificationEnabled)}});
}

fs::path applicationLogFile() { return platform::Paths::logsDirectory() / "murmelvane.log"; }

// Every component's "[Tag] " lines go to the standard error and to the application's log in the logs
// folder (the one "Open Logs" shows), from before the single-instance lock on: a copy that gives up
// or runs without the lock says so there too, appended to the running copy's lines. The standard
// error first: a log file refused (a link or a FIFO in its place) is said there, the one log open then.
void openApplicationLog() {
  platform::Log::setStderrEnabled(true);
  platform::Log::setLogFile(applicationLogFile());
}

// A log past its limit at launch is kept as the previous one, so the file never grows without end
// and the last run's lines survive one restart. Only a copy that goes on may do it: the running
// copy's log is not a later copy's to move.
void rotateApplicationLog() {
  constexpr std::uintmax_t limit = 8 * 1024 * 1024;
  const fs::path file = applicationLogFile();
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error || size <= limit) return;
  fs::rename(file, platform::Paths::logsDirectory() / "murmelvane.prev.log", error);
  if (!error) platform::Log::setLogFile(file);
}

// A quit never loses a recording, and asks before it cuts processing short. Closing the
// processing alert keeps processing.
void requestQuit(AppCoordinator& coordinator) {
  switch (quitDecision(false, coordinator.recording().recordingState(),
                       coordinator.processing().backgroundProcessingCount())) {
    case QuitDecision::quitNow: QApplication::quit(); return;
    case QuitDecision::confirmRecording:
      NonModalAlert::show("Recording in progress",
                          "Murmelvane will stop and save the current recording now. The app will stay open so "
                          "processing can finish.",
                          NonModalAlert::Style::critical,
                          {{"Stop & Save", [&coordinator] { coordinator.recording().stopRecording(); }},
                           {"Cancel", {}}});
      return;
    case QuitDecision::confirmProcessing:
      NonModalAlert::show("Processing in progress",
                          "The audio has been saved, but transcript/recap work may still be running. Quitting now "
                          "can leave those files incomplete.",
                          NonModalAlert::Style::warning,
                          {{"Keep Processing", {}}, {"Quit Anyway", [] { QApplication::quit(); }}});
      return;
  }
}

// Asked for its usage or version, or given an option it does not know, it answers and ends,
// touching no display, running copy or file: the status it ends with.
std::optional<int> answerArguments(int argc, char** argv) {
  const auto answer = LaunchArguments::answer(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  if (!answer) return std::nullopt;
  std::FILE* stream = answer->status == 0 ? stdout : stderr;
  std::fputs(answer->text.c_str(), stream);
  return std::fflush(stream) == 0 ? answer->status : 1;
}

// The process as the application runs in it, and the display it shows on; false (said on the
// standard error) when there is none.
bool prepareProcess() {
  ::signal(SIGPIPE, SIG_IGN);
  platform::keepFreedMemoryReturnable();
  preferX11();
  if (const auto missing = missingDisplay()) {
    std::fprintf(stderr, "%s\n", missing->c_str());
    return false;
  }
  return true;
}

// What the desktop knows the application by, and how its Qt side runs.
void describeApplication() {
  QApplication::setApplicationName("Murmelvane");
  QApplication::setApplicationVersion(build::version);
  QApplication::setDesktopFileName("murmelvane-app");
  QApplication::setQuitOnLastWindowClosed(false);
  // The software renderer spreads the fill of a large area over Qt's global pool, a thread a core,
  // and each of those threads takes an allocator arena of its own that outlives it. Two are plenty
  // for our windows, and nothing of ours uses the pool.
  QThreadPool::globalInstance()->setMaxThreadCount(2);
}

// One copy per user: a second one hands over what it was started for and ends. False when this
// copy ends.
bool becomeTheRunningCopy(SingleInstance& instance, int argc, char** argv) {
  switch (instance.acquire(launchRequests(argc, argv))) {
    case SingleInstance::Role::handedOver:
      std::fprintf(stderr, "[App] Murmelvane is already running; this copy handed over and ends\n");
      return false;
    case SingleInstance::Role::gaveUp: return false;  // it said why, in the log and on the standard error
    case SingleInstance::Role::primary: instance.listen(); break;
    case SingleInstance::Role::multiple: break;
  }
  return true;
}

// From its start on, the GUI thread must not wait on disk, network, child processes or the sound
// server. In builds with the thread checks a blocking call there is written to the diagnostics log,
// once per call; the session goes on. The reporter goes before the log it writes to.
class MainThreadContract {
 public:
  explicit MainThreadContract(AppDiagnosticsLogger& diagnostics) {
    platform::ThreadChecks::setReporter([&diagnostics](const std::string& message) {
      diagnostics.log("threads", "contract_broken", "error", {{"call", message}});
    });
    platform::ThreadChecks::forbidBlockingOnMainThread();
  }
  ~MainThreadContract() { platform::ThreadChecks::setReporter({}); }
  MainThreadContract(const MainThreadContract&) = delete;
  MainThreadContract& operator=(const MainThreadContract&) = delete;
};

// A floating panel's window, made in the views' QML engine; none once the engine is not to be
// made again.
std::shared_ptr<OverlayPanel> panelInViews(const std::function<QQmlEngine*()>& panelViews,
                                           const QString& view, QObject* model, const std::string& name) {
  QQmlEngine* views = panelViews ? panelViews() : nullptr;
  if (views == nullptr) return nullptr;
  return DesktopOverlayPanel::make(*views, view, model, name);
}

// The meeting alert's bar, its window made in the views' QML engine.
MeetingAlertWindowManager::Options meetingAlertOptions(const std::function<QQmlEngine*()>& panelViews) {
  MeetingAlertWindowManager::Options alertOptions;
  alertOptions.makePanel = [&panelViews](MeetingAlertModel& model) {
    return panelInViews(panelViews, QStringLiteral("MeetingAlertWindow.qml"), &model, "the meeting alert");
  };
  return alertOptions;
}

// The dictation strip, its window made in the views' QML engine.
DictationOverlayWindowManager::Options dictationOverlayOptions(
    const std::function<QQmlEngine*()>& panelViews) {
  DictationOverlayWindowManager::Options dictationOptions;
  dictationOptions.makePanel = [&panelViews](DictationOverlayModel& model) {
    return panelInViews(panelViews, QStringLiteral("DictationOverlayWindow.qml"), &model, "the dictation strip");
  };
  return dictationOptions;
}

// The recorder's floating bar, its window made in the views' QML engine with what it shows.
std::unique_ptr<OverlayWindowManager> makeOverlay(AppDiagnosticsLogger& diagnostics,
                                                  const std::function<QQmlEngine*()>& panelViews,
                                                  const QPointer<OverlayRecorderModel>& overlayContent) {
  OverlayWindowManager::Options overlayOptions;
  overlayOptions.diagnostics = [&diagnostics](const std::string& name, const std::string& level,
                                              const std::map<std::string, std::string>& fields) {
    diagnostics.log("overlay", name, level, fields);
  };
  overlayOptions.makePanel = [&panelViews, &overlayContent]() -> std::shared_ptr<OverlayPanel> {
    QQmlEngine* views = panelViews ? panelViews() : nullptr;
    if (views == nullptr) return nullptr;
    return DesktopOverlayPanel::make(*views, overlayContent.data());
  };
  return std::make_unique<OverlayWindowManager>(std::move(overlayOptions));
}

// The coordinator's alerts (warnings, all of them) as the application's own alert windows, what
// its buttons copy on the desktop's clipboard, the settings window, and the end of a process whose
// work did not stop.
void addWindowsNotices(ApplicationEngine::Options& options, QPointer<ShellWindows>& windows) {
  auto alert = [](const std::string& title, const std::string& message,
                  std::vector<CoordinatorNotices::AlertButton> buttons, std::function<void()> closed) {
    std::vector<NonModalAlert::Button> shown;
    for (auto& button : buttons) shown.push_back({QString::fromStdString(button.title), std::move(button.action)});
    NonModalAlert::show(QString::fromStdString(title), QString::fromStdString(message), NonModalAlert::Style::warning,
                        std::move(shown), std::move(closed));
  };
  options.showAlert = [alert](const std::string& title, const std::string& message,
                              std::vector<CoordinatorNotices::AlertButton> buttons) {
    alert(title, message, std::move(buttons), {});
  };
  // The coordinator's requests with buttons (one at a time): closing one lets the next come.
  options.showRequestAlert = alert;
  options.openSettings = [&windows](const std::string& tab) {
    if (windows) windows->openSettings(tab.empty() ? std::nullopt : std::optional<std::string>(tab));
  };
  options.copyToClipboard = [](const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  };
  // A run that did not stop in time still uses the engine's services: the process ends at once,
  // before exit handlers could free anything under it. Its audio was kept; the next launch
  // processes it.
  options.servicesLeftRunning = [] {
    std::fprintf(stderr, "[App] Murmelvane stopped with processing still running\n");
    std::fflush(nullptr);
    std::_Exit(0);
  };
}

// The windows' side made before the engine, given the engine's objects; a termination request
// stops and saves a recording in progress before the application ends.
void attachToEngine(ApplicationEngine& engine, MeetingAlertWindowManager& meetingAlert,
                    MeetingDetector& meetingDetector, SignalBridge& signalBridge, QApplication& application) {
  meetingAlert.setAlerts(&engine.coordinator().meetingAlerts());
  meetingAlert.setPreferences(&engine.preferences());
  meetingDetector.attach(engine.preferences(), MeetingDetector::Calendar::of(engine.calendar()));
  QObject::connect(&signalBridge, &SignalBridge::terminationRequested, &application, [&engine](int signalNumber) {
    engine.shutdownGuard().terminationRequested(signalNumber, [] { QApplication::quit(); });
  });
  MenuBarSettings::registerDefaults(engine.preferences());
}

// The alarm panel's window, made in the views' QML engine, shows the alarm centre's panel model.
void showAlarmPanelInViews(RecordingAlarmCenter& alarmCenter, RecordingAlarmPanelModel& alarmPanelModel,
                           const std::function<QQmlEngine*()>& panelViews, DesktopChanges& desktopChanges) {
  alarmCenter.panel().setMakePanel([&panelViews, &alarmPanelModel]() {
    return panelInViews(panelViews, QStringLiteral("RecordingAlarmPanelWindow.qml"), &alarmPanelModel,
                        "the alarm panel");
  });
  alarmCenter.panel().watch(desktopChanges);
}

// Before the views' engine ends, the floating panels no longer wanted let go of their hidden
// windows; the next show makes them again.
void dropHiddenPanelsWithViews(ViewsEngine& viewsEngine, std::unique_ptr<OverlayWindowManager>& overlay,
                               MeetingAlertWindowManager& meetingAlert,
                               DictationOverlayWindowManager& dictationOverlay, ApplicationEngine& engine) {
  viewsEngine.keep([&overlay] {
    if (overlay->isRequestedVisible()) return false;
    overlay->dropPanel();
    return true;
  });
  viewsEngine.keep([&meetingAlert] {
    if (meetingAlert.keeper().wantsVisible()) return false;
    meetingAlert.dropPanel();
    return true;
  });
  viewsEngine.keep([&dictationOverlay] {
    if (dictationOverlay.wantsVisible()) return false;
    dictationOverlay.dropPanel();
    return true;
  });
  viewsEngine.keep([&engine] {
    if (engine.alarmCenter().panel().isVisible()) return false;
    engine.alarmCenter().panel().dropPanel();
    return true;
  });
}

// The first-run defaults, applied on a worker; then the launch event and, for a new installation,
// the welcome window while the windows are there.
platform::Tasks::Handle applyFirstRunDefaults(ApplicationEngine& engine, AppDiagnosticsLogger& diagnostics,
                                              ShellWindows& shellWindows) {
  QPointer<ShellWindows> welcome = &shellWindows;
  platform::Preferences& preferences = engine.preferences();
  SecureCredentialStore& credentials = engine.credentials();
  return FirstRun::applyProcessingDefaultsInBackground(
      engine.tasks(), preferences, credentials, engine.dataLocation().freshReader(),
      [&diagnostics, &preferences, welcome](bool newInstall) {
        if (!welcome) return;
        logLaunch(diagnostics, preferences);
        if (newInstall) welcome->showWelcomeFlowIfNeeded();
      });
}

// Update checks: 5 s after launch and daily, quietly; from the tray with an answer. The speaker
// model's download waits for the first one.
UpdateChecker::Options updateCheckOptions(ApplicationEngine& engine, AppDiagnosticsLogger& diagnostics) {
  UpdateChecker::Options updateOptions = UpdateChecker::applicationOptions(std::make_shared<UpdateLog>(), diagnostics);
  updateOptions.afterLaunchCheck = [&engine] { engine.voiceDiarization().autoDownloadIfNeeded(); };
  updateOptions.tasks = engine.tasks();
  return updateOptions;
}

// What the tray's menu shows: the engine's objects.
StatusMenuModel::Sources statusMenuSources(ApplicationEngine& engine) {
  StatusMenuModel::Sources menuSources;
  menuSources.coordinator = &engine.coordinator();
  menuSources.dictation = &engine.dictation();
  menuSources.categories = &engine.categories();
  menuSources.calendar = &engine.calendar();
  menuSources.alarmCenter = &engine.alarmCenter();
  menuSources.preferences = &engine.preferences();
  menuSources.preferencesModel = &engine.preferencesModel();
  menuSources.choices = &engine.recorderChoices();
  return menuSources;
}

// What the tray's menu does.
StatusMenuModel::Hooks statusMenuHooks(UpdateChecker& updates, ShellWindows& shellWindows,
                                       ApplicationEngine& engine, std::unique_ptr<OverlayWindowManager>& overlay) {
  StatusMenuModel::Hooks menuHooks;
  menuHooks.checkForUpdates = [&updates] { updates.checkForUpdates(); };
  menuHooks.manualUpdateCheckInProgress = [&updates] { return updates.isManualCheckRunning(); };
  menuHooks.openSettings = [&shellWindows](const std::optional<std::string>& tab) { shellWindows.openSettings(tab); };
  menuHooks.quit = [&engine] { requestQuit(engine.coordinator()); };
  menuHooks.showRecordingAlarm = [&engine] { engine.alarmCenter().showDetails(); };
  menuHooks.overlayVisible = [&overlay] { return overlay->isVisible(); };
  return menuHooks;
}

// The settings' update button, meeting-detection switch and screen-geometry diagnostic, which reach
// the windows' side through the engine. The diagnostic's strip is made with the views at its first
// use, and let go with them once it is not shown.
void offerDesktopActions(ApplicationEngine& engine, ViewsEngine& viewsEngine, UpdateChecker& updates,
                         MeetingDetector& meetingDetector,
                         std::unique_ptr<NotchDebugOverlayWindowManager>& notchDebug,
                         std::function<QQmlEngine&()> views) {
  engine.setDesktopActions({[&updates] { updates.checkForUpdates(); },
                            [&meetingDetector] { meetingDetector.startMonitoring(); },
                            [&meetingDetector] { meetingDetector.stopMonitoring(); },
                            [&notchDebug, views] {
                              if (!notchDebug)
                                notchDebug = std::make_unique<NotchDebugOverlayWindowManager>(
                                    views(), PanelTimers::system(), PanelScreenSource::system());
                              notchDebug->copyGeometryAndShow([](const std::string& report) {
                                QGuiApplication::clipboard()->setText(QString::fromStdString(report));
                              });
                            }});
  viewsEngine.keep([&notchDebug] {
    if (notchDebug && notchDebug->window() && notchDebug->window()->isVisible()) return false;
    notchDebug.reset();
    return true;
  });
}

// What a later copy hands over (its request to be shown, a URL), and the URLs this copy was
// started with.
void followOtherCopies(SingleInstance& instance, QApplication& application, ShellWindows& shellWindows,
                       ApplicationEngine& engine, int argc, char** argv) {
  QObject::connect(&instance, &SingleInstance::activateRequested, &shellWindows,
                   [&shellWindows] {
                     std::fprintf(stderr, "[App] Another copy asked for this one\n");
                     shellWindows.openSettings();
                   });
  QObject::connect(&instance, &SingleInstance::urlReceived, &application,
                   [&engine](const QString& url) { handleURL(url, engine.calendar()); });
  for (const auto& request : launchRequests(argc, argv)) {
    if (request != "activate") handleURL(QString::fromStdString(request), engine.calendar());
  }
}

// Calendar sync that needs attention is told once, not again for the same problem for a while.
void noticeCalendarProblems(QApplication& application, ApplicationEngine& engine,
                            CalendarProblemNotice& calendarNotice) {
  const auto noticeCalendarProblem = [&engine, &calendarNotice] {
    const auto body = calendarNotice.take(engine.calendar().syncProblemText(), platform::Clock::system().now());
    if (!body) return;
    DesktopNotifier::Notification notification;
    notification.tag = CalendarProblemNotice::tag;
    notification.title = CalendarProblemNotice::title;
    notification.body = *body;
    engine.notifier().post(std::move(notification));
  };
  QObject::connect(&engine.calendar(), &CalendarManager::meetingsChanged, &application, noticeCalendarProblem);
  QObject::connect(&engine.calendar(), &CalendarManager::authorizationChanged, &application, noticeCalendarProblem);
}

// The tray icon where a tray host runs, else the settings window; the quit is offered where the
// person reaches the application.
void showTrayOrWindow(StatusTray& tray, ShellWindows& shellWindows, ApplicationEngine& engine) {
  const bool trayShown = StatusTray::isHostAvailable();
  shellWindows.setQuit([&engine] { requestQuit(engine.coordinator()); }, !trayShown);
  if (trayShown) {
    tray.show();
  } else {
    // Nothing shows a tray icon here: the window is how a person reaches the application.
    std::fprintf(stderr, "[App] No tray host is running; the settings window opens instead\n");
    shellWindows.openSettings();
  }
  appLaunchLog().info(engine.hasGlobalShortcuts() ? "Global shortcuts are watched on the X display"
                                               : "No X display: global shortcuts will not work");
}

// The end of the diagnostics log at the quit: a moment for work still holding it, then the process
// ends without exit handlers, which would free what that work still uses.
class QuitInTime {
 public:
  static constexpr std::chrono::seconds patience{2};
  explicit QuitInTime(platform::Keeper<AppDiagnosticsLogger>& log) : log_(log) {}
  QuitInTime(const QuitInTime&) = delete;
  QuitInTime& operator=(const QuitInTime&) = delete;
  ~QuitInTime() {
    const std::size_t holders = log_.endWithin(patience);
    if (holders == 0) return;
    appLaunchLog().error("Work that did not stop at the quit still holds the diagnostics log (" +
                         std::to_string(holders) + " handle(s)); Murmelvane ends without waiting for it");
    std::fprintf(stderr, "[App] Murmelvane stopped with background work still running\n");
    std::fflush(nullptr);
    std::_Exit(0);
  }

 private:
  platform::Keeper<AppDiagnosticsLogger>& log_;
};

}  // namespace

// What is made here ends in the reverse order: each object after the ones it uses, the windows'
// side of the coordinator before the engine, the views after it, the tray last.
int runApplication(int argc, char** argv, const LaunchHooks& hooks) {
  if (const auto status = answerArguments(argc, argv)) return *status;
  if (!prepareProcess()) return 1;
  QApplication application(argc, argv);
  describeApplication();

  // The one running copy, and the logs that every later part writes to.
  openApplicationLog();
  SingleInstance instance(platform::Paths::applicationSupport() / "instance.lock");
  if (!becomeTheRunningCopy(instance, argc, argv)) return 0;
  prepareSettingsFolder();
  rotateApplicationLog();
  // The diagnostics log, opened first and closed last: everything made below writes to it.
  platform::Keeper<AppDiagnosticsLogger> diagnosticsLog(std::make_unique<AppDiagnosticsLogger>(
      platform::Paths::logsDirectory(), AppDiagnosticsLogger::defaultMaxFileBytes));
  AppDiagnosticsLogger& diagnostics = *diagnosticsLog;
  // Ends after everything made below and before the diagnostics log: work that did not stop at the
  // quit may still hold the log, and the quit does not wait it out (the log's Keeper would wait
  // its whole patience). The process ends as it does for work the engine left running.
  const QuitInTime quitInTime(diagnosticsLog);

  // Results that workers post (platform::Tasks, MainThread::post) arrive through the event loop.
  MainThreadPoster mainThreadPoster(&application);
  const MainThreadContract mainThreadContract(diagnostics);
  installScreenParametersObserver();

  SignalBridge signalBridge;
  // The windows come with the QML engine, after the engine; the engine's hooks reach them here.
  QPointer<ShellWindows> windows;
  // After the signal bridge, so a termination request during the build still ends the loop in
  // order (the bridge hands it over once the loop runs); it goes before the bridge, the poster and
  // the application object (declared after them).
  ApplicationEngine::Options options;
  options.diagnostics = diagnosticsLog.handle();
  // A quit ends within a few seconds whatever work overran: each stage checks its stop often.
  options.processingStopWait = std::chrono::seconds(5);
  // The recorder's floating bar, its window made in the views' QML engine, re-checked at the
  // desktop's changes. The engine is made when the first window, panel or alert shows (below).
  std::function<QQmlEngine*()> panelViews;
  QPointer<OverlayRecorderModel> overlayContent;
  std::unique_ptr<OverlayWindowManager> overlay = makeOverlay(diagnostics, panelViews, overlayContent);
  DesktopChanges desktopChanges;
  overlay->watch(desktopChanges);
  options.ports.overlay = overlay.get();
  // The meeting alert's bar and the detector that raises it; the calendar and the pending alert
  // are given to them once the engine exists.
  MeetingAlertWindowManager meetingAlert(meetingAlertOptions(panelViews));
  meetingAlert.watch(desktopChanges);
  options.ports.meetingAlerts = &meetingAlert;
  MeetingDetector meetingDetector({});
  options.ports.meetingDetection = &meetingDetector;
  addWindowsNotices(options, windows);
  ApplicationEngine engine(std::move(options));
  attachToEngine(engine, meetingAlert, meetingDetector, signalBridge, application);

  // The views' QML engine, after the engine whose objects they show (and gone before it). The
  // views draw every control themselves, on the Basic style, the same in the product and in tests.
  // It is made when the first window, panel or alert shows and ends when none is left on screen:
  // a tray that shows none holds no views.
  QQuickStyle::setStyle("Basic");
  UiContext uiContext(engine.uiObjects());
  ViewsEngine viewsEngine([&uiContext](QQmlEngine& qml) { uiContext.attach(qml); });
  const auto views = [&viewsEngine]() -> QQmlEngine& { return viewsEngine.get(); };
  NonModalAlert::useEngine([views] { return &views(); });
  panelViews = [views] { return &views(); };
  // What the bar shows: the recording's state and controls over the engine's objects.
  OverlayRecorderModel overlayModel(uiContext, overlay.get(), &desktopChanges);
  overlayContent = &overlayModel;
  ShellWindows shellWindows(views, uiContext);
  shellWindows.setSettingsWindowMade(hooks.settingsWindowMade);
  // The strip the Advanced page's screen-geometry diagnostic shows, made with the views at its first use.
  std::unique_ptr<NotchDebugOverlayWindowManager> notchDebug;
  RecordingAlarmPanelModel alarmPanelModel(engine.alarmCenter());
  showAlarmPanelInViews(engine.alarmCenter(), alarmPanelModel, panelViews, desktopChanges);
  // The dictation strip follows the dictation from the start.
  DictationOverlayModel dictationOverlayModel(&engine.dictation(), &engine.whisper());
  DictationOverlayWindowManager dictationOverlay(dictationOverlayModel, dictationOverlayOptions(panelViews));
  dictationOverlay.watch(desktopChanges);
  dictationOverlay.startObserving();
  windows = &shellWindows;
  dropHiddenPanelsWithViews(viewsEngine, overlay, meetingAlert, dictationOverlay, engine);

  // The first-run defaults read the keyring: off the GUI thread. The launch event, which reports
  // the mode they may set, and the welcome window of a new installation follow them.
  std::shared_ptr<TelemetryService> telemetry =
      TelemetryService::createForConfiguredEndpoint(engine.preferences(), engine.tasks());
  telemetry->install(diagnostics);
  platform::Tasks::Handle firstRun = applyFirstRunDefaults(engine, diagnostics, shellWindows);

  // The launch work starts once its alerts can be shown.
  engine.start();
  // Once the launch work has settled (the first update check at 5 s, and the launch sweep with its
  // walk of the library, which a large library or a slow key check can make later), a tray that
  // shows nothing gives back what the launch touched and no longer uses.
  QTimer::singleShot(std::chrono::seconds(15), &viewsEngine, [&engine, &viewsEngine] {
    engine.coordinator().whenLaunchWorkSettled(&viewsEngine,
                                               [&viewsEngine] { viewsEngine.releaseMemoryIfIdle(); });
  });
  // A Drive retry reads the recent records of the connected folders; the first comes 45 s in, after
  // that release, and what it took would otherwise stay with the worker's arena until a window next
  // closes.
  QObject::connect(&engine.coordinator(), &AppCoordinator::pendingDriveUploadsRead, &viewsEngine,
                   [&viewsEngine] { viewsEngine.releaseMemoryIfIdle(); });

  // The tray: its menu, the update checks it offers, and its icon.
  const StatusMenuModel::Sources menuSources = statusMenuSources(engine);
  UpdateChecker updates(updateCheckOptions(engine, diagnostics));
  offerDesktopActions(engine, viewsEngine, updates, meetingDetector, notchDebug, views);
  StatusMenuModel::Hooks menuHooks = statusMenuHooks(updates, shellWindows, engine, overlay);
  StatusMenuModel menuModel(menuSources, std::move(menuHooks));
  QObject::connect(overlay.get(), &OverlayWindowManager::visibilityChanged, &menuModel,
                   &StatusMenuModel::rebuild);
  // The window manager may stack the floating panels anew when one of our windows comes or goes.
  QObject::connect(&shellWindows, &ShellWindows::regularChanged, &application, [](bool regular) {
    FloatingPanelSupport::reassertFloatingPanels(regular ? "activation-regular" : "activation-accessory",
                                                 PanelTimers::system());
  });
  StatusItemModel itemModel({&engine.coordinator(), &engine.dictation(), &engine.calendar(), &engine.alarmCenter()});
  StatusTray tray(menuModel, itemModel);
  QObject::connect(&updates, &UpdateChecker::manualCheckRunningChanged, &menuModel, &StatusMenuModel::rebuild);
  updates.start();
  UpdateRelaunchMarker::reopenSettingsAfterUpdateRelaunchIfNeeded(
      engine.preferences(), platform::Clock::system(), PanelTimers::system(), [windows] {
        if (windows) windows->openSettings();
      });

  // What later copies hand over, the calendar's problems, and the way a person reaches the application.
  followOtherCopies(instance, application, shellWindows, engine, argc, argv);
  CalendarProblemNotice calendarNotice;
  noticeCalendarProblems(application, engine, calendarNotice);
  showTrayOrWindow(tray, shellWindows, engine);

  std::fprintf(stderr, "[App] Murmelvane %s started\n", build::version);
  const int status = QApplication::exec();
  // No later copy hands anything to one that is ending.
  instance.stopListening();
  firstRun.wait();
  // The alerts and the bar's window go with the QML engine they were made in; nothing makes it
  // again now.
  NonModalAlert::useEngine(nullptr);
  panelViews = nullptr;
  overlay->dropPanel();
  meetingAlert.dropPanel();
  dictationOverlay.dropPanel();
  engine.alarmCenter().panel().dropPanel();
  tray.hide();
  engine.setDesktopActions({});
  std::fprintf(stderr, "[App] Murmelvane stopped\n");
  return status;
}

}  // namespace murmelvane::app
