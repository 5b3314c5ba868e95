// The alarm panel, the meeting alert and the dictation strip with their real windows and managers,
// in a process of its own, for their tests on a private X server. The alarms come through the real
// alarm engine and centre, the meeting alert from the real detector over a calendar this program
// keeps, through the real meeting alerts; the dictation's states are given one by one. Lines in:
//   alarm CODE critical|warning DETAIL   the engine receives that alarm
//   alarm-state                          says "alarm visible=0|1 alarms=N frame=x,y wxh"
//   timeout SECONDS                      the meeting alert's timeout
//   meeting SECONDS TITLE                a meeting with a link starts in SECONDS; the detector looks
//   meeting-state                        says "meeting visible=0|1 frame=x,y wxh answers=a,b"
//   dictation STATE                      recording, loadingModel, transcribing, pasting, idle, error
//   dictation-state                      says "dictation visible=0|1 frame=x,y wxh"
//   dark / light PANEL                   switches the scheme, says "scheme dark|light" once PANEL
//                                        (alarm, meeting, dictation) has drawn it
//   quit
// Lines out: "ready" once it listens.
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "app/alarms/RecordingAlarm.h"
#include "app/alarms/RecordingAlarmCenter.h"
#include "app/alarms/RecordingAlarmHook.h"
#include "app/alarms/RecordingAlarmPanelModel.h"
#include "app/coordinator/MeetingAlerts.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/dictation/DictationOverlayModel.h"
#include "app/dictation/DictationOverlayWindowManager.h"
#include "app/kit/DesktopChanges.h"
#include "app/panels/DesktopOverlayPanel.h"
#include "app/panels/MeetingAlertWindowManager.h"
#include "app/panels/MeetingDetector.h"
#include "app/root/MainThreadPoster.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"
#include "support/ui/UiArtifacts.h"

