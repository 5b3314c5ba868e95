// A loopback HTTP server for tests: records every request and plays scripted answers per route,
// including slow, stalled and delayed ones.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace murmelvane::testing {

using FakeHeaders = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;    // decoded, without the query
  std::string target;  // the request target exactly as sent (path and query, still encoded)
  std::string query;   // raw query string after "?", "" when none
  // Names as sent, ordered by name (the server library keeps no arrival order and drops headers
  // whose value is empty).
  FakeHeaders headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive, first
};

struct FakeResponse {
  int status = 200;
  FakeHeaders headers;
  std::string body;
  // Waited before anything of the answer is sent.
  std::chrono::milliseconds delay{0};
  // The body goes out in pieces: after the first `afterBytes` bytes the server waits `duration`.
  // Pauses must be in ascending order of `afterBytes`.
  struct Pause {
    std::size_t afterBytes = 0;
    std::chrono::milliseconds duration{0};
  };
  std::vector<Pause> pauses;
  // The connection is closed after this many bytes of the body (the announced length stays the whole
  // body's), as when a network drops mid-transfer.
  std::optional<std::size_t> closeAfterBytes;
  // By default the server library answers a Range request from the whole body (206 and the slice);
  // set, the whole body goes out as it is, as from a host that ignores ranges.
  bool ignoreRange = false;

  static FakeResponse text(int status, std::string body, std::string contentType = "text/plain");
  static FakeResponse json(int status, std::string body);
  // Sends `bytesBeforeStall` bytes of the body, then nothing for `stall` (the rest follows if the
  // client is still there).
  static FakeResponse stalling(std::string body, std::size_t bytesBeforeStall,
                               std::chrono::milliseconds stall);
  // Sends the first `bytesBeforeCut` bytes of the body, then drops the connection.
  static FakeResponse cut(int status, std::string body, std::size_t bytesBeforeCut);
  // Sends the body one byte every `interval`.
  static FakeResponse trickling(std::string body, std::chrono::milliseconds interval);
  // A resumable upload's "308 Resume Incomplete" after `receivedBytes` bytes ("Range: bytes=0-N-1",
  // no Range header when nothing was received).
  static FakeResponse resumeIncomplete(std::uint64_t receivedBytes);
};

class FakeHttpServer {
 public:
  using Handler = std::function<FakeResponse(const RecordedRequest&)>;

  // Listens on 127.0.0.1 on a free port, serving from its own threads until destroyed.
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  std::string baseURL() const;  // "http://127.0.0.1:<port>"

  // Routes by method and exact (decoded) path; later registrations win over earlier ones.
  void on(std::string method, std::string path, Handler handler);
  void on(std::string method, std::string path, FakeResponse response);
  // Routes by method and a regular expression matched against the whole path.
  void onRegex(std::string method, const std::string& pathPattern, Handler handler);
  void onRegex(std::string method, const std::string& pathPattern, FakeResponse response);

  // Every request received so far, in arrival order (unknown routes included; they get 404).
  std::vector<RecordedRequest> requests() const;
  // Waits until at least `count` requests arrived; false on timeout.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // Wakes every delayed or stalled answer and stops serving. Called by the destructor. The port is
  // held (bound, never listening) from before the server stops listening for as long as the object
  // lives, so that a stopped server's address keeps refusing: freed, even for a moment, another
  // test's server could take it and answer in its place.
  void stop();

  // Waits `duration` unless the server stops first; true when the full time passed.
  bool sleepUnlessStopped(std::chrono::milliseconds duration) const;

 private:
  struct Route {
    std::string method;
    std::optional<std::string> exactPath;
    std::optional<std::regex> pattern;
    Handler handler;
  };

  FakeResponse answer(const RecordedRequest& request);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  int heldPort_ = -1;  // the socket that keeps the port once stopped

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Route> routes_;
  std::vector<RecordedRequest> requests_;
  bool stopping_ = false;
};

}  // namespace murmelvane::testing
