// The model hub's answers on a loopback server.
#include "support/FakeModelHub.h"

#include <algorithm>

#include "platform/TempDir.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/TestEnvironment.h"

namespace murmelvane::testing {

std::string FakeModelHub::sha256(const std::string& bytes) {
  platform::TempDir scratch;
  const auto file = scratch.path() / "bytes";
  writeFile(file, bytes);
  return platform::WhisperModelStore::sha256OfFile(file).value_or("");
}

FakeResponse FakeModelHub::announcement(const std::string& sha256, std::size_t size, std::string location) {
  FakeResponse response;
  response.status = 302;
  response.headers = {{"Location", std::move(location)},
                      {"X-Linked-Etag", "\"" + sha256 + "\""},
                      {"X-Linked-Size", std::to_string(size)}};
  return response;
}

FakeResponse FakeModelHub::ranged(const std::string& bytes, const RecordedRequest& request) {
  FakeResponse response = FakeResponse::text(200, bytes, "application/octet-stream");
  response.ignoreRange = true;
  const auto range = request.header("Range");
  if (range && range->starts_with("bytes=") && range->ends_with("-")) {
    const std::size_t first = std::stoull(range->substr(6, range->size() - 7));
    response.status = 206;
    response.body = bytes.substr(std::min(first, bytes.size()));
    response.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                       std::to_string(bytes.size() - 1) + "/" +
                                                       std::to_string(bytes.size()));
  }
  return response;
}

void FakeModelHub::serve(FakeHttpServer& server, const std::string& fileName, const std::string& bytes) {
  server.on("HEAD", hubPath(fileName), announcement(sha256(bytes), bytes.size(), downloadPath(fileName)));
  server.on("GET", downloadPath(fileName),
            [bytes](const RecordedRequest& request) { return ranged(bytes, request); });
}

}  // namespace murmelvane::testing
