// The single-instance lock and the hand-over socket.
#include "app/root/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/RegularFile.h"

namespace murmelvane::app {

namespace {

const platform::Log& instanceLog() {
  static const platform::Log log("shell", "Launch");
  return log;
}

// A request line is "activate" or "url <url>"; the list ends with "end", answered by "ok".
constexpr qsizetype maxRequestBytes = 16 * 1024;

bool peerIsThisUser(const QLocalSocket& socket) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  const auto descriptor = static_cast<int>(socket.socketDescriptor());
  if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::getuid();
}

}  // namespace

InstanceLock::InstanceLock(std::filesystem::path file) : file_(std::move(file)) {}

InstanceLock::~InstanceLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

InstanceLock::Attempt InstanceLock::tryLock() {
  if (descriptor_ >= 0) return Attempt::locked;
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  // Never through a link or onto a FIFO, which would hold the launch until someone read it.
  int descriptor = -1;
  try {
    descriptor = platform::RegularFile::openForWriting(file_, platform::RegularFile::Write::appendOrCreate).release();
  } catch (const platform::RegularFileError& error) {
    const int code = error.code();
    problem_ = "cannot open " + file_.string() + ": " +
               (code == EINVAL ? "it is not a regular file"
                : code == ELOOP ? "it is a symbolic link"
                                : std::strerror(code));
    return Attempt::unusable;
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(descriptor);
    if (error == EWOULDBLOCK) return Attempt::contended;
    // A file system without locks (ENOLCK on some network homes) is no second copy.
    problem_ = "cannot lock " + file_.string() + ": " + std::strerror(error);
    return Attempt::unusable;
  }
  descriptor_ = descriptor;
  return Attempt::locked;
}

SingleInstance::SingleInstance(std::filesystem::path lockFile, QObject* parent)
    : QObject(parent), lock_(std::move(lockFile)), socketPath_(socketPathFor(lock_.file())) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) serve(socket);
  });
}

SingleInstance::~SingleInstance() { stopListening(); }

QString SingleInstance::socketPathFor(const std::filesystem::path& lockFile) {
  const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(lockFile.lexically_normal().string()),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QString::fromStdString(lockFile.parent_path().string());
  return QDir(folder).filePath("murmelvane-app-" + QString::fromLatin1(digest) + ".socket");
}

SingleInstance::Role SingleInstance::acquire(const std::vector<std::string>& requests,
                                             std::chrono::milliseconds window) {
  if (const char* value = std::getenv(allowMultipleVariable); value && std::string(value) == "1") {
    return Role::multiple;
  }
  const auto deadline = std::chrono::steady_clock::now() + window;
  for (;;) {
    switch (lock_.tryLock()) {
      case InstanceLock::Attempt::locked: return Role::primary;
      case InstanceLock::Attempt::unusable:
        instanceLog().warning("Running without the single-instance lock: " + lock_.problem());
        return Role::primary;
      case InstanceLock::Attempt::contended: break;
    }
    if (handOver(requests)) return Role::handedOver;
    if (std::chrono::steady_clock::now() >= deadline) {
      instanceLog().error("Another Murmelvane is already using this data directory; quitting this copy");
      return Role::gaveUp;
    }
    // The application keeps handling events while it waits.
    QEventLoop wait;
    QTimer::singleShot(retryStep, &wait, &QEventLoop::quit);
    wait.exec();
  }
}

bool SingleInstance::handOver(const std::vector<std::string>& requests) {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(1000)) return false;
  QByteArray message;
  for (const auto& request : requests) {
    message += request == "activate" ? QByteArray("activate\n") : "url " + QByteArray::fromStdString(request) + "\n";
  }
  message += "end\n";
  socket.write(message);
  if (!socket.waitForBytesWritten(2000)) return false;
  QByteArray reply;
  while (!reply.contains('\n') && socket.waitForReadyRead(2000)) reply += socket.readAll();
  return reply.startsWith("ok\n");
}

bool SingleInstance::listen() {
  // Only the lock's holder may take over a socket a crashed copy left behind.
  if (lock_.isHeld()) QLocalServer::removeServer(socketPath_);
  if (!server_.listen(socketPath_)) {
    instanceLog().warning("A second copy cannot reach this one: " + server_.errorString().toStdString());
    return false;
  }
  return true;
}

void SingleInstance::stopListening() {
  if (server_.isListening()) server_.close();
}

void SingleInstance::serve(QLocalSocket* socket) {
  socket->setParent(this);
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  if (!peerIsThisUser(*socket)) {
    instanceLog().warning("Ignored a hand-over from another user");
    socket->abort();
    return;
  }
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (buffer.size() > maxRequestBytes) {
      socket->abort();
      return;
    }
    qsizetype end;
    while ((end = buffer.indexOf('\n')) >= 0) {
      const QByteArray line = buffer.left(end);
      buffer.remove(0, end + 1);
      if (line == "activate") {
        emit activateRequested();
      } else if (line.startsWith("url ")) {
        emit urlReceived(QString::fromUtf8(line.mid(4)));
      } else if (line == "end") {
        socket->write("ok\n");
        socket->disconnectFromServer();
        return;
      }
    }
    socket->setProperty("buffer", buffer);
  });
}

}  // namespace murmelvane::app
