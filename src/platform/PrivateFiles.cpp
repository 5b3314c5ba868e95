// Small file-system steps shared by every writer of private files.
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/RegularFile.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

bool PrivateFiles::createDirectories(const fs::path& folder) {
  std::error_code error;
  return createDirectories(folder, error);
}

bool PrivateFiles::createDirectories(const fs::path& folder, std::error_code& error) {
  error.clear();
  std::error_code ignored;
  if (fs::is_directory(folder, ignored)) return true;
  // The missing folders above first, then this one, each made where its parent is.
  const fs::path parent = folder.parent_path();
  if (!folder.empty() && !parent.empty() && parent != folder && !createDirectories(parent, error)) return false;
  return createFolderInside(folder, error);
}

void PrivateFiles::createDirectoriesOrThrow(const fs::path& folder) {
  std::error_code error;
  if (!createDirectories(folder, error)) throw fs::filesystem_error("Could not create the folder", folder, error);
}

bool PrivateFiles::createFolderInside(const fs::path& folder, std::error_code& error) {
  error.clear();
  std::error_code ignored;
  if (fs::is_directory(folder, ignored)) return true;
  if (folder.empty()) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  error = createNewFolder(folder);
  if (!error) return true;
  if (error == std::errc::file_exists) {
    if (fs::is_directory(folder, ignored)) {
      error.clear();
      return true;
    }
    error = std::make_error_code(std::errc::not_a_directory);
  }
  return false;
}

void PrivateFiles::createFolderInsideOrThrow(const fs::path& folder) {
  std::error_code error;
  if (!createFolderInside(folder, error))
    throw fs::filesystem_error("Could not create the folder", folder, error);
}

std::error_code PrivateFiles::createNewFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  return std::error_code(errno, std::generic_category());
}

bool PrivateFiles::writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool PrivateFiles::reserveSpace(const fs::path& file, std::uint64_t bytes) {
  int fd = -1;
  try {
    fd = RegularFile::openForWriting(file, RegularFile::Write::truncateOrCreate, 0600).release();
  } catch (const RegularFileError&) {
    return false;
  }
  int result = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  if (result == EOPNOTSUPP || result == EINVAL) {
    // A file system without allocation: written zeros hold the space as well.
    const std::string zeros(std::min<std::uint64_t>(bytes, 64 * 1024), '\0');
    result = 0;
    for (std::uint64_t left = bytes; left > 0 && result == 0;) {
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
      if (!writeAll(fd, std::string_view(zeros.data(), chunk))) result = errno;
      left -= chunk;
    }
    if (result == 0 && ::fsync(fd) != 0) result = errno;
  }
  ::close(fd);
  if (result != 0) {
    ::unlink(file.c_str());
    return false;
  }
  return true;
}

bool PrivateFiles::releaseReserve(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::unlink(file.c_str()) == 0;
}

void PrivateFiles::writeWithReserve(const fs::path& file, std::string_view text, const fs::path& reserve) {
  try {
    AtomicFile::write(file, text);
  } catch (const Error&) {
    if (!releaseReserve(reserve)) throw;
    AtomicFile::write(file, text);
  }
}

}  // namespace murmelvane::platform
