// The UI harness's sample view in a real window, for the harness's self-test on a private X
// server. It prints "ready" once the window has drawn, "count N" whenever a press reaches the
// model, and answers the lines "dark" and "light" (the desktop's scheme changes) with "scheme
// dark" or "scheme light" once the window has drawn in it. "--panel" shows it as a floating panel
// (a tool window, frameless, above the others, never taking the focus).
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickView>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/ThreadChecks.h"
#include "support/ui/HarnessSampleModel.h"
#include "support/ui/UiArtifacts.h"

void qml_register_types_MurmelvaneTestViews();

namespace {

void say(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  [[maybe_unused]] volatile auto views = &qml_register_types_MurmelvaneTestViews;
  const bool panel = argc > 1 && std::string(argv[1]) == "--panel";

  murmelvane::testing::HarnessSampleModel model;
  QObject::connect(&model, &murmelvane::testing::HarnessSampleModel::countChanged, &model,
                   [&model] { say("count " + std::to_string(model.count())); });

  QQuickView view;
  view.setTitle("Harness sample");
  view.setInitialProperties({{"model", QVariant::fromValue(static_cast<QObject*>(&model))}});
  view.setSource(QUrl("qrc:/qt/qml/MurmelvaneTestViews/HarnessSample.qml"));
  if (view.status() != QQuickView::Ready) return 1;
  view.setResizeMode(QQuickView::SizeViewToRootObject);
  if (panel) {
    view.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  }
  view.setPosition(40, 40);

  // What to say after the next frame reaches the screen.
  std::string pending = "ready";
  QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&pending] {
    if (pending.empty()) return;
    say(pending);
    pending.clear();
  }, Qt::QueuedConnection);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string buffered;
  QObject::connect(&input, &QSocketNotifier::activated, &view, [&] {
    char chunk[256];
    const auto count = read(STDIN_FILENO, chunk, sizeof chunk);
    if (count <= 0) return QGuiApplication::quit();
    buffered.append(chunk, static_cast<std::size_t>(count));
    for (auto end = buffered.find('\n'); end != std::string::npos; end = buffered.find('\n')) {
      const std::string line = buffered.substr(0, end);
      buffered.erase(0, end + 1);
      if (line == "dark" || line == "light") {
        murmelvane::testing::ui::setColorScheme(line == "dark");
        pending = "scheme " + line;
        view.update();
      } else if (line == "quit") {
        QGuiApplication::quit();
      }
    }
  });

  view.show();
  // From here on the GUI thread must not block, as in the application.
  murmelvane::platform::ThreadChecks::forbidBlockingOnMainThread();
  return QGuiApplication::exec();
}
