// The one-shot HTTP listener on 127.0.0.1 that receives the browser's OAuth redirect (RFC 8252),
// for the calendar's sign-in and the Drive folder picker. Only a GET of "/" addressed to
// 127.0.0.1:<port> that carries the flow's own state ends the wait; anything else (a favicon, a
// pre-connect, a probe from another local program, a redirect of another flow) gets a 404 and the
// listener keeps waiting. Connections are read side by side, so one that sends nothing (a pre-connect,
// a local program holding it open) never delays the redirect; when many are open the oldest is
// closed. Pages are HTML-escaped and sent with a restrictive Content-Security-Policy.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace murmelvane::platform {

class LoopbackRedirectError : public Error {
 public:
  static constexpr const char* errorDomain = "LoopbackRedirect";
  enum class Kind {
    startFailed = 1,      // the socket could not be opened on 127.0.0.1
    timedOut = 2,         // no redirect of this flow before the deadline, or a socket failure
    denied = 3,           // the redirect carried an "error" value (see value())
    invalidCallback = 4,  // the flow's redirect lacked what the flow needs
    cancelled = 5,        // cancel(), or the caller's stop
  };
  LoopbackRedirectError(Kind kind, std::string description, std::string value = "");
  Kind kind() const { return kind_; }
  const std::string& value() const { return value_; }

 private:
  Kind kind_;
  std::string value_;
};

class LoopbackRedirectListener {
 public:
  // Renders a whole HTML document; `message` is already HTML-escaped.
  using PageRenderer = std::function<std::string(bool success, const std::string& message)>;

  struct Options {
    std::string expectedState;  // compared in constant time
    std::string successMessage;
    std::string deniedPrefix;  // followed by the redirect's "error" value
    // When set, the flow's redirect must carry a non-empty "code"; else this failure page and
    // invalidCallback.
    std::optional<std::string> missingCodeMessage;
    // Of a parameter named twice, the later value counts (else the first).
    bool laterParameterWins = false;
    PageRenderer renderPage;
  };

  explicit LoopbackRedirectListener(Options options);
  ~LoopbackRedirectListener();
  LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
  LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

  // Binds 127.0.0.1 on a port the system chooses. Throws LoopbackRedirectError(startFailed).
  void start();
  std::uint16_t port() const;
  // "http://127.0.0.1:<port>", without a path or a trailing slash.
  std::string redirectURI() const;

  // Blocks the calling thread until the flow's redirect arrives, for at least 1 s and at most
  // max(timeout, 1 s). Returns the redirect's query parameters (percent-decoded). Throws
  // LoopbackRedirectError. Called once; the socket is closed when it returns.
  std::map<std::string, std::string> waitForRedirect(std::chrono::milliseconds timeout,
                                                     std::stop_token stop = {});
  // Any thread, any number of times: a waiting call ends with `cancelled` within 250 ms, and a
  // later call fails at once.
  void cancel();

  // The page presets of the two flows.
  static std::string calendarPage(bool success, const std::string& message);
  static std::string drivePickerPage(bool success, const std::string& message);
  // & < > " ' as entities.
  static std::string htmlEscaped(std::string_view text);

 private:
  enum class Handled { keepWaiting, finished };
  Handled handle(int connection, const std::string& head, std::map<std::string, std::string>& parameters);
  int takeSocket();

  Options options_;
  mutable std::mutex mutex_;
  int socket_ = -1;
  std::uint16_t port_ = 0;
  bool cancelled_ = false;
  bool waiting_ = false;
};

}  // namespace murmelvane::platform
