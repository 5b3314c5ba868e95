// A bare Qt tray program: an icon and a one-item menu on the Widgets application, nothing else. The
// footprint benchmark measures the application's tray against what any Qt tray program holds. Built
// with MURMELVANE_BARE_TRAY_LINKS_VIEWS it is also linked with Qt's QML and Quick libraries, as the
// application is, without using them: what loading those libraries alone costs.
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#ifdef MURMELVANE_BARE_TRAY_LINKS_VIEWS
#include <QQmlEngine>
#include <QQuickStyle>
#endif

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
#ifdef MURMELVANE_BARE_TRAY_LINKS_VIEWS
  // Never true: the libraries are linked and loaded, not used.
  if (argc > 1000) {
    QQuickStyle::setStyle("Basic");
    QQmlEngine engine;
  }
#endif
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::darkGray);
  QSystemTrayIcon icon{QIcon(pixmap)};
  QMenu menu;
  menu.addAction("Quit", &application, &QApplication::quit);
  icon.setContextMenu(&menu);
  icon.show();
  return QApplication::exec();
}
