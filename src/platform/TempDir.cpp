// Private temporary folders and files, and random UUIDs.
#include "platform/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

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

TempDir::TempDir(std::string_view prefix)
    : path_(makeFolder(Paths::temporaryDirectory(), prefix)), ownerLock_(OwnerLock::take(path_)) {}

TempDir::TempDir(const fs::path& parent, std::string_view prefix)
    : path_(makeFolder(parent, prefix)), ownerLock_(OwnerLock::take(path_)) {}

TempDir::~TempDir() {
  remove();
}

TempDir::TempDir(TempDir&& other) noexcept
    : path_(std::exchange(other.path_, fs::path())),
      ownerLock_(std::exchange(other.ownerLock_, std::nullopt)) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, fs::path());
    ownerLock_ = std::exchange(other.ownerLock_, std::nullopt);
  }
  return *this;
}

fs::path TempDir::ownerLockOf(const fs::path& folder) {
  return OwnerLock::of(folder);
}

fs::path TempDir::release() {
  // Kept by whoever takes it: without a lock file no sweep ever takes it for abandoned.
  ownerLock_.reset();
  return std::exchange(path_, fs::path());
}

void TempDir::remove() {
  if (path_.empty()) return;
  std::error_code error;
  fs::remove_all(path_, error);
  // Given up only once the folder is gone, so that no sweep takes it for abandoned meanwhile.
  ownerLock_.reset();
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
    // Its owner is gone, whichever process-id namespace it ran in, and nothing changed in it for
    // abandonedAfter; a folder without a lock is kept (nothing proves it abandoned).
    std::optional<OwnerLock> lock = OwnerLock::takeFromGoneOwner(it->path(), abandonedAfter, true);
    if (!lock) continue;
    std::error_code removeError;
    // The lock stays with a folder that could not be removed whole.
    if (fs::remove_all(it->path(), removeError) > 0 && !removeError) {
      ++removed;
    } else {
      lock->leave();
    }
  }
  return removed;
}

std::size_t TempDir::removeAbandoned() {
  return removeAbandoned(Paths::temporaryDirectory());
}

}  // namespace murmelvane::platform
