// Application start-up: the Qt application object, the engine, the views' QML engine, the status
// item and orderly shutdown.
#include "app/shell/Application.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSystemTrayIcon>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/coordinator/RecordingShutdownGuard.h"
#include "app/diagnostics/ResponsivenessProbes.h"
#include "app/panels/NonModalAlert.h"
#include "app/shell/ApplicationEngine.h"
#include "app/shell/DisplayCheck.h"
#include "app/shell/MainThreadPoster.h"
#include "app/shell/SignalBridge.h"
#include "app/shell/UiContext.h"
#include "murmelvane/Version.h"
#include "platform/Paths.h"

namespace murmelvane::app {

int runApplication(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (const auto missing = missingDisplay()) {
    std::fprintf(stderr, "%s\n", missing->c_str());
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("Murmelvane");
  QApplication::setApplicationVersion(build::version);
  QApplication::setQuitOnLastWindowClosed(false);
  // Results that workers post (platform::Tasks, MainThread::post) arrive through the event loop.
  MainThreadPoster mainThreadPoster(&application);
  installScreenParametersObserver();

  SignalBridge signalBridge;
  // After the signal bridge, so a termination request during the build still ends the loop in
  // order (the bridge hands it over once the loop runs); it goes before the bridge, the poster and
  // the application object (declared after them).
  ApplicationEngine::Options options;
  // The coordinator's alerts (warnings, all of them) as the application's own alert windows, and
  // what its buttons copy on the desktop's clipboard.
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
  ApplicationEngine engine(std::move(options));
  // A recording in progress is stopped and saved before the application ends.
  QObject::connect(&signalBridge, &SignalBridge::terminationRequested, &application, [&engine](int signalNumber) {
    engine.shutdownGuard().terminationRequested(signalNumber, [] { QApplication::quit(); });
  });

  // The views' QML engine, after the engine whose objects they show (and gone before it). The
  // views draw every control themselves, on the Basic style, the same in the product and in tests.
  QQuickStyle::setStyle("Basic");
  UiContext uiContext(engine);
  QQmlApplicationEngine qml;
  uiContext.attach(qml);
  NonModalAlert::useEngine(&qml);
  // The launch work starts once its alerts can be shown.
  engine.start();

  const auto iconPath = platform::Paths::resourcesDir() / "icons" / "waveform.svg";
  QSystemTrayIcon tray(QIcon(QString::fromStdString(iconPath.string())));
  tray.setToolTip("Murmelvane");
  QMenu menu;
  QAction* quit = menu.addAction("Quit Murmelvane");
  QObject::connect(quit, &QAction::triggered, &application, [] { QApplication::quit(); });
  tray.setContextMenu(&menu);
  tray.show();

  std::fprintf(stderr, "[App] Murmelvane %s started\n", build::version);
  const int status = QApplication::exec();
  // The alerts go with the QML engine they were made in.
  NonModalAlert::useEngine(nullptr);
  tray.hide();
  std::fprintf(stderr, "[App] Murmelvane stopped\n");
  return status;
}

}  // namespace murmelvane::app
