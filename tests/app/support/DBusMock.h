// Helpers for application tests that talk to a stand-in service on the test session bus
// (python-dbusmock): a Qt core application for QtDBus's replies, a loop that turns Qt's events
// while waiting, the stand-in server itself, and the calls it recorded.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

namespace murmelvane::testing {

// The process's QCoreApplication, made on first use.
inline void ensureCoreApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "murmelvane-test";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

// Turns Qt's events until `done` or the time is up; returns done().
inline bool spinUntil(const std::function<bool()>& done, int milliseconds = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

inline bool sessionServiceRunning(const char* serviceName) {
  auto* bus = QDBusConnection::sessionBus().interface();
  return bus != nullptr && bus->isServiceRegistered(serviceName).value();
}

// A dbusmock template on the session bus for as long as the object lives.
class DBusMockServer {
 public:
  DBusMockServer(std::string templateName, std::string serviceName)
      : arguments_{"--template", std::move(templateName)}, service_(std::move(serviceName)) {}
  // A bare mock: its object at `path` has `interface`, to which the test adds methods.
  DBusMockServer(std::string serviceName, std::string path, std::string interface)
      : arguments_{serviceName, std::move(path), std::move(interface)}, service_(std::move(serviceName)) {}
  ~DBusMockServer() { stop(); }
  DBusMockServer(const DBusMockServer&) = delete;
  DBusMockServer& operator=(const DBusMockServer&) = delete;

  // Starts the server and waits until its name is on the bus.
  bool start() {
    pid_ = ::fork();
    if (pid_ == 0) {
      // The server prints every call it gets; tests read them over the bus instead.
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
      std::vector<const char*> argv{"python3", "-m", "dbusmock", "--session"};
      for (const std::string& argument : arguments_) argv.push_back(argument.c_str());
      argv.push_back(nullptr);
      ::execv("/usr/bin/python3", const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    return pid_ > 0 && spinUntil([this] { return sessionServiceRunning(service_.c_str()); });
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    spinUntil([this] { return !sessionServiceRunning(service_.c_str()); });
  }

  // The arguments of every call of `method` the object at `path` received, oldest first.
  QList<QVariantList> methodCalls(const QString& path, const QString& method) const {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(service_), path,
                                                       "org.freedesktop.DBus.Mock", "GetMethodCalls");
    call << method;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage) return calls;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      qulonglong time = 0;
      QVariantList arguments;
      list.beginStructure();
      list >> time >> arguments;
      list.endStructure();
      calls << arguments;
    }
    list.endArray();
    return calls;
  }

 private:
  std::vector<std::string> arguments_;
  std::string service_;
  pid_t pid_ = -1;
};

// The desktop portal's Settings interface on the session bus, answering "color-scheme" with
// `scheme` (1 dark, 2 light, 0 no preference) and announcing changes of it, as a desktop does when
// the person switches between light and dark.
class DesktopPortal {
 public:
  explicit DesktopPortal(unsigned scheme)
      : server_("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                "org.freedesktop.portal.Settings") {
    started_ = server_.start();
    if (!started_) return;
    QDBusMessage add = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                      "/org/freedesktop/portal/desktop",
                                                      "org.freedesktop.DBus.Mock", "AddMethod");
    add << QString("org.freedesktop.portal.Settings") << QString("Read") << QString("ss") << QString("v")
        << QString("ret = dbus.UInt32(%1, variant_level=2)").arg(scheme);
    started_ = QDBusConnection::sessionBus().call(add).type() == QDBusMessage::ReplyMessage;
  }
  bool started() const { return started_; }

  // Whether the change was sent; "" or the bus's error in `error`.
  bool announce(unsigned scheme, std::string* error = nullptr) const {
    QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                       "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.DBus.Mock", "EmitSignal");
    // Sent as an array of variants ("av"), each argument one variant.
    const QVariantList arguments{QString("org.freedesktop.appearance"), QString("color-scheme"),
                                 QVariant::fromValue(QDBusVariant(scheme))};
    message << QString("org.freedesktop.portal.Settings") << QString("SettingChanged") << QString("ssv") << arguments;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
    if (error != nullptr) *error = reply.errorMessage().toStdString();
    return reply.type() == QDBusMessage::ReplyMessage;
  }

 private:
  DBusMockServer server_;
  bool started_ = false;
};

}  // namespace murmelvane::testing
