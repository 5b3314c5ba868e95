// The recorder bar's window manager with its real window, in a process of its own, for its tests
// on a private X server. Lines in:
//   show / hide        as the coordinator asks
//   state              says "state visible=0|1 anchored=0|1 frame=x,y wxh"
//   dark / light       switches the scheme, says "scheme dark|light" once the bar has drawn it
//   notch SECONDS      shows the notch debug strip for that long
//   notch-state        says "notch visible=0|1"
//   occlusions         says "occlusions N": how often the bar was found covered and re-ordered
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
#include <string>
#include <utility>

#include "app/kit/DesktopChanges.h"
#include "app/kit/PanelTimers.h"
#include "app/kit/TopOverlayScreenGeometry.h"
#include "app/panels/DesktopOverlayPanel.h"
#include "app/panels/NotchDebugOverlay.h"
#include "app/panels/OverlayWindowManager.h"
#include "platform/Log.h"
#include "platform/ThreadChecks.h"
#include "support/ui/UiArtifacts.h"

namespace {

void say(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace murmelvane::app;
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  murmelvane::platform::Log::setStderrEnabled(true);
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/qt/qml"));

  std::unique_ptr<OverlayWindowManager> overlay;
  OverlayWindowManager::Options options;
  options.makePanel = [&]() -> std::shared_ptr<OverlayPanel> { return DesktopOverlayPanel::make(qml); };
  int occlusions = 0;
  options.diagnostics = [&occlusions](const std::string& event, const std::string&,
                                      const std::map<std::string, std::string>&) {
    if (event == "overlay_occluded") ++occlusions;
  };
  overlay = std::make_unique<OverlayWindowManager>(std::move(options));
  DesktopChanges changes;
  overlay->watch(changes);
  NotchDebugOverlayWindowManager notch(qml, PanelTimers::system(), PanelScreenSource::system());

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
      if (line == "show") {
        overlay->show();
      } else if (line == "hide") {
        overlay->hide();
      } else if (line == "state") {
        const auto panel = overlay->panel();
        say(std::string("state visible=") + (overlay->isVisible() ? "1" : "0") +
            " anchored=" + (overlay->isTopAnchored() ? "1" : "0") +
            " frame=" + (panel ? FloatingPanelSupport::frameDescription(panel->frame()) : "none"));
      } else if (line == "dark" || line == "light") {
        const bool dark = line == "dark";
        murmelvane::testing::ui::setColorScheme(dark);
        auto* panel = dynamic_cast<DesktopOverlayPanel*>(overlay->panel().get());
        QQuickWindow* window = panel ? panel->window() : nullptr;
        if (window == nullptr) {
          say("scheme " + line);
          continue;
        }
        // Said once the bar has drawn a frame with the new scheme, or after a while when nothing
        // in it changes with the scheme (then no frame is drawn).
        auto said = std::make_shared<bool>(false);
        auto answer = [said, line] {
          if (std::exchange(*said, true)) return;
          say("scheme " + line);
        };
        QObject::connect(window, &QQuickWindow::frameSwapped, window, answer, Qt::SingleShotConnection);
        QTimer::singleShot(500, window, answer);
        window->requestUpdate();
      } else if (line.rfind("notch ", 0) == 0) {
        notch.show(std::stod(line.substr(6)));
      } else if (line == "notch-state") {
        say(std::string("notch visible=") + (notch.window() && notch.window()->isVisible() ? "1" : "0"));
      } else if (line == "occlusions") {
        say("occlusions " + std::to_string(occlusions));
      } else if (line == "quit") {
        QGuiApplication::quit();
      }
    }
  });

  say("ready");
  // From here on the GUI thread must not block, as in the application.
  murmelvane::platform::ThreadChecks::forbidBlockingOnMainThread();
  const int status = QGuiApplication::exec();
  overlay.reset();
  return status;
}
