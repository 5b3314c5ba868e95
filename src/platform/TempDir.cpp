// Private temporary folders and files, and random UUIDs.
#include "platform/TempDir.h"

#include <fcntl.h>
#include <signal.h>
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

TempDir::TempDir(std::string_view prefix) : path_(makeFolder(Paths::temporaryDirectory(), prefix)) {}

TempDir::TempDir(const fs::path& parent, std::string_view prefix) : path_(makeFolder(parent, prefix)) {}

TempDir::~TempDir() {
  remove();
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, fs::path())) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, fs::path());
  }
  return *this;
}

fs::path TempDir::release() {
  return std::exchange(path_, fs::path());
}

void TempDir::remove() {
  if (path_.empty()) return;
  std::error_code error;
  fs::remove_all(path_, error);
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
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno == EPERM) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
      continue;
    std::error_code removeError;
    if (fs::remove_all(it->path(), removeError) > 0 && !removeError) ++removed;
  }
  return removed;
}

std::size_t TempDir::removeAbandoned() {
  return removeAbandoned(Paths::temporaryDirectory());
}

}  // namespace murmelvane::platform
