// Advisory flock() locks on sibling lock files.
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/Error.h"
#include "platform/FilesLog.h"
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

// Who holds the lock on this open file, as the kernel lists flock locks ("1: FLOCK ADVISORY WRITE
// <pid> <major>:<minor>:<inode> 0 EOF", the numbers of the device in hex); a process another
// namespace hides, or a lock let go meanwhile, is "another process".
std::string holderOf(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return "another process";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, pid, device;
    fields >> number >> kind >> advisory >> access >> pid >> device;
    if (kind != "FLOCK" || pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // The kernel pads the device's numbers to two digits; compare them as numbers.
    unsigned long major = 0, minor = 0, inode = 0;
    if (std::sscanf(device.c_str(), "%lx:%lx:%lu", &major, &minor, &inode) != 3) continue;
    if (major != ::major(info.st_dev) || minor != ::minor(info.st_dev) || inode != info.st_ino) continue;
    std::ifstream commFile("/proc/" + pid + "/comm");
    std::string comm;
    std::getline(commFile, comm);
    return "process " + pid + (comm.empty() ? std::string() : " (" + comm + ")");
  }
  return "another process";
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

namespace {

std::mutex waitNoticeMutex;
FileLock::WaitNotice& waitNotice() {
  static FileLock::WaitNotice notice;
  return notice;
}

}  // namespace

void FileLock::setWaitNotice(WaitNotice notice) {
  std::lock_guard lock(waitNoticeMutex);
  waitNotice() = std::move(notice);
}

FileLock FileLock::briefly(const fs::path& target, Mode mode) {
  const fs::path lockFile = lockPathFor(target);
  if (auto lock = acquire(lockFile, mode, briefWait)) return std::move(*lock);
  // Every holder keeps this lock for one small read or write, so a wait this long means a holder
  // that was stopped or hangs: the wait goes on, but said, or a launch stands with no word of why.
  FileLock lock(openLockFile(lockFile));
  const std::string waiting = "Waiting for " + lockFile.string() + ", held by " + holderOf(lock.fd_) +
                              " for more than " + std::to_string(briefWait.count() / 1000) + " s; " +
                              target.filename().string() + " is read or written once it lets go";
  filesLog().warning(waiting);
  {
    std::lock_guard noticeLock(waitNoticeMutex);
    if (waitNotice()) waitNotice()(waiting);
  }
  const auto start = std::chrono::steady_clock::now();
  while (::flock(lock.fd_, operationFor(mode)) != 0) {
    if (errno != EINTR) throw lockError(errno, lockFile, "lock");
  }
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  filesLog().info("Took " + lockFile.string() + " after waiting " +
                  std::to_string(waited.count() + briefWait.count() / 1000) + " s");
  return lock;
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

std::optional<fs::path> FileLock::placeNow() const {
  if (fd_ < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || info.st_nlink == 0) return std::nullopt;
  std::error_code error;
  const fs::path place = fs::read_symlink("/proc/self/fd/" + std::to_string(fd_), error);
  if (error || !place.is_absolute()) return std::nullopt;
  return place;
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
