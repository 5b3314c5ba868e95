// The model hub's wire form on a loopback server: the hub's HEAD answer for a large file (a redirect to
// its download host with the file's SHA-256 and size as X-Linked-Etag and X-Linked-Size), and the
// download host's answers, whole or from a byte range.
#pragma once

#include <cstddef>
#include <string>

#include "support/FakeHttpServer.h"

namespace murmelvane::testing {

struct FakeModelHub {
  // Where the hub sends a file, on the same server.
  static std::string downloadPath(const std::string& fileName) { return "/cdn/xet/" + fileName; }
  static std::string hubPath(const std::string& fileName) {
    return "/ggerganov/whisper.cpp/resolve/main/" + fileName;
  }

  static FakeResponse announcement(const std::string& sha256, std::size_t size, std::string location);
  // The whole file, or from "Range: bytes=N-" on with its Content-Range (206).
  static FakeResponse ranged(const std::string& bytes, const RecordedRequest& request);
  // Serves `bytes` as `fileName`: the announcement with their own SHA-256 and size, and the ranged file.
  static void serve(FakeHttpServer& server, const std::string& fileName, const std::string& bytes);
  static std::string sha256(const std::string& bytes);
};

}  // namespace murmelvane::testing
