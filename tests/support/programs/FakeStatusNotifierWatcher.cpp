// A tray host's registry for the tray tests: it owns org.kde.StatusNotifierWatcher on the session
// bus it is started on, says a host is there, and prints one line per registered item:
// "ready" once it owns the name, then "item <bus name> <service>" for each registration. Started
// with "signals", it also listens as a panel does to each item's announcements that its title,
// tooltip or icon changed, and prints "signal <name> <bus name>" for each (subscribed before the
// item's line is printed).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <cstdio>

class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  QStringList items() const { return items_; }
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    const QString sender = message().service();
    items_ << service;
    if (printsSignals) {
      for (const char* name : {"NewTitle", "NewToolTip", "NewIcon"}) {
        QDBusConnection::sessionBus().connect(sender, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name, this,
                                              SLOT(itemSignal()));
      }
    }
    std::printf("item %s %s\n", qPrintable(sender), qPrintable(service));
    std::fflush(stdout);
    emit StatusNotifierItemRegistered(service);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 private slots:
  void itemSignal() {
    std::printf("signal %s %s\n", qPrintable(message().member()), qPrintable(message().service()));
    std::fflush(stdout);
  }

 public:
  bool printsSignals = false;

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  Watcher watcher;
  watcher.printsSignals = application.arguments().contains("signals");
  if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService("org.kde.StatusNotifierWatcher")) {
    std::printf("failed %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

#include "FakeStatusNotifierWatcher.moc"
