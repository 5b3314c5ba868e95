// The AI tab (the AI page, the glossary editor and the agents' setup sheets) in a real window over
// the real engine in a home of its own, for its tests on a private X server, until the settings
// window holds it. Lines in: "dark" / "light" (answered "scheme dark|light" once drawn), "prompt
// AGENT" (answered "prompt " and the agent's setup prompt as a JSON string), "gemini-key" (answered
// "gemini-key " and the Gemini key the page's model holds as typed, as a JSON string), "quit". Lines out:
// "ready" once the window has drawn; "sheet AGENT shown|closed" when a setup sheet's flag changes
// (AGENT: codex, claude, antigravity).
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickStyle>
#include <QQuickView>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/root/ApplicationEngine.h"
#include "app/root/MainThreadPoster.h"
#include "app/settings/AIModelSettingsModel.h"
#include "app/settings/AISetupPromptSheetModel.h"
#include "app/settings/GlossaryEditorModel.h"
#include "app/state/UiContext.h"
#include "platform/ThreadChecks.h"
#include "support/TestEnvironment.h"
#include "support/ui/UiArtifacts.h"

void qml_register_types_MurmelvaneTestViews();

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
  [[maybe_unused]] volatile auto views = &qml_register_types_MurmelvaneTestViews;
  MainThreadPoster poster(&application);

  murmelvane::testing::TemporaryHome home;
  ApplicationEngine::Options options;
  options.useDisplayKeys = false;
  options.refreshCalendar = false;
  ApplicationEngine engine(std::move(options));
  UiContext context(engine.uiObjects());

  AIModelSettingsModel page(&context);
  GlossaryEditorModel glossary(&context);
  AISettingsController& controller = *page.controller();
  AISetupPromptSheetModel codexSheet(controller, AISetupAgent::Codex);
  AISetupPromptSheetModel claudeSheet(controller, AISetupAgent::Claude);
  AISetupPromptSheetModel antigravitySheet(controller, AISetupAgent::Antigravity);
  for (auto [sheet, name] : {std::pair{&codexSheet, "codex"}, std::pair{&claudeSheet, "claude"},
                             std::pair{&antigravitySheet, "antigravity"}}) {
    QObject::connect(sheet, &AISetupPromptSheetModel::shownChanged, sheet, [sheet = sheet, name = name] {
      say(std::string("sheet ") + name + (sheet->shown() ? " shown" : " closed"));
    });
  }

  QQuickView view;
  context.attach(*view.engine());
  view.setTitle("AI");
  view.setInitialProperties({{"page", QVariant::fromValue(static_cast<QObject*>(&page))},
                             {"glossary", QVariant::fromValue(static_cast<QObject*>(&glossary))},
                             {"codexSheet", QVariant::fromValue(static_cast<QObject*>(&codexSheet))},
                             {"claudeSheet", QVariant::fromValue(static_cast<QObject*>(&claudeSheet))},
                             {"antigravitySheet", QVariant::fromValue(static_cast<QObject*>(&antigravitySheet))}});
  view.setSource(QUrl("qrc:/qt/qml/MurmelvaneTestViews/AISettingsHost.qml"));
  if (view.status() != QQuickView::Ready) return 1;
  view.setResizeMode(QQuickView::SizeViewToRootObject);
  view.setPosition(40, 40);
  // What a window does when it shows the page.
  page.load();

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
      } else if (line.rfind("prompt ", 0) == 0) {
        const std::string agent = line.substr(7);
        const AISetupPromptSheetModel& sheet =
            agent == "claude" ? claudeSheet : agent == "antigravity" ? antigravitySheet : codexSheet;
        const QByteArray json = QJsonDocument(QJsonArray{sheet.prompt()}).toJson(QJsonDocument::Compact);
        // The array's brackets off: one JSON string.
        say("prompt " + json.mid(1, json.size() - 2).toStdString());
      } else if (line == "gemini-key") {
        const QByteArray json = QJsonDocument(QJsonArray{page.apiKeyInput()}).toJson(QJsonDocument::Compact);
        say("gemini-key " + json.mid(1, json.size() - 2).toStdString());
      } else if (line == "quit") {
        QGuiApplication::quit();
      }
    }
  });

  view.show();
  // As a window manager gives a new window the keyboard.
  view.requestActivate();
  // From here on the GUI thread must not block, as in the application.
  murmelvane::platform::ThreadChecks::forbidBlockingOnMainThread();
  return QGuiApplication::exec();
}
