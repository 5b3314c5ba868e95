// The background whole-file read.
#include "app/ai/FileLoading.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <optional>

#include "platform/Error.h"
#include "platform/RegularFile.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

namespace {

// nullopt when the stop came first.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::stop_token stop) {
  // Session recordings: never a link, a FIFO or a device in their place.
  const platform::RegularFile::Descriptor file =
      platform::RegularFile::open(path, platform::RegularFile::Links::refuse, platform::RegularFile::audioLimit);
  const int fd = file.fd();
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    if (stop.stop_requested()) return std::nullopt;
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw Error::fromErrno(errno, "Could not read " + path.string());
    }
    if (count == 0) break;
    data.append(buffer, static_cast<std::size_t>(count));
    if (data.size() > platform::RegularFile::audioLimit) {
      throw Error::fromErrno(EFBIG, "Could not read " + path.string());
    }
  }
  return data;
}

struct Outcome {
  std::optional<std::string> bytes;
  std::exception_ptr failure;
};

}  // namespace

std::string loadFileData(const std::filesystem::path& path, std::stop_token stop) {
  auto outcome = std::make_shared<Outcome>();
  // The read is this call's own: it waits for it before it returns.
  platform::TaskRoot reading;
  platform::Tasks::Handle task = reading.run([path, outcome](std::stop_token taskStop) {
    try {
      outcome->bytes = readWholeFile(path, taskStop);
    } catch (...) {
      outcome->failure = std::current_exception();
    }
  });
  {
    // The caller's stop reaches the read; waiting is then short (one chunk at most).
    std::stop_callback forward(stop, [&task] { task.requestStop(); });
    task.wait();
  }
  if (outcome->failure) std::rethrow_exception(outcome->failure);
  if (!outcome->bytes) throw platform::TaskCancelled();
  return std::move(*outcome->bytes);
}

}  // namespace murmelvane::app
