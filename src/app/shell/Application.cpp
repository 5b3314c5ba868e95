// Application start-up: the Qt application object, the engine, the views' QML engine, the status
// item and orderly shutdown.
#include "app/shell/Application.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSystemTrayIcon>

#include <csignal>
#include <cstdio>

#include "app/coordinator/RecordingShutdownGuard.h"
#include "app/diagnostics/ResponsivenessProbes.h"
#include "app/shell/ApplicationEngine.h"
#include "app/shell/DisplayCheck.h"
#include "app/shell/MainThreadPoster.h"
#include "app/shell/SignalBridge.h"
#include "app/shell/UiContext.h"
#include "murmelvane/Version.h"
#include "platform/Paths.h"
#include "platform/ThreadChecks.h"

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
  // From here on the GUI thread must not wait on disk, network, child processes or the sound server;
  // builds with the thread checks refuse a blocking call there.
  platform::ThreadChecks::forbidBlockingOnMainThread();
  installScreenParametersObserver();

  SignalBridge signalBridge;
  // A recording in progress is stopped and saved before the application ends.
  QObject::connect(&signalBridge, &SignalBridge::terminationRequested, &application, [](int signalNumber) {
    RecordingShutdownGuard::shared().terminationRequested(signalNumber, [] { QApplication::quit(); });
  });

  // After the signal bridge, so a termination request during the build still ends the loop in
  // order; it goes before the bridge, the poster and the application object (declared after them).
  ApplicationEngine engine;
  engine.start();

  // The views' QML engine, after the engine whose objects they show (and gone before it). The
  // views draw every control themselves, on the Basic style, the same in the product and in tests.
  QQuickStyle::setStyle("Basic");
  UiContext uiContext(engine);
  QQmlApplicationEngine qml;
  uiContext.attach(qml);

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
  tray.hide();
  std::fprintf(stderr, "[App] Murmelvane stopped\n");
  return status;
}

}  // namespace murmelvane::app