namespace {

using namespace murmelvane;
using namespace murmelvane::app;

void say(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

// Notifications go nowhere here; the panel is what is looked at.
class QuietNotifications : public RecordingAlarmNotifications {
 public:
  void post(const RecordingAlarmNotification&, Completion completion) override {
    if (completion) completion(true, "");
  }
  void withdraw(const std::string&) override {}
  void checkSettings(std::function<void(std::optional<std::string>)> completion) override { completion(std::nullopt); }
};

std::string frameOf(const std::shared_ptr<OverlayPanel>& panel) {
  return panel ? FloatingPanelSupport::frameDescription(panel->frame()) : "none";
}

QQuickWindow* windowOf(const std::shared_ptr<OverlayPanel>& panel) {
  auto* desktop = dynamic_cast<DesktopOverlayPanel*>(panel.get());
  return desktop ? desktop->window() : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  MainThreadPoster poster(&application);
  platform::Log::setStderrEnabled(true);
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
  DesktopChanges changes;

  platform::TempDir folder;
  platform::Preferences preferences("murmelvane.floating-panels-window", folder.path() / "preferences");
  QuietNotifications notifications;
  RecordingAlarmHook hook(preferences);
  AppDiagnosticsLogger diagnostics(folder.path() / "logs", AppDiagnosticsLogger::defaultMaxFileBytes);
  RecordingAlarm alarms({platform::Clock::system(), notifications, hook, diagnostics});
  RecordingAlarmCenter center(alarms);
  RecordingAlarmPanelModel alarmModel(center);
  center.panel().setMakePanel([&]() -> std::shared_ptr<OverlayPanel> {
    return DesktopOverlayPanel::make(qml, QStringLiteral("RecordingAlarmPanelWindow.qml"), &alarmModel,
                                     "the alarm panel");
  });
  center.panel().watch(changes);

  // The meeting alert: the detector looks at a calendar of this program's meetings.
  MeetingAlertWindowManager::Options alertOptions;
  alertOptions.makePanel = [&](MeetingAlertModel& model) -> std::shared_ptr<OverlayPanel> {
    return DesktopOverlayPanel::make(qml, QStringLiteral("MeetingAlertWindow.qml"), &model, "the meeting alert");
  };
  alertOptions.preferences = &preferences;
  MeetingAlertWindowManager meetingAlert(std::move(alertOptions));
  meetingAlert.watch(changes);
  std::vector<CalendarEvent> meetings;
  MeetingDetector::Dependencies detection;
  detection.preferences = &preferences;
  detection.calendar.upcomingMeetings = [&] { return meetings; };
  detection.calendar.isLoadingMeetings = [] { return false; };
  detection.calendar.lastMeetingsRefreshAt = [] { return std::optional<platform::TimePoint>(); };
  detection.calendar.refreshUpcomingMeetings = [] {};
  detection.probe = [](std::function<void(MeetingDetector::Probe)> answer) { answer({false, false}); };
  MeetingDetector detector(std::move(detection));
  std::vector<std::string> answers;
  MeetingAlerts::Environment alertEnvironment;
  alertEnvironment.preferences = &preferences;
  alertEnvironment.panel = &meetingAlert;
  alertEnvironment.detector = &detector;
  alertEnvironment.isRecordingIdle = [] { return true; };
  alertEnvironment.requestStartRecording = [&](const std::optional<CalendarEvent>&) { answers.push_back("record"); };
  alertEnvironment.openMeetingLink = [&](const std::string&, const std::string&, std::function<void(bool)> done) {
    answers.push_back("join");
    done(true);
  };
  MeetingAlerts meetingAlerts(std::move(alertEnvironment));
  meetingAlert.setAlerts(&meetingAlerts);
  meetingAlerts.start();

  // The dictation strip.
  DictationOverlayModel dictationModel(nullptr, nullptr);
  DictationOverlayWindowManager::Options dictationOptions;
  dictationOptions.makePanel = [&](DictationOverlayModel& model) -> std::shared_ptr<OverlayPanel> {
    return DesktopOverlayPanel::make(qml, QStringLiteral("DictationOverlayWindow.qml"), &model, "the dictation strip");
  };
  DictationOverlayWindowManager dictation(dictationModel, std::move(dictationOptions));
  dictation.watch(changes);
  dictation.startObserving();

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string buffered;
  QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
    char chunk[4096];
    const auto count = read(STDIN_FILENO, chunk, sizeof chunk);
    if (count <= 0) return QGuiApplication::quit();
    buffered.append(chunk, static_cast<std::size_t>(count));
    for (auto end = buffered.find('\n'); end != std::string::npos; end = buffered.find('\n')) {
      const std::string line = buffered.substr(0, end);
      buffered.erase(0, end + 1);
      std::istringstream words(line);
      std::string command;
      words >> command;
      if (command == "alarm") {
        std::string code, severity, detail;
        words >> code >> severity;
        std::getline(words >> std::ws, detail);
        const auto named = recordingAlarmCodeFromName(code);
        if (!named) continue;
        alarms.report(RecordingAlarmEvent::raised(*named,
                                                  severity == "critical" ? RecordingAlarmSeverity::critical
                                                                         : RecordingAlarmSeverity::warning,
                                                  detail, platform::Clock::system().now()),
                      RecordingAlarmOrigin::app);
      } else if (command == "alarm-state") {
        say(std::string("alarm visible=") + (center.panel().isVisible() ? "1" : "0") +
            " alarms=" + std::to_string(center.snapshot().alarms.size()) + " frame=" + frameOf(center.panel().panel()));
      } else if (command == "timeout") {
        double seconds = 0;
        words >> seconds;
        preferences.set(MeetingAlertWindowManager::timeoutKey, seconds);
      } else if (command == "meeting") {
        int seconds = 0;
        std::string title;
        words >> seconds;
        std::getline(words >> std::ws, title);
        CalendarEvent event;
        event.id = "meeting-" + std::to_string(meetings.size() + 1);
        event.title = title;
        event.startDate = platform::Clock::system().now() + std::chrono::seconds(seconds);
        event.endDate = event.startDate + std::chrono::hours(1);
        event.meetingLink = "https://meet.example/" + event.id;
        meetings.push_back(event);
        detector.checkNow();
      } else if (command == "meeting-state") {
        std::string joined;
        for (const auto& answer : answers) joined += (joined.empty() ? "" : ",") + answer;
        say(std::string("meeting visible=") + (meetingAlert.isVisible() ? "1" : "0") +
            " frame=" + frameOf(meetingAlert.keeper().panel()) + " answers=" + joined);
      } else if (command == "dictation") {
        std::string state;
        words >> state;
        DictationOverlayModel::Inputs inputs;
        if (state == "recording") inputs.state = DictationState::recording(platform::Clock::system().now());
        if (state == "loadingModel") inputs.state = DictationState::loadingModel();
        if (state == "transcribing") inputs.state = DictationState::transcribing();
        if (state == "pasting") inputs.state = DictationState::pasting();
        if (state == "error") inputs.state = DictationState::error("The microphone could not be opened.");
        inputs.modelName = "Large V3 Turbo";
        inputs.isModelLoading = state == "loadingModel";
        dictationModel.setInputs(inputs);
      } else if (command == "dictation-state") {
        say(std::string("dictation visible=") + (dictation.isVisible() ? "1" : "0") +
            " frame=" + frameOf(dictation.keeper().panel()));
      } else if (command == "dark" || command == "light") {
        std::string which;
        words >> which;
        murmelvane::testing::ui::setColorScheme(command == "dark");
        std::shared_ptr<OverlayPanel> panel = which == "alarm"     ? center.panel().panel()
                                              : which == "meeting" ? meetingAlert.keeper().panel()
                                                                   : dictation.keeper().panel();
        QQuickWindow* window = windowOf(panel);
        if (window == nullptr) {
          say("scheme " + command);
          continue;
        }
        auto said = std::make_shared<bool>(false);
        auto answer = [said, command] {
          if (std::exchange(*said, true)) return;
          say("scheme " + command);
        };
        QObject::connect(window, &QQuickWindow::frameSwapped, window, answer, Qt::SingleShotConnection);
        QTimer::singleShot(500, window, answer);
        window->requestUpdate();
      } else if (command == "quit") {
        QGuiApplication::quit();
      }
    }
  });

  say("ready");
  // From here on the GUI thread must not block, as in the application.
  murmelvane::platform::ThreadChecks::forbidBlockingOnMainThread();
  const int status = QGuiApplication::exec();
  center.panel().dropPanel();
  meetingAlert.dropPanel();
  dictation.dropPanel();
  return status;
}
