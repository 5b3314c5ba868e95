// The network helper: reads one request (platform/HttpWire.h) on its standard input, sends it, and
// writes the progress the caller follows and then the response or the error on its standard output.
// HttpClient starts one per request, so only this short-lived program maps the TLS libraries.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "http/CurlTransport.h"
#include "platform/HttpWire.h"

namespace {

using murmelvane::platform::HttpError;
using murmelvane::platform::HttpWire;

std::string readAll(int fd) {
  std::string bytes;
  char buffer[1 << 16];
  while (true) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0) {
      return bytes;
    } else if (errno != EINTR) {
      throw HttpError(HttpError::Kind::other, "The request could not be read.");
    }
  }
}

// A caller that has gone cannot take the rest: the helper ends (and with it the transfer).
void writeFrame(const HttpWire::Frame& frame) {
  const std::string bytes = HttpWire::encodeFrame(frame);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) ::_exit(3);
    done += static_cast<std::size_t>(count);
  }
}

}  // namespace

int main() {
  // The request belongs to the program that asked for it: when that program ends, so does this one.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGPIPE, SIG_IGN);
  try {
    auto request = HttpWire::decodeRequest(readAll(STDIN_FILENO));
    // Reported whether the caller follows it or not: the caller ends a helper that stays silent for
    // longer than a transfer may, and a transfer at work moves bytes within its idle timeout.
    request.onUploadProgress = [](std::uint64_t sent, std::uint64_t total) {
      writeFrame(HttpWire::UploadProgress{sent, total});
    };
    request.onDownloadProgress = [](std::uint64_t received, std::uint64_t total) {
      writeFrame(HttpWire::DownloadProgress{received, total});
    };
    writeFrame(murmelvane::http::sendOverCurl(request));
  } catch (const HttpError& error) {
    writeFrame(error);
  } catch (const HttpWire::Malformed& error) {
    std::fprintf(stderr, "murmelvane-http: the request is not one this helper reads (%s)\n", error.what());
    return HttpWire::refusedRequestStatus;
  } catch (const std::exception& error) {
    writeFrame(HttpError(HttpError::Kind::other, HttpError::defaultDescription(HttpError::Kind::other),
                         std::make_shared<murmelvane::Error>("HttpClient", 0, error.what())));
  }
  return 0;
}
