// The application's alert in a real process, for its tests on a private X server. Lines in:
//   show TITLE|MESSAGE|BUTTON,BUTTON,...   shows an alert, then says "returned N" (N alerts open)
//   count                                  says "open N"
//   clipboard                              says "clipboard TEXT" (the clipboard's text)
//   clear                                  empties the clipboard, says "cleared"
//   dark / light                           switches the scheme, says "scheme dark|light" once drawn
//   quit
// Lines out: "ready" once it listens; "pressed TITLE: BUTTON open=N" when a button's action runs
// (N counted as the action starts).
#include <QClipboard>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/NonModalAlert.h"
#include "platform/ThreadChecks.h"
#include "support/ui/UiArtifacts.h"

namespace {

void say(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

// Whether an image in the item is still being drawn.
bool loading(QQuickItem* item) {
  if (item == nullptr) return false;
  if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2) return true;
  for (QQuickItem* child : item->childItems())
    if (loading(child)) return true;
  return false;
}

std::string open() { return std::to_string(murmelvane::app::NonModalAlert::openCount()); }

void show(const QString& request) {
  using murmelvane::app::NonModalAlert;
  const QStringList parts = request.split('|');
  const QString title = parts.value(0);
  const QString message = QString(parts.value(1)).replace("\\n", "\n");
  std::vector<NonModalAlert::Button> buttons;
  for (const QString& button : parts.value(2).split(',', Qt::SkipEmptyParts))
    buttons.push_back({button, [title, button] {
                         say("pressed " + title.toStdString() + ": " + button.toStdString() + " open=" + open());
                       }});
  NonModalAlert::show(title, message, NonModalAlert::Style::warning, std::move(buttons));
  say("returned " + open());
}

}  // namespace

int main(int argc, char** argv) {
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
  murmelvane::app::NonModalAlert::useEngine(&qml);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string buffered;
  // Frames each alert has drawn.
  std::map<QQuickWindow*, int> frames;
  QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
    char chunk[4096];
    const auto count = read(STDIN_FILENO, chunk, sizeof chunk);
    if (count <= 0) return QGuiApplication::quit();
    buffered.append(chunk, static_cast<std::size_t>(count));
    for (auto end = buffered.find('\n'); end != std::string::npos; end = buffered.find('\n')) {
      const QString line = QString::fromStdString(buffered.substr(0, end));
      buffered.erase(0, end + 1);
      if (line.startsWith("show ")) {
        show(line.mid(5));
        const auto windows = murmelvane::app::NonModalAlert::openWindows();
        if (!windows.empty()) {
          QQuickWindow* shown = windows.back();
          QObject::connect(shown, &QQuickWindow::frameSwapped, shown, [shown, &frames] { ++frames[shown]; });
          QObject::connect(shown, &QObject::destroyed, &application, [shown, &frames] { frames.erase(shown); });
        }
      } else if (line == "count") {
        say("open " + open());
      } else if (line == "clipboard") {
        say("clipboard " + QGuiApplication::clipboard()->text().toStdString());
      } else if (line == "clear") {
        QGuiApplication::clipboard()->clear();
        say("cleared");
      } else if (line == "dark" || line == "light") {
        // Said once every open alert on screen shows the scheme: it has drawn a frame since the
        // scheme changed and since its last image (a symbol, drawn off the GUI thread) arrived. An
        // alert covered by another draws nothing; an update that is lost is asked for again.
        const bool dark = line == "dark";
        const std::string answer = "scheme " + line.toStdString();
        const bool changes = QGuiApplication::palette() != murmelvane::testing::ui::schemePalette(dark);
        struct Wait {
          QPointer<QQuickWindow> window;
          int frames;
          bool needsFrame;
        };
        std::vector<Wait> waits;
        for (QQuickWindow* window : murmelvane::app::NonModalAlert::openWindows())
          waits.push_back({window, frames[window], changes});
        if (changes) murmelvane::testing::ui::setColorScheme(dark);
        auto* poll = new QTimer(&application);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, waits, answer, &frames]() mutable {
          bool shown = true;
          for (Wait& wait : waits) {
            if (wait.window.isNull() || !wait.window->isExposed()) continue;
            if (loading(wait.window->contentItem())) {
              wait.frames = frames[wait.window.data()];
              wait.needsFrame = true;
              shown = false;
            } else if (wait.needsFrame && frames[wait.window.data()] <= wait.frames) {
              wait.window->requestUpdate();
              shown = false;
            }
          }
          if (!shown) return;
          say(answer);
          poll->deleteLater();
        });
        poll->start(30);
      } else if (line == "quit") {
        QGuiApplication::quit();
      }
    }
  });

  say("ready");
  // From here on the GUI thread must not block, as in the application.
  murmelvane::platform::ThreadChecks::forbidBlockingOnMainThread();
  const int status = QGuiApplication::exec();
  murmelvane::app::NonModalAlert::useEngine(nullptr);
  return status;
}
