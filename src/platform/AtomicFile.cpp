// Atomic file replacement through a temporary sibling, and whole-file reads.
#include "platform/AtomicFile.h"

#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/Error.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

namespace {

Error atomicError(int code, const std::string& description) {
  return Error("AtomicFile", code, description);
}

std::string randomSuffix() {
  unsigned char bytes[6];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // Uniqueness, not secrecy, matters here; O_EXCL catches any clash.
    const auto seed = static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(::time(nullptr));
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

}  // namespace

void AtomicFile::write(const fs::path& path, std::string_view contents, unsigned mode) {
  if (path.filename().empty())
    throw atomicError(EINVAL, "Could not write " + path.string() + ": not a file name.");
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string failure = "Could not write " + path.string() + ": ";

  // A hidden sibling on the same file system, so that rename() replaces the target in one step.
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 20; ++attempt) {
    temporary = folder / ("." + path.filename().string() + ".tmp-" + randomSuffix());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) {
    int error = errno;
    throw atomicError(error, failure + std::strerror(error));
  }

  auto fail = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return atomicError(error, failure + std::strerror(error));
  };
  if (!PrivateFiles::writeAll(fd, contents)) throw fail(errno);
  if (::fsync(fd) != 0) throw fail(errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) throw fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) throw fail(errno);

  // Makes the rename itself durable. The new content is already in place, so a failure here
  // (some file systems refuse fsync on folders) is not reported as a failed write.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

std::string AtomicFile::read(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    throw atomicError(error, "Could not read " + path.string() + ": " + std::strerror(error));
  }
  std::string contents;
  char buffer[64 * 1024];
  while (true) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      contents.append(buffer, static_cast<size_t>(count));
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      int error = errno;
      ::close(fd);
      throw atomicError(error, "Could not read " + path.string() + ": " + std::strerror(error));
    }
  }
  ::close(fd);
  return contents;
}

}  // namespace murmelvane::platform
