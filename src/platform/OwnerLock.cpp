// Owner locks beside folders and files.
#include "platform/OwnerLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "platform/RegularFile.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;

namespace {

std::chrono::system_clock::time_point changedAt(const struct stat& info) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

bool unchangedFor(const struct stat& info, std::chrono::seconds age) {
  return changedAt(info) <= std::chrono::system_clock::now() - age;
}

// Held by a reader only for the moment of its test, which an owner waits out.
bool lockWithin(int descriptor, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A free lock whose owner never wrote to it is one that is being taken right now, unless it is old.
bool freeLockIsGone(const struct stat& info) {
  return info.st_size > 0 || unchangedFor(info, OwnerLock::takingTime);
}

}  // namespace

fs::path OwnerLock::of(const fs::path& owned) {
  fs::path file = owned;
  file += suffix;
  return file;
}

std::optional<OwnerLock> OwnerLock::take(const fs::path& owned) {
  const fs::path file = of(owned);
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    // Taken by another owner is the everyday case; anything but a lock file in its place is said.
    if (errno == EEXIST) RegularFile::logSkipped(file);
    return std::nullopt;
  }
  if (!lockWithin(descriptor, std::chrono::seconds(2))) {
    ::unlink(file.c_str());
    ::close(descriptor);
    return std::nullopt;
  }
  // Written once held: a reader tells a gone owner's free lock from one being taken by it. The
  // process id is for people only; it means nothing in another namespace.
  const std::string text = std::to_string(::getpid()) + "\n";
  [[maybe_unused]] const ssize_t written = ::write(descriptor, text.data(), text.size());
  return OwnerLock(descriptor, file);
}

OwnerLock::Owner OwnerLock::ownerOf(const fs::path& owned) {
  const fs::path file = of(owned);
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    if (errno == ELOOP) RegularFile::logSkipped(file);
    return Owner::unknown;
  }
  Owner owner = Owner::unknown;
  struct stat info {};
  const bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
  if (!regular) RegularFile::logSkipped(file);
  if (regular) {
    // Shared: two readers never see each other's test as an owner.
    if (::flock(descriptor, LOCK_SH | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) owner = Owner::running;
    } else {
      // Read while held: the owner cannot be writing to it now.
      if (::fstat(descriptor, &info) == 0) owner = freeLockIsGone(info) ? Owner::gone : Owner::running;
      ::flock(descriptor, LOCK_UN);
    }
  }
  ::close(descriptor);
  return owner;
}

std::optional<OwnerLock> OwnerLock::takeFromGoneOwner(const fs::path& owned, std::chrono::seconds unchanged,
                                                      bool onlyThisUser) {
  const fs::path file = of(owned);
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    if (errno == ELOOP) RegularFile::logSkipped(file);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) == 0 && !S_ISREG(info.st_mode)) RegularFile::logSkipped(file);
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
      (onlyThisUser && info.st_uid != ::geteuid()) || !unchangedFor(info, unchanged) ||
      ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::fstat(descriptor, &info) != 0 ||
      !freeLockIsGone(info)) {
    ::close(descriptor);
    return std::nullopt;
  }
  return OwnerLock(descriptor, file);
}

OwnerLock::~OwnerLock() {
  release();
}

void OwnerLock::release() {
  if (descriptor_ < 0) return;
  struct stat held {
  }, named{};
  if (::fstat(descriptor_, &held) == 0 && ::lstat(file_.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    ::unlink(file_.c_str());
  ::close(descriptor_);
  descriptor_ = -1;
}

void OwnerLock::leave() {
  if (descriptor_ < 0) return;
  ::close(descriptor_);
  descriptor_ = -1;
}

OwnerLock::OwnerLock(OwnerLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), file_(std::move(other.file_)) {}

OwnerLock& OwnerLock::operator=(OwnerLock&& other) noexcept {
  if (this != &other) {
    release();
    descriptor_ = std::exchange(other.descriptor_, -1);
    file_ = std::move(other.file_);
  }
  return *this;
}

}  // namespace murmelvane::platform
