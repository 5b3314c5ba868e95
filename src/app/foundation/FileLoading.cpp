// The background whole-file read.
#include "app/foundation/FileLoading.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Error.h"

namespace murmelvane::app {

namespace {

std::string readWholeFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error::fromErrno(errno, "Could not open " + path.string());
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      const int failure = errno;
      ::close(fd);
      throw Error::fromErrno(failure, "Could not read " + path.string());
    }
    if (count == 0) break;
    data.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return data;
}

}  // namespace

std::future<std::string> loadFileData(const std::filesystem::path& path) {
  return std::async(std::launch::async, [path] { return readWholeFile(path); });
}

}  // namespace murmelvane::app
