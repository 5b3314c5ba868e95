// A small window for paste tests: one focused text field; prints "ready" once it has the keyboard
// focus and "text:" followed by the field's text whenever that changes.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QLineEdit field;
  field.setWindowTitle("Paste target");
  field.resize(300, 40);
  QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
    std::printf("text:%s\n", text.toUtf8().constData());
    std::fflush(stdout);
  });
  field.show();
  field.activateWindow();
  field.setFocus();
  // Without a window manager the focus arrives when the server has mapped the window.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!field.hasFocus() || !field.isActiveWindow()) {
      field.activateWindow();
      field.setFocus();
      return;
    }
    poll.stop();
    std::printf("ready\n");
    std::fflush(stdout);
  });
  poll.start(20);
  return application.exec();
}
