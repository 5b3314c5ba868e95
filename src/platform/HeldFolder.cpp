// A folder written through its descriptor, and whether its path still names it.
#include "platform/HeldFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Error.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;

HeldFolder::HeldFolder(const fs::path& folder) : path_(folder) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw Error::fromErrno(errno, "Could not open the folder " + folder.string());
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    const int code = errno;
    ::close(fd_);
    fd_ = -1;
    throw Error::fromErrno(code, "Could not open the folder " + folder.string());
  }
  device_ = info.st_dev;
  inode_ = info.st_ino;
}

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      device_(other.device_),
      inode_(other.inode_) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

bool HeldFolder::isStillAt() const {
  if (fd_ < 0) return false;
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_dev == device_ && info.st_ino == inode_;
}

namespace {

// The mount a descriptor or path is on; nullopt when it cannot be told.
std::optional<std::uint64_t> mountOf(int folder, const char* path, int flags) {
  struct statx info {};
  if (::statx(folder, path, flags, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID)) return std::nullopt;
  return info.stx_mnt_id;
}

}  // namespace

bool HeldFolder::wasMoved() const {
  if (fd_ < 0) return false;
  struct stat info {};
  // A removed folder has no links left; one whose disk went away lazily is on a detached mount.
  if (::fstat(fd_, &info) != 0 || info.st_nlink == 0) return false;
  const auto held = mountOf(fd_, "", AT_EMPTY_PATH);
  fs::path nearest = path_.parent_path();
  std::error_code error;
  while (!nearest.empty() && !fs::is_directory(nearest, error)) {
    if (nearest == nearest.parent_path()) return false;
    nearest = nearest.parent_path();
  }
  if (nearest.empty()) return false;
  const auto there = mountOf(AT_FDCWD, nearest.c_str(), 0);
  return held && there && *held == *there;
}

void HeldFolder::write(std::string_view name, std::string_view contents, unsigned mode) const {
  if (fd_ < 0) throw AtomicFileError(EBADF, "Could not write " + std::string(name) + ": no folder is held.");
  AtomicFile::writeIn(fd_, path_, name, contents, mode);
}

void HeldFolder::writeWithReserve(std::string_view name, std::string_view contents,
                                  std::string_view reserve) const {
  try {
    write(name, contents);
  } catch (const Error&) {
    if (!removeFile(reserve)) throw;
    write(name, contents);
  }
}

bool HeldFolder::removeFile(std::string_view name) const {
  if (fd_ < 0) return false;
  const std::string file(name);
  struct stat info {};
  if (::fstatat(fd_, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::unlinkat(fd_, file.c_str(), 0) == 0;
}

std::string HeldFolder::unavailableText(const fs::path& folder) {
  return "The folder \u201c" + folder.string() + "\u201d is no longer available";
}

std::string HeldFolder::movedText(const fs::path& folder) {
  return "The folder \u201c" + folder.string() + "\u201d was moved or renamed";
}

}  // namespace murmelvane::platform
