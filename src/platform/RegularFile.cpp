// Safe opening and capped reading of regular files.
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/FilesLog.h"
#include "platform/PrivateFiles.h"

namespace murmelvane::platform {

namespace {

const char* kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// Nothing waits on what stands in a file's place: it is skipped, and the log says so.
void logSkippedAs(const std::filesystem::path& path, mode_t mode) {
  filesLog().warning("Skipped " + path.string() + ": it is " + kindOf(mode) + ", not a regular file");
}


std::string sizeText(std::uint64_t bytes) {
  if (bytes >= (std::uint64_t{1} << 30) && bytes % (std::uint64_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (std::uint64_t{1} << 20) && bytes % (std::uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

RegularFileError failure(int code, const std::filesystem::path& path, const std::string& reason) {
  return RegularFileError(code, "Could not read " + path.string() + ": " + reason);
}

RegularFileError errnoFailure(int code, const std::filesystem::path& path) {
  return failure(code, path, std::strerror(code));
}

RegularFileError tooLarge(const std::filesystem::path& path, std::uint64_t limit) {
  return failure(EFBIG, path, "the file is larger than " + sizeText(limit) + ".");
}

}  // namespace

void RegularFile::logSkipped(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) logSkippedAs(path, info.st_mode);
}

RegularFile::Descriptor::Descriptor(Descriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile::Descriptor& RegularFile::Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

RegularFile::Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int RegularFile::Descriptor::release() noexcept {
  return std::exchange(fd_, -1);
}

RegularFile::Descriptor RegularFile::open(const std::filesystem::path& path, Links links,
                                          std::uint64_t limit) {
  // O_NONBLOCK so that opening a FIFO returns at once instead of waiting for a writer; O_NOCTTY
  // so that a terminal device never becomes our controlling terminal.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::refuse) flags |= O_NOFOLLOW;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    if (code == ELOOP && links == Links::refuse) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        throw failure(ELOOP, path, "it is a symbolic link, which is not followed here.");
    }
    // Opening a socket fails with ENXIO; it is just as much "not a regular file".
    if (code == ENXIO) {
      logSkipped(path);
      throw failure(EINVAL, path, "it is not a regular file.");
    }
    throw errnoFailure(code, path);
  }
  Descriptor file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw errnoFailure(errno, path);
  if (S_ISDIR(info.st_mode)) throw failure(EISDIR, path, "it is a folder.");
  if (!S_ISREG(info.st_mode)) {
    logSkippedAs(path, info.st_mode);
    throw failure(EINVAL, path, "it is not a regular file.");
  }
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(0, info.st_size));
  if (size > limit) throw tooLarge(path, limit);
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) throw errnoFailure(errno, path);
  return Descriptor(file.release(), size);
}

std::optional<std::filesystem::path> RegularFile::danglingLink(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  if (::stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR)) return std::nullopt;
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (error) return std::nullopt;
  return target;
}

RegularFile::Descriptor RegularFile::openForWriting(const std::filesystem::path& path, Write how, unsigned mode) {
  const auto writeFailure = [&path](int code, const std::string& reason) {
    return RegularFileError(code, "Could not write " + path.string() + ": " + reason);
  };
  // A FIFO without a reader refuses a non-blocking writer at once (ENXIO); one with a reader opens,
  // and is refused by the check that follows, before anything is written.
  int flags =
      (how == Write::updateOrCreate ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
  if (how == Write::append || how == Write::appendOrCreate) flags |= O_APPEND;
  if (how != Write::append) flags |= O_CREAT;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    if (code == ELOOP) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        filesLog().warning("Skipped " + path.string() + ": it is a symbolic link, which is not written through");
        throw writeFailure(ELOOP, "it is a symbolic link, which is not followed here.");
      }
    }
    if (code == ENXIO) {
      logSkipped(path);
      throw writeFailure(EINVAL, "it is not a regular file.");
    }
    if (code == EISDIR) {
      filesLog().warning("Skipped " + path.string() + ": it is a folder, not a regular file");
      throw writeFailure(EISDIR, "it is a folder.");
    }
    throw writeFailure(code, std::strerror(code));
  }
  Descriptor file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw writeFailure(errno, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) {
    filesLog().warning("Skipped " + path.string() + ": it is a folder, not a regular file");
    throw writeFailure(EISDIR, "it is a folder.");
  }
  if (!S_ISREG(info.st_mode)) {
    logSkippedAs(path, info.st_mode);
    throw writeFailure(EINVAL, "it is not a regular file.");
  }
  // Only now, a regular file known, is a truncation safe: O_TRUNC at the open would have reached a
  // device in the file's place.
  if (how == Write::truncateOrCreate && ::ftruncate(fd, 0) != 0) throw writeFailure(errno, std::strerror(errno));
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    throw writeFailure(errno, std::strerror(errno));
  const auto size = how == Write::truncateOrCreate ? 0 : static_cast<std::uint64_t>(std::max<off_t>(0, info.st_size));
  return Descriptor(file.release(), size);
}

bool RegularFile::append(const std::filesystem::path& path, std::string_view text, bool create, unsigned mode) {
  try {
    const Descriptor file = openForWriting(path, create ? Write::appendOrCreate : Write::append, mode);
    return PrivateFiles::writeAll(file.fd(), text);
  } catch (const std::exception&) {
    return false;
  }
}

bool RegularFile::isRegular(const std::filesystem::path& path, Links links) {
  struct stat info {};
  const int result = links == Links::refuse ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
  if (result != 0) return false;
  if (S_ISREG(info.st_mode)) return true;
  if (!S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) logSkippedAs(path, info.st_mode);
  return false;
}

std::string RegularFile::read(const std::filesystem::path& path, Links links, std::uint64_t limit) {
  return readAll(open(path, links, limit), limit, path);
}

std::optional<std::string> RegularFile::tryRead(const std::filesystem::path& path, Links links,
                                                std::uint64_t limit) {
  try {
    return read(path, links, limit);
  } catch (const RegularFileError&) {
    return std::nullopt;
  }
}

std::string RegularFile::readAll(const Descriptor& file, std::uint64_t limit,
                                 const std::filesystem::path& path) {
  std::string contents;
  contents.reserve(static_cast<std::size_t>(std::min(file.size(), limit)));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
    if (got > 0) {
      if (contents.size() + static_cast<std::size_t>(got) > limit) throw tooLarge(path, limit);
      contents.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      throw errnoFailure(errno, path);
    }
  }
  return contents;
}

std::size_t RegularFile::readAt(const Descriptor& file, std::uint64_t offset, void* into, std::size_t count,
                                const std::filesystem::path& path) {
  auto* bytes = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(file.fd(), bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      throw errnoFailure(errno, path);
    }
  }
  return done;
}

}  // namespace murmelvane::platform
