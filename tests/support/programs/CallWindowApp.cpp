// A small accessible call-like window for the call-speaker tests: participant tiles and a speaking
// marker that changes on command. Commands on stdin, one a line: "speak NAME", "quiet",
// "title TEXT", "quit". It answers "ready" once shown and "ok" after each command.
#include <unistd.h>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Zoom Meeting"));
  auto* tilesArea = new QWidget(&window);
  window.setCentralWidget(tilesArea);
  auto* layout = new QVBoxLayout(tilesArea);
  // Tiles as a call application labels them: name, role and audio state.
  const QStringList tiles =
      app.arguments().size() > 1
          ? app.arguments().mid(1)
          : QStringList{QStringLiteral("Ana Núñez, Host, unmuted"), QStringLiteral("Bruno Costa, muted"),
                        QStringLiteral("Carla Reis (Guest)")};
  for (const QString& tile : tiles) layout->addWidget(new QLabel(tile, tilesArea));
  auto* speaking = new QLabel(tilesArea);
  layout->addWidget(speaking);
  window.resize(320, 240);
  window.show();

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    std::string line;
    if (!std::getline(std::cin, line) || line == "quit") {
      input.setEnabled(false);
      QApplication::quit();
      return;
    }
    const QString command = QString::fromStdString(line);
    if (command.startsWith(QStringLiteral("speak "))) {
      speaking->setText(QStringLiteral("Talking: ") + command.mid(6));
    } else if (command == QStringLiteral("quiet")) {
      speaking->clear();
    } else if (command.startsWith(QStringLiteral("title "))) {
      window.setWindowTitle(command.mid(6));
    }
    std::printf("ok\n");
    std::fflush(stdout);
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return QApplication::exec();
}
