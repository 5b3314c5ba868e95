// Advisory flock() locks on sibling lock files.
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/Error.h"
#include "platform/RegularFile.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

namespace {

constexpr auto pollInterval = std::chrono::milliseconds(20);

FileLockError lockError(int code, const fs::path& file, const char* what) {
  return FileLockError(code, std::string("Could not ") + what + " the lock file " + file.string() + ": " +
                                 std::strerror(code));
}

// Each lock opens its own descriptor: flock belongs to the open file description, so two locks
// in one process (on different threads) exclude each other like two processes do.
int openLockFile(const fs::path& lockFile, bool createFolders = true) {
  if (createFolders && lockFile.has_parent_path()) {
    std::error_code error;
    fs::create_directories(lockFile.parent_path(), error);
    if (error) throw lockError(error.value(), lockFile, "create the folder of");
  }
  // Opened as every file the programs write in place: a FIFO, device or link in the lock's place is
  // refused at once (and logged) instead of holding the caller until someone writes to it.
  try {
    return RegularFile::openForWriting(lockFile, RegularFile::Write::updateOrCreate).release();
  } catch (const RegularFileError& error) {
    throw FileLockError(error.code(), error.description());
  }
}

int operationFor(FileLock::Mode mode) {
  return mode == FileLock::Mode::shared ? LOCK_SH : LOCK_EX;
}

}  // namespace

fs::path FileLock::lockPathFor(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".lock");
}

FileLock FileLock::forFile(const fs::path& target, Mode mode) {
  ThreadChecks::assertMayBlock("FileLock::forFile");
  auto lock = onFile(lockPathFor(target), mode, std::nullopt);
  return std::move(*lock);
}

std::optional<FileLock> FileLock::onFile(const fs::path& lockFile, Mode mode,
                                         std::optional<std::chrono::milliseconds> timeout) {
  // A single try never waits.
  if (!timeout || timeout->count() > 0) ThreadChecks::assertMayBlock("FileLock::onFile");
  return acquire(lockFile, mode, timeout);
}

FileLock FileLock::briefly(const fs::path& target, Mode mode) {
  return std::move(*acquire(lockPathFor(target), mode, std::nullopt));
}

std::optional<FileLock> FileLock::acquire(const fs::path& lockFile, Mode mode,
                                          std::optional<std::chrono::milliseconds> timeout) {
  FileLock lock(openLockFile(lockFile));
  const int operation = operationFor(mode);
  if (!timeout) {
    while (::flock(lock.fd_, operation) != 0) {
      if (errno != EINTR) throw lockError(errno, lockFile, "lock");
    }
    return lock;
  }
  const auto deadline = std::chrono::steady_clock::now() + *timeout;
  while (true) {
    if (::flock(lock.fd_, operation | LOCK_NB) == 0) return lock;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) throw lockError(errno, lockFile, "lock");
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pollInterval, deadline - now));
  }
}

FileLock FileLock::inExistingFolder(const fs::path& lockFile, Mode mode) {
  ThreadChecks::assertMayBlock("FileLock::inExistingFolder");
  FileLock lock(openLockFile(lockFile, false));
  while (::flock(lock.fd_, operationFor(mode)) != 0) {
    if (errno != EINTR) throw lockError(errno, lockFile, "lock");
  }
  return lock;
}

std::optional<FileLock> FileLock::tryInExistingFolder(const fs::path& lockFile, Mode mode) {
  FileLock lock(openLockFile(lockFile, false));
  while (::flock(lock.fd_, operationFor(mode) | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) throw lockError(errno, lockFile, "lock");
  }
  return lock;
}

bool FileLock::isStillAt(const fs::path& lockFile) const {
  if (fd_ < 0) return false;
  struct stat held {
  }, named{};
  if (::fstat(fd_, &held) != 0 || ::lstat(lockFile.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    unlock();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  unlock();
}

void FileLock::unlock() {
  if (fd_ < 0) return;
  // Closing the only descriptor of the open file description releases the lock.
  ::close(fd_);
  fd_ = -1;
}

}  // namespace murmelvane::platform
