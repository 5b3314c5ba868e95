// The logind inhibitor lock behind the recording and processing activities.
#include "app/coordinator/ports/LogindSleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>
#include <mutex>

#include "platform/Log.h"

namespace murmelvane::app {

namespace {

const platform::Log& sleepInhibitorLog() {
  static const platform::Log instance("AppCoordinator", "Coordinator");
  return instance;
}

}  // namespace

struct LogindSleepInhibitor::Assertion::State {
  std::mutex lock;
  int fd = -1;
  bool released = false;

  // Takes the lock's descriptor, or closes it at once when the assertion has already gone.
  void adopt(int descriptor) {
    std::lock_guard guard(lock);
    if (released) {
      ::close(descriptor);
      return;
    }
    fd = descriptor;
  }
  void release() {
    std::lock_guard guard(lock);
    released = true;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

LogindSleepInhibitor::Assertion::Assertion(std::shared_ptr<State> state) : state_(std::move(state)) {}

LogindSleepInhibitor::Assertion::~Assertion() {
  state_->release();
}

bool LogindSleepInhibitor::Assertion::isHeld() const {
  std::lock_guard guard(state_->lock);
  return state_->fd >= 0;
}

LogindSleepInhibitor::LogindSleepInhibitor(QDBusConnection bus) : bus_(std::move(bus)) {}

std::unique_ptr<LogindSleepInhibitor::Assertion> LogindSleepInhibitor::begin(const std::string& reason) {
  auto state = std::make_shared<Assertion::State>();
  std::unique_ptr<Assertion> assertion(new Assertion(state));
  if (!bus_.isConnected()) return assertion;
  QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "Inhibit");
  call << QString(what) << QString(who) << QString::fromStdString(reason) << QString(mode);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), nullptr);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [state, watcher] {
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    watcher->deleteLater();
    if (reply.isError()) {
      // No logind (or it refused): the activity goes on without keeping the machine awake.
      sleepInhibitorLog().info("No sleep inhibitor: " + reply.error().message().toStdString());
      return;
    }
    const QDBusUnixFileDescriptor descriptor = reply.value();
    if (!descriptor.isValid()) return;
    // The reply's descriptor closes with it; keep a duplicate for as long as the assertion lives.
    const int duplicate = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (duplicate >= 0) state->adopt(duplicate);
  });
  return assertion;
}

}  // namespace murmelvane::app
