// HTTP for both programs: each request runs in the network helper (murmelvane-http), which alone
// links libcurl and the TLS libraries; see platform/HttpWire.h.
#include "platform/HttpClient.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <variant>

#include "platform/ChildEnvironment.h"
#include "platform/HttpWire.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::platform {

namespace {

// Beside the running program (the build tree, or a program installed with it), else where an
// installation puts it (<exe dir>/../libexec/murmelvane), else this build's own.
std::filesystem::path helperPath() {
  namespace fs = std::filesystem;
  const fs::path folder = Paths::executablePath().parent_path();
  std::error_code error;
  for (const fs::path& candidate : {folder / MURMELVANE_HTTP_HELPER_NAME,
                                    (folder / MURMELVANE_HTTP_HELPER_INSTALL_DIR / MURMELVANE_HTTP_HELPER_NAME)
                                        .lexically_normal()}) {
    if (!folder.empty() && fs::is_regular_file(candidate, error)) return candidate;
  }
  return MURMELVANE_HTTP_HELPER_BUILD_PATH;
}

// Dotted-quad 127.a.b.c, each part 0-255 in plain decimal (no shorthand or octal forms, which
// resolvers read differently).
bool isLoopbackIPv4(std::string_view host) {
  int parts = 0;
  while (true) {
    const auto dot = host.find('.');
    const auto part = host.substr(0, dot);
    if (!HttpWire::isDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    const int value = std::atoi(std::string(part).c_str());
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (HttpWire::equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

HttpError::HttpError(Kind kind, std::string description, std::shared_ptr<const Error> underlying)
    : HttpError(kind, codeFor(kind), std::move(description), std::move(underlying)) {}

HttpError::HttpError(Kind kind, int code, std::string description, std::shared_ptr<const Error> underlying)
    : Error(domainName, code, std::move(description), std::move(underlying)), kind_(kind) {}

const char* HttpError::kindName(Kind kind) {
  switch (kind) {
    case Kind::timedOut:
      return "timedOut";
    case Kind::cannotConnect:
      return "cannotConnect";
    case Kind::nameResolution:
      return "nameResolution";
    case Kind::tls:
      return "tls";
    case Kind::cancelled:
      return "cancelled";
    case Kind::invalidURL:
      return "invalidURL";
    case Kind::other:
      return "other";
  }
  return "other";
}

int HttpError::codeFor(Kind kind) {
  switch (kind) {
    case Kind::timedOut:
      return -1001;
    case Kind::cannotConnect:
      return -1004;
    case Kind::nameResolution:
      return -1003;
    case Kind::tls:
      return -1200;
    case Kind::cancelled:
      return -999;
    case Kind::invalidURL:
      return -1000;
    case Kind::other:
      return unknownCode;
  }
  return unknownCode;
}

std::string HttpError::defaultDescription(Kind kind) {
  switch (kind) {
    case Kind::timedOut:
      return "The request timed out.";
    case Kind::cannotConnect:
      return "Could not connect to the server.";
    case Kind::nameResolution:
      return "A server with the specified hostname could not be found.";
    case Kind::tls:
      return "A TLS error occurred and a secure connection to the server cannot be made.";
    case Kind::cancelled:
      return "The request was cancelled.";
    case Kind::invalidURL:
      return "The URL is not valid.";
    case Kind::other:
      return "The request failed.";
  }
  return "The request failed.";
}

std::string HttpError::describe(Kind kind, std::string_view host) {
  if (host.empty()) return defaultDescription(kind);
  const std::string name(host);
  switch (kind) {
    case Kind::timedOut:
      return "The request to " + name + " timed out.";
    case Kind::cannotConnect:
      return "Could not connect to " + name + ".";
    case Kind::nameResolution:
      // Our hosts are fixed names: one that cannot be looked up almost always means no network.
      return "The server " + name + " could not be found, so this computer looks offline.";
    case Kind::tls:
      return "A TLS error occurred and a secure connection to " + name + " cannot be made.";
    case Kind::cancelled:
    case Kind::invalidURL:
    case Kind::other:
      break;
  }
  return defaultDescription(kind);
}

HttpResponse HttpClient::send(const HttpRequest& request, std::stop_token stop) {
  ThreadChecks::assertMayBlock("HTTP request");
  using Kind = HttpError::Kind;
  if (stop.stop_requested()) throw HttpError(Kind::cancelled, HttpError::defaultDescription(Kind::cancelled));

  ProcessOptions options;
  options.executable = helper_.empty() ? helperPath() : helper_;
  // The key travels in the request: what the helper inherits needs none of ours.
  options.environment = ChildEnvironment::forNetwork();
  options.input = HttpWire::encodeRequest(request);
  // The frames are read as they come; what is kept is only for a helper that fails unexpectedly.
  options.keepAtMost = 4096;
  // The helper ends at once on SIGTERM; a transfer it leaves half done is what a cancel leaves.
  options.terminationGrace = std::chrono::milliseconds(500);
  // A helper at work speaks whenever bytes move, and its transfer fails once none have moved for the
  // idle timeout, or at the deadline. One silent for longer, or past the deadline, with room for its
  // start and its last write (a large download's flush to disk), hangs or is not ours: it is ended.
  const auto room = std::max<std::chrono::milliseconds>(request.idleTimeout, std::chrono::seconds(5));
  options.quietTimeout = request.idleTimeout + room;
  if (request.deadline) options.timeout = *request.deadline + room;

  // A progress callback that throws ends the request, as the caller's own stop does.
  std::stop_source ending;
  std::stop_callback forward(stop, [&ending] { ending.request_stop(); });
  std::exception_ptr callbackException;
  std::optional<HttpWire::Frame> last;
  bool malformed = false;
  HttpWire::FrameReader reader;
  options.onStdout = [&](std::string_view bytes) {
    if (callbackException || malformed) return;
    try {
      reader.append(bytes);
      while (auto frame = reader.next()) {
        if (const auto* upload = std::get_if<HttpWire::UploadProgress>(&*frame)) {
          if (request.onUploadProgress) request.onUploadProgress(upload->sent, upload->total);
        } else if (const auto* download = std::get_if<HttpWire::DownloadProgress>(&*frame)) {
          if (request.onDownloadProgress) request.onDownloadProgress(download->received, download->total);
        } else {
          last = std::move(frame);
        }
      }
    } catch (const HttpWire::Malformed&) {
      malformed = true;
      ending.request_stop();
    } catch (...) {
      callbackException = std::current_exception();
      ending.request_stop();
    }
  };

  ProcessResult result;
  try {
    result = Process::run(options, ending.get_token());
  } catch (const ProcessError& error) {
    throw HttpError(Kind::other, "Could not start the request.", std::make_shared<ProcessError>(error));
  }
  if (callbackException) std::rethrow_exception(callbackException);
  // An answer that arrived whole stands, even when a stop came as it did.
  if (last && !malformed && !reader.hasPartialFrame()) {
    if (auto* response = std::get_if<HttpResponse>(&*last)) return std::move(*response);
    if (auto* error = std::get_if<HttpError>(&*last)) throw std::move(*error);
  }
  if (stop.stop_requested()) throw HttpError(Kind::cancelled, HttpError::defaultDescription(Kind::cancelled));
  if (result.timedOut) {
    throw HttpError(Kind::timedOut, HttpError::describe(Kind::timedOut, HttpWire::hostOf(request.url)),
                    std::make_shared<ProcessError>(0, "The network helper " + options.executable.string() +
                                                          " stopped answering and was ended."));
  }
  // The helper ended without an answer: killed, crashed, or not this version's.
  const bool refused = !malformed && !result.terminatingSignal && result.exitStatus == HttpWire::refusedRequestStatus;
  std::string what = "The network helper " + options.executable.string();
  if (malformed) {
    what += " answered in a form this version does not read.";
  } else if (result.terminatingSignal) {
    what += " ended with signal " + std::to_string(*result.terminatingSignal) + ".";
  } else if (refused) {
    what += " refused the request.";
  } else {
    what += " ended with status " + std::to_string(result.exitStatus) + " and no answer.";
  }
  const std::string output = Process::combinedOutput("", result.standardError);
  if (!output.empty()) what += " " + output;
  const auto cause = std::make_shared<ProcessError>(result.terminatingSignal.value_or(0), what);
  // The programs were installed again while this one runs: the helper now there is another version's.
  if (refused) {
    throw HttpError(Kind::other,
                    "The network helper installed beside this program is of another version. Start the "
                    "program again.",
                    cause);
  }
  throw HttpError(Kind::other, HttpError::networkConnectionLostCode,
                  "The network connection to " + HttpWire::hostOf(request.url) + " was lost.", cause);
}

std::string HttpClient::baseURL(const char* environmentVariable, std::string defaultBaseURL) {
  const char* value = environmentVariable != nullptr ? std::getenv(environmentVariable) : nullptr;
  if (value == nullptr || value[0] == '\0' || !isLoopbackURL(value)) return defaultBaseURL;
  return value;
}

bool HttpClient::isLoopbackURL(std::string_view url) {
  // Anything that could make a resolver or URL parser see a different host is refused outright.
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || c == '\\') return false;
  }
  std::string_view rest;
  if (url.size() >= 7 && HttpWire::equalsIgnoringCase(url.substr(0, 7), "http://")) {
    rest = url.substr(7);
  } else if (url.size() >= 8 && HttpWire::equalsIgnoringCase(url.substr(0, 8), "https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  const auto authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  if (authority.find('@') != std::string_view::npos) return false;  // user info hides the real host

  std::string_view host;
  std::string_view portPart;
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    portPart = authority.substr(close + 1);
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    portPart = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
  }
  if (!portPart.empty()) {
    if (portPart[0] != ':') return false;
    const auto port = portPart.substr(1);
    if (!HttpWire::isDigits(port) || port.size() > 5 || std::atoi(std::string(port).c_str()) > 65535) return false;
  }
  return HttpWire::equalsIgnoringCase(host, "localhost") || host == "[::1]" || isLoopbackIPv4(host);
}

std::string HttpClient::percentEncode(std::string_view text, std::string_view alsoKeep) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved || (byte < 0x80 && alsoKeep.find(c) != std::string_view::npos)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace murmelvane::platform
