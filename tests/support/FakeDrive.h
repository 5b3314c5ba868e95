// A loopback stand-in for Google Drive's resumable uploads, speaking its wire format: upload
// sessions for new files and new versions, transfers with Content-Range, "308" answers with a
// Range, status queries ("bytes */total"), and scripted trouble (refused sessions, server errors,
// partial progress, a connection that stalls mid-transfer). Bodies are streamed and only counted
// and hashed, so gigabyte uploads keep its memory flat. MURMELVANE_GOOGLE_UPLOAD_BASE_URL points at
// it while it lives.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace httplib {
class Server;
}

namespace murmelvane::testing {

// FNV-1a over a byte stream, so a file's content can be compared with what arrived.
struct ContentHash {
  std::uint64_t value = 1469598103934665603ull;
  void add(const char* data, std::size_t size);
  static std::uint64_t ofFile(const std::string& path);
};

class FakeDrive {
 public:
  // `validToken` says whether a bearer token is accepted (FakeGoogle's tokens, usually).
  explicit FakeDrive(std::function<bool(const std::string&)> validToken);
  ~FakeDrive();
  FakeDrive(const FakeDrive&) = delete;
  FakeDrive& operator=(const FakeDrive&) = delete;

  std::string baseURL() const;

  struct StoredFile {
    std::string id;
    std::string name;
    std::string mimeType;
    std::vector<std::string> parents;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    int versions = 0;
  };
  std::map<std::string, StoredFile> files() const;

  struct SessionStart {
    std::string method;  // POST or PATCH
    std::string fileId;  // for PATCH
    platform::Json metadata;
    std::string uploadType;    // X-Upload-Content-Type
    std::string uploadLength;  // X-Upload-Content-Length
    std::string authorization;
  };
  std::vector<SessionStart> sessionStarts() const;

  struct Transfer {
    std::string contentRange;  // "" when absent
    std::uint64_t contentLength = 0;
    std::uint64_t bytesRead = 0;
    int status = 0;
    bool statusQuery = false;
  };
  std::vector<Transfer> transfers() const;

  // What the next transfer requests meet, in order; afterwards they complete normally.
  struct Trouble {
    enum class Kind { status, partial, stall };
    Kind kind = Kind::status;
    int status = 503;             // for `status`: answered after reading the body, keeping none of it
    std::uint64_t keepBytes = 0;  // `partial`: keep this many bytes, answer 308; `stall`: keep, then stall
    std::chrono::milliseconds stall{0};
  };
  void addTransferTrouble(Trouble trouble);
  // The next session start is answered with this status and body.
  void refuseNextSession(int status, std::string body);

 private:
  struct Session {
    std::string fileId;  // empty until created
    bool replacing = false;
    platform::Json metadata;
    std::uint64_t total = 0;
    std::uint64_t received = 0;
    ContentHash hash;
    bool complete = false;
  };

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  ScopedEnvironment upload_;
  std::function<bool(const std::string&)> validToken_;

  mutable std::mutex mutex_;
  std::map<std::string, StoredFile> files_;
  std::map<std::string, Session> sessions_;
  std::vector<SessionStart> starts_;
  std::vector<Transfer> transfers_;
  std::deque<Trouble> troubles_;
  std::optional<std::pair<int, std::string>> refusal_;
  int nextId_ = 1;
};

}  // namespace murmelvane::testing
