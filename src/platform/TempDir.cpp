// Private temporary folders and files, and random UUIDs.
#include "platform/TempDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/Crypto.h"
#include "platform/Error.h"
#include "platform/Paths.h"

namespace murmelvane::platform {

TempDirError::TempDirError(int code, std::string description)
    : Error("TempDir", code, std::move(description)) {}
namespace fs = std::filesystem;

namespace {

std::string randomName(size_t bytes) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::vector<std::uint8_t> raw(bytes);
  randomBytes(raw);
  std::string name;
  for (std::uint8_t byte : raw) name += digits[byte % 36];
  return name;
}

// The process id in the name tells a later launch whether the folder's maker is gone.
fs::path makeFolder(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    int error = errno;
    throw TempDirError(
        error, "Could not create a temporary folder in " + parent.string() + ": " + std::strerror(error));
  }
  return pattern;
}

}  // namespace

TempDir::TempDir(std::string_view prefix) : path_(makeFolder(Paths::temporaryDirectory(), prefix)) {
  takeOwnerLock();
}

TempDir::TempDir(const fs::path& parent, std::string_view prefix) : path_(makeFolder(parent, prefix)) {
  takeOwnerLock();
}

TempDir::~TempDir() {
  remove();
}

TempDir::TempDir(TempDir&& other) noexcept
    : path_(std::exchange(other.path_, fs::path())), ownerLock_(std::exchange(other.ownerLock_, -1)) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, fs::path());
    ownerLock_ = std::exchange(other.ownerLock_, -1);
  }
  return *this;
}

fs::path TempDir::ownerLockOf(const fs::path& folder) {
  fs::path file = folder;
  file += ownerLockSuffix;
  return file;
}

// A folder whose lock cannot be made or taken (a name taken already, a file system without locks)
// has no lock file of ours: a free lock would read as a gone owner.
void TempDir::takeOwnerLock() {
  const fs::path file = ownerLockOf(path_);
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::unlink(file.c_str());
    ::close(descriptor);
    return;
  }
  ownerLock_ = descriptor;
}

void TempDir::dropOwnerLock() {
  if (ownerLock_ < 0) return;
  // Unlinked while still held, so that no sweep takes the folder for abandoned meanwhile.
  ::unlink(ownerLockOf(path_).c_str());
  ::close(ownerLock_);
  ownerLock_ = -1;
}

fs::path TempDir::release() {
  // Kept by whoever takes it: without a lock file no sweep ever takes it for abandoned.
  dropOwnerLock();
  return std::exchange(path_, fs::path());
}

void TempDir::remove() {
  if (path_.empty()) return;
  std::error_code error;
  fs::remove_all(path_, error);
  dropOwnerLock();
  path_.clear();
}

fs::path TempDir::createPrivateFile(const fs::path& folder, std::string_view prefix,
                                    std::string_view suffix) {
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    fs::path candidate = folder / (std::string(prefix) + randomName(12) + std::string(suffix));
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    error = errno;
  }
  throw TempDirError(error,
                     "Could not create a private file in " + folder.string() + ": " + std::strerror(error));
}

std::string TempDir::uuid() {
  std::uint8_t bytes[16];
  randomBytes(bytes);
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

namespace {

bool olderThan(const struct stat& info, std::chrono::seconds age) {
  const auto changed = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return changed < std::chrono::system_clock::now() - age;
}

// The folder's owner lock, taken here: its owner is gone, whichever process-id namespace it ran in,
// and nothing changed in it for abandonedAfter. -1 while the owner holds it, and for a folder
// without one (nothing then proves it abandoned).
int takeLockOfGoneOwner(const fs::path& folder) {
  const int descriptor =
      ::open(TempDir::ownerLockOf(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return -1;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      !olderThan(info, TempDir::abandonedAfter) || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

std::size_t TempDir::removeAbandoned(const fs::path& parent) {
  std::size_t removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // "murmelvane-" … "-<pid>-" and the six characters mkdtemp chose.
    if (!name.starts_with("murmelvane-") || name.size() < 8 || name[name.size() - 7] != '-') continue;
    const std::size_t dash = name.rfind('-', name.size() - 8);
    if (dash == std::string::npos) continue;
    const std::string digits = name.substr(dash + 1, name.size() - 8 - dash);
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
      continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        !olderThan(info, abandonedAfter))
      continue;
    const int lock = takeLockOfGoneOwner(it->path());
    if (lock < 0) continue;
    std::error_code removeError;
    if (fs::remove_all(it->path(), removeError) > 0 && !removeError) {
      ++removed;
      ::unlink(ownerLockOf(it->path()).c_str());
    }
    ::close(lock);
  }
  return removed;
}

std::size_t TempDir::removeAbandoned() {
  return removeAbandoned(Paths::temporaryDirectory());
}

}  // namespace murmelvane::platform
