// One copy of the application per user: an advisory lock on `instance.lock` in the Application
// Support folder, held by an open descriptor for the life of the process (the system drops it
// however the process ends), and a local socket in the user's private runtime folder through which
// a second copy hands its request ("activate", or a URL it was opened with) to the running one.
//
// Threading: main thread. acquire() waits up to the retry window, turning the event loop.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::app {

// The lock alone, without any waiting.
class InstanceLock {
 public:
  enum class Attempt {
    locked,     // this process holds it now
    contended,  // another open descriptor (another copy) holds it
    unusable,   // the file cannot be made, opened or locked for another reason: run without
  };

  explicit InstanceLock(std::filesystem::path file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Creates the folder and the empty file when missing (it is never written or deleted). Only a
  // lock held elsewhere counts as contention; why it is unusable goes to `problem`.
  Attempt tryLock();
  bool isHeld() const { return descriptor_ >= 0; }
  const std::string& problem() const { return problem_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  int descriptor_ = -1;
  std::string problem_;
};

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* allowMultipleVariable = "MURMELVANE_ALLOW_MULTIPLE_INSTANCES";
  static constexpr std::chrono::milliseconds retryWindow{10'000};
  static constexpr std::chrono::milliseconds retryStep{200};

  enum class Role {
    primary,     // this copy runs (the lock is held, or could not be used)
    multiple,    // the variable allows several copies: no lock, no hand-over socket
    handedOver,  // the running copy took this copy's request: quit
    gaveUp,      // the lock stayed held and no running copy answered within the window: quit
  };

  // The lock in `lockFile`; the socket's name follows from it, so copies with other data folders
  // (tests) never meet.
  explicit SingleInstance(std::filesystem::path lockFile, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock, or hands `requests` (each "activate" or a URL) to the running copy. While the
  // lock is held elsewhere it tries again every 0.2 s for up to `window`: a copy that is quitting
  // no longer answers, and its lock comes free.
  Role acquire(const std::vector<std::string>& requests, std::chrono::milliseconds window = retryWindow);
  // The primary copy listens for the requests of later copies; false (logged) when it cannot.
  bool listen();
  // No more requests are taken (the application is ending).
  void stopListening();

  QString socketPath() const { return socketPath_; }

  // The socket for `lockFile` in the runtime folder ($XDG_RUNTIME_DIR).
  static QString socketPathFor(const std::filesystem::path& lockFile);

 signals:
  void activateRequested();
  void urlReceived(const QString& url);

 private:
  // True when the running copy confirmed every request.
  bool handOver(const std::vector<std::string>& requests);
  void serve(class QLocalSocket* socket);

  InstanceLock lock_;
  QString socketPath_;
  QLocalServer server_;
};

}  // namespace murmelvane::app
