// The one-shot HTTP listener on 127.0.0.1 that receives the browser's OAuth redirect (RFC 8252),
// for the calendar's sign-in and the Drive folder picker. Only a GET of "/" addressed to
// 127.0.0.1:<port> that carries the flow's own state ends the wait; anything else (a favicon, a
// pre-connect, a probe from another local program, a redirect of another flow) gets a 404 and the
// listener keeps waiting. Connections are read side by side, so one that sends nothing (a pre-connect,
// a local program holding it open) never delays the redirect; when many are open the oldest is
// closed. The flow's own work on the redirect (the code's exchange) can run while the browser waits,
// so that its page tells how the sign-in ended. Pages are HTML-escaped, known secrets redacted, and
// sent with a restrictive Content-Security-Policy.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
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
  // The flow's work on its redirect's parameters, run while the browser waits for its page. `stop`
  // is requested at the wait's deadline, at cancel() and at the caller's stop.
  using Completion =
      std::function<void(const std::map<std::string, std::string>& parameters, std::stop_token stop)>;
  // The failure page's message for what a completion threw: what happened in plain words and what to do.
  using FailureMessage = std::function<std::string(const std::exception& error)>;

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
    // For a completion's failure; without one, the error's own words.
    FailureMessage failureMessage = {};
    // The page's words for a refusal on Google's page, given the redirect's "error" value; without
    // one, `deniedPrefix` and that value. The thrown error keeps those either way.
    std::function<std::string(const std::string& error)> deniedPage = {};
    // The failure page's message when a completion ran past the deadline or was cancelled.
    std::string timedOutMessage = "The sign-in took too long to finish. Start it again from Murmelvane.";
    std::string cancelledMessage = "The sign-in was cancelled in Murmelvane.";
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
  //
  // With a completion, the browser's page waits for it, within the same deadline: the success page
  // once it returned; the failure page when it threw, with Options::failureMessage's words, and then
  // its exception leaves this call; the failure page and `timedOut` (or `cancelled`) when the
  // deadline (or cancel(), or the caller's stop) came first.
  std::map<std::string, std::string> waitForRedirect(std::chrono::milliseconds timeout,
                                                     std::stop_token stop = {},
                                                     const Completion& complete = {});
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
  Handled handle(int connection, const std::string& head, std::map<std::string, std::string>& parameters,
                 const Completion& complete, std::chrono::steady_clock::time_point deadline);
  // Runs the completion with a stop of its own, requested at the deadline or by cancel().
  void runCompletion(const Completion& complete, const std::map<std::string, std::string>& parameters,
                     std::chrono::steady_clock::time_point deadline);
  void writePage(int connection, bool success, std::string_view message) const;
  int takeSocket();

  Options options_;
  mutable std::mutex mutex_;
  int socket_ = -1;
  std::uint16_t port_ = 0;
  bool cancelled_ = false;
  bool waiting_ = false;
  // The running completion's stop, for cancel(); null while none runs.
  std::shared_ptr<std::stop_source> completing_;
};

}  // namespace murmelvane::platform
