// HTTPS over libcurl, in the network helper program (a process per request, platform/HttpWire.h):
// idle timeout (low-speed limit), optional overall deadline, bodies from memory or a file range,
// responses to memory or a file, cancellation, no automatic redirects, TLS always verified.
// Base-URL overrides from the environment are accepted only for loopback hosts.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Error.h"

namespace murmelvane::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  struct FileRange {
    std::filesystem::path path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  std::optional<FileRange> bodyFile;  // streamed instead of `body` when set
  // No byte for this long fails the request with a timeout.
  std::chrono::milliseconds idleTimeout{60000};
  std::optional<std::chrono::milliseconds> deadline;
  // A successful (2xx) body is streamed here instead of memory; other bodies stay in memory (their
  // first HttpResponse::errorBodyLimit bytes).
  std::optional<std::filesystem::path> responseFile;
  // With `responseFile`, continues a download: a 206 answer whose Content-Range starts at this offset
  // is appended to the file (cut to the offset first); any other successful answer replaces the file.
  std::optional<std::uint64_t> resumeOffset;
  std::function<void(std::uint64_t sent, std::uint64_t total)> onUploadProgress;
  // Bytes received so far and the announced length (0 when unknown); a resumed download counts the
  // part already in the response file.
  std::function<void(std::uint64_t received, std::uint64_t total)> onDownloadProgress;
};

struct HttpResponse {
  // What an answer held in memory may be: a successful body up to `bodyLimit` bytes (no answer
  // these programs ask for comes near it; a longer one fails the request), the first
  // `errorBodyLimit` bytes of any other body (an error text is never longer; the rest is read and
  // dropped), and headers of up to `headersLimit` bytes.
  static constexpr std::size_t bodyLimit = std::size_t{64} << 20;
  static constexpr std::size_t errorBodyLimit = std::size_t{64} << 10;
  static constexpr std::size_t headersLimit = std::size_t{1} << 20;

  int status = 0;
  HttpHeaders headers;  // in arrival order, names as sent
  std::string body;
  std::optional<std::string> header(std::string_view name) const;  // case-insensitive, first
};

// Transport failures. The codes are those the classifications of transient failures are written
// in (timed out -1001, cannot find host -1003, connection lost -1005, ...); the domain is our own
// word, since error.txt, alerts and logs show it.
class HttpError : public Error {
 public:
  enum class Kind { timedOut, cannotConnect, nameResolution, tls, cancelled, invalidURL, other };
  static constexpr const char* domainName = "Network";
  // Codes that `other` may carry besides `unknownCode`.
  static constexpr int unknownCode = -1;
  static constexpr int networkConnectionLostCode = -1005;

  // The code is the kind's own (`codeFor`).
  HttpError(Kind kind, std::string description, std::shared_ptr<const Error> underlying = nullptr);
  HttpError(Kind kind, int code, std::string description, std::shared_ptr<const Error> underlying = nullptr);
  Kind kind() const { return kind_; }
  static const char* kindName(Kind kind);
  static int codeFor(Kind kind);
  // The readable text for a kind ("The request timed out.").
  static std::string defaultDescription(Kind kind);
  // The same naming the host the request went to, as send() reports its failures: "The server
  // <host> could not be found, so this computer looks offline.", "Could not connect to <host>.",
  // "The request to <host> timed out.", … (defaultDescription without a host).
  static std::string describe(Kind kind, std::string_view host);

 private:
  Kind kind_;
};

// The causes kept under an HttpError: curl's own code and text (codes are CURLcode values) ...
class CurlError : public Error {
 public:
  static constexpr const char* domainName = "curl";
  CurlError(int code, std::string description) : Error(domainName, code, std::move(description)) {}
};

// ... and a request body file that went wrong while it was being sent.
class HttpBodyFileError : public Error {
 public:
  static constexpr const char* domainName = "HttpClient";
  enum Code { endedEarly = 1 };
  HttpBodyFileError(Code code, std::string description) : Error(domainName, code, std::move(description)) {}
};

class HttpClient {
 public:
  HttpClient() = default;
  // Runs `helper` in place of the network helper installed with the program (a stand-in, in tests).
  explicit HttpClient(std::filesystem::path helper) : helper_(std::move(helper)) {}
  virtual ~HttpClient() = default;
  // Throws HttpError for transport failures; any HTTP status is a response. Blocks the calling
  // thread; safe to call from several threads at once (each call has its own helper process and
  // connection). What a progress callback throws ends the request and reaches the caller. A helper
  // that falls silent for longer than the idle timeout allows (or outlives the deadline), with room
  // for its start, is ended with its process group: timedOut.
  // `onUploadProgress` and `onDownloadProgress` run on the calling thread. With `responseFile`, the
  // body of a successful response is written there (created 0600, truncated unless resumed) and
  // `body` stays empty; after a transport error the file holds what had arrived. A header name or value
  // holding a line break is refused (kind other) rather than sent.
  virtual HttpResponse send(const HttpRequest& request, std::stop_token stop = {});

  // The value of `environmentVariable` when it is an http(s) URL whose host is loopback
  // (127.0.0.0/8, localhost, [::1]); otherwise `defaultBaseURL`.
  static std::string baseURL(const char* environmentVariable, std::string defaultBaseURL);
  static bool isLoopbackURL(std::string_view url);
  // Percent-encoding for query values and path segments: every byte but the unreserved characters
  // (letters, digits, "-", ".", "_", "~") and those in `alsoKeep` becomes %XX.
  static std::string percentEncode(std::string_view text, std::string_view alsoKeep = "");

 private:
  std::filesystem::path helper_;  // empty: the installed one
};

}  // namespace murmelvane::platform
