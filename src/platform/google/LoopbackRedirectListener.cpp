// The loopback redirect listener: socket, accept loop, request checks and answer pages.
#include "platform/google/LoopbackRedirectListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/google/OAuthPKCE.h"

namespace murmelvane::platform {

namespace {

using Kind = LoopbackRedirectError::Kind;
using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t requestLimit = 8192;
// Long enough for a failure told in plain words with what to do; short enough that a reflected value
// cannot fill a page.
constexpr std::size_t messageLimit = 1000;
// Connections open at once; the oldest is closed to make room for a new one, so that no number of
// idle local clients can keep the browser's own connection out.
constexpr std::size_t connectionLimit = 32;
constexpr std::string_view notFound =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Writes everything it can; a peer that went away is no failure of the flow.
void writeAll(int socket, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string pageReply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
         "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
         "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Whether a request head has arrived whole (up to its blank line), or as much of it as is read.
bool headComplete(std::string_view head) {
  return head.size() >= requestLimit || head.find("\r\n\r\n") != std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

std::map<std::string, std::string> queryParameters(std::string_view query, bool laterWins) {
  std::map<std::string, std::string> parameters;
  for (const auto& item : Text::split(query, "&")) {
    if (item.empty()) continue;
    const auto equals = item.find('=');
    std::string name = percentDecoded(std::string_view(item).substr(0, equals));
    std::string value =
        equals == std::string::npos ? "" : percentDecoded(std::string_view(item).substr(equals + 1));
    if (laterWins) {
      parameters[std::move(name)] = std::move(value);
    } else {
      parameters.try_emplace(std::move(name), std::move(value));
    }
  }
  return parameters;
}

std::optional<std::string> headerValue(std::string_view head, std::string_view name) {
  for (const auto& line : Text::split(head, "\r\n")) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (Text::lowercased(line.substr(0, colon)) != Text::lowercased(name)) continue;
    return Text::trim(line.substr(colon + 1));
  }
  return std::nullopt;
}

std::string capped(std::string_view text) {
  if (text.size() <= messageLimit) return std::string(text);
  return Text::truncateBytes(text, messageLimit) + "\u2026";
}

}  // namespace

LoopbackRedirectError::LoopbackRedirectError(Kind kind, std::string description, std::string value)
    : Error(errorDomain, static_cast<int>(kind), std::move(description)),
      kind_(kind),
      value_(std::move(value)) {}

LoopbackRedirectListener::LoopbackRedirectListener(Options options) : options_(std::move(options)) {}

LoopbackRedirectListener::~LoopbackRedirectListener() {
  const int socket = takeSocket();
  if (socket >= 0) ::close(socket);
}

int LoopbackRedirectListener::takeSocket() {
  std::lock_guard lock(mutex_);
  const int socket = socket_;
  socket_ = -1;
  return socket;
}

void LoopbackRedirectListener::start() {
  const auto fail = [](int socket) {
    if (socket >= 0) ::close(socket);
    return LoopbackRedirectError(Kind::startFailed, "Failed to start local OAuth server");
  };
  // Non-blocking: the wait takes every connection waiting, until there is none.
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) throw fail(-1);
  const int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw fail(socket);
  if (::listen(socket, static_cast<int>(connectionLimit)) != 0) throw fail(socket);
  socklen_t length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) throw fail(socket);
  const std::uint16_t port = ntohs(address.sin_port);
  if (port == 0) throw fail(socket);
  std::lock_guard lock(mutex_);
  socket_ = socket;
  port_ = port;
}

std::uint16_t LoopbackRedirectListener::port() const {
  std::lock_guard lock(mutex_);
  return port_;
}

std::string LoopbackRedirectListener::redirectURI() const {
  return "http://127.0.0.1:" + std::to_string(port());
}

void LoopbackRedirectListener::cancel() {
  std::shared_ptr<std::stop_source> completing;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    completing = completing_;
    // While a wait runs it owns the socket: shutting it down wakes the poll, and the wait closes it.
    if (socket_ >= 0) {
      ::shutdown(socket_, SHUT_RDWR);
      if (!waiting_) {
        ::close(socket_);
        socket_ = -1;
      }
    }
  }
  // Outside the lock: the stop runs the completion's own stop callbacks.
  if (completing) completing->request_stop();
}

std::map<std::string, std::string> LoopbackRedirectListener::waitForRedirect(
    std::chrono::milliseconds timeout, std::stop_token stop, const Completion& complete) {
  int socket = -1;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_ || socket_ < 0 || waiting_) {
      throw LoopbackRedirectError(Kind::cancelled, "The sign-in was cancelled.");
    }
    waiting_ = true;
    socket = socket_;
  }
  std::stop_callback onStop(stop, [this] { cancel(); });
  struct Cleanup {
    LoopbackRedirectListener& listener;
    ~Cleanup() {
      const int socket = listener.takeSocket();
      if (socket >= 0) ::close(socket);
      std::lock_guard lock(listener.mutex_);
      listener.waiting_ = false;
    }
  } cleanup{*this};

  const auto isCancelled = [this] {
    std::lock_guard lock(mutex_);
    return cancelled_;
  };
  const auto cancelledError = [] {
    return LoopbackRedirectError(Kind::cancelled, "The sign-in was cancelled.");
  };
  const auto timedOut = [] { return LoopbackRedirectError(Kind::timedOut, "OAuth flow timed out"); };

  // Every connection is read as its bytes come, side by side: one that sends nothing (a browser's
  // pre-connect, a local program that holds it open) never makes the redirect wait behind it.
  struct Connection {
    int fd = -1;
    std::string head;
  };
  struct OpenConnections {
    std::vector<Connection> list;
    ~OpenConnections() {
      for (const auto& connection : list) {
        if (connection.fd >= 0) ::close(connection.fd);
      }
    }
  } open;

  const auto deadline =
      SteadyClock::now() + std::max<std::chrono::milliseconds>(timeout, std::chrono::seconds(1));
  std::vector<pollfd> descriptors;
  while (true) {
    if (isCancelled()) throw cancelledError();
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (remaining.count() <= 0) throw timedOut();
    descriptors.assign(1, pollfd{socket, POLLIN, 0});
    for (const auto& connection : open.list) descriptors.push_back(pollfd{connection.fd, POLLIN, 0});
    const int slice = static_cast<int>(std::clamp<long long>(remaining.count(), 1, 250));
    const int ready = ::poll(descriptors.data(), descriptors.size(), slice);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0 || (descriptors[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      if (isCancelled()) throw cancelledError();
      throw timedOut();
    }

    // What arrived on the open connections, in the order they came; a head that is whole, or that
    // its sender ended, is answered.
    for (std::size_t i = 0; i < open.list.size(); ++i) {
      if (descriptors[i + 1].revents == 0) continue;
      Connection& connection = open.list[i];
      bool ended = false;
      char buffer[2048];
      const ssize_t count =
          ::recv(connection.fd, buffer, std::min(sizeof buffer, requestLimit - connection.head.size()),
                 MSG_DONTWAIT);
      if (count > 0) {
        connection.head.append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        ended = true;
      }
      if (!ended && !headComplete(connection.head)) continue;
      std::map<std::string, std::string> parameters;
      const Handled handled = connection.head.empty()
                                  ? Handled::keepWaiting
                                  : handle(connection.fd, connection.head, parameters, complete, deadline);
      ::close(connection.fd);
      connection.fd = -1;
      if (handled == Handled::finished) return parameters;
    }
    std::erase_if(open.list, [](const Connection& connection) { return connection.fd < 0; });

    // Every connection waiting is taken at once, so that a burst of them never fills the queue the
    // browser's has to get through.
    while ((descriptors[0].revents & POLLIN) != 0) {
      const int connection = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (isCancelled()) throw cancelledError();
        throw timedOut();
      }
      if (open.list.size() >= connectionLimit) {
        ::close(open.list.front().fd);
        open.list.erase(open.list.begin());
      }
      open.list.push_back(Connection{connection, {}});
    }
  }
}

LoopbackRedirectListener::Handled LoopbackRedirectListener::handle(
    int connection, const std::string& head, std::map<std::string, std::string>& parameters,
    const Completion& complete, SteadyClock::time_point deadline) {
  const auto lineEnd = head.find("\r\n");
  // A request line its sender ended before it was whole is no redirect.
  if (lineEnd == std::string::npos) {
    writeAll(connection, notFound);
    return Handled::keepWaiting;
  }
  const auto parts = Text::split(std::string_view(head).substr(0, lineEnd), " ");
  const std::string expectedHost = "127.0.0.1:" + std::to_string(port());
  if (parts.size() != 3 || parts[0] != "GET" || !parts[1].starts_with("/") ||
      headerValue(head, "Host") != expectedHost) {
    writeAll(connection, notFound);
    return Handled::keepWaiting;
  }
  const auto question = parts[1].find('?');
  const std::string path = parts[1].substr(0, question);
  if (path != "/" || question == std::string::npos) {
    writeAll(connection, notFound);
    return Handled::keepWaiting;
  }
  auto query = queryParameters(std::string_view(parts[1]).substr(question + 1), options_.laterParameterWins);
  const auto state = query.find("state");
  if (state == query.end() || !OAuthPKCE::constantTimeEquals(state->second, options_.expectedState)) {
    writeAll(connection, notFound);
    return Handled::keepWaiting;
  }

  const auto page = [this, connection](bool success, std::string_view message) {
    writePage(connection, success, message);
  };
  if (const auto error = query.find("error"); error != query.end() && !error->second.empty()) {
    page(false, options_.deniedPage ? options_.deniedPage(capped(error->second))
                                    : options_.deniedPrefix + error->second);
    throw LoopbackRedirectError(Kind::denied, options_.deniedPrefix + capped(error->second), error->second);
  }
  // The authorization code is a secret from here on: its exchange, and any error that quotes the
  // redirect, must not show it.
  if (const auto code = query.find("code"); code != query.end()) Log::registerSecret(code->second);
  if (options_.missingCodeMessage) {
    const auto code = query.find("code");
    if (code == query.end() || code->second.empty()) {
      page(false, *options_.missingCodeMessage);
      throw LoopbackRedirectError(Kind::invalidCallback, "Invalid OAuth callback");
    }
  }
  // The browser waits for the flow's own outcome, so its page never says success for a sign-in that
  // then failed.
  if (complete) {
    try {
      runCompletion(complete, query, deadline);
    } catch (const LoopbackRedirectError& error) {
      page(false, error.kind() == Kind::timedOut ? options_.timedOutMessage : options_.cancelledMessage);
      throw;
    } catch (const std::exception& error) {
      page(false, options_.failureMessage ? options_.failureMessage(error) : std::string(error.what()));
      throw;
    }
  }
  page(true, options_.successMessage);
  parameters = std::move(query);
  return Handled::finished;
}

void LoopbackRedirectListener::runCompletion(const Completion& complete,
                                             const std::map<std::string, std::string>& parameters,
                                             SteadyClock::time_point deadline) {
  const auto shared = std::make_shared<std::stop_source>();
  std::stop_source& completing = *shared;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) throw LoopbackRedirectError(Kind::cancelled, "The sign-in was cancelled.");
    completing_ = shared;
  }
  struct Forget {
    LoopbackRedirectListener& listener;
    ~Forget() {
      std::lock_guard lock(listener.mutex_);
      listener.completing_ = nullptr;
    }
  } forget{*this};
  {
    // The deadline's watch, ended (and joined) as soon as the completion returns.
    std::jthread watch([&completing, deadline](std::stop_token ended) {
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(mutex);
      wake.wait_until(lock, ended, deadline, [] { return false; });
      if (!ended.stop_requested()) completing.request_stop();
    });
    try {
      complete(parameters, completing.get_token());
    } catch (...) {
      // A completion stopped from outside ends as the wait would have: timed out or cancelled.
      if (completing.stop_requested()) {
        std::lock_guard lock(mutex_);
        if (cancelled_) throw LoopbackRedirectError(Kind::cancelled, "The sign-in was cancelled.");
        throw LoopbackRedirectError(Kind::timedOut, "OAuth flow timed out");
      }
      throw;
    }
  }
  // Finished, but the flow was cancelled meanwhile (a newer sign-in replaced it): it ends as the wait
  // would have.
  std::lock_guard lock(mutex_);
  if (cancelled_) throw LoopbackRedirectError(Kind::cancelled, "The sign-in was cancelled.");
}

void LoopbackRedirectListener::writePage(int connection, bool success, std::string_view message) const {
  // What a page quotes (Google's own words among them) never shows a secret of the flow.
  writeAll(connection,
           pageReply(options_.renderPage(success, htmlEscaped(capped(Log::redactKnownSecrets(message))))));
}

std::string LoopbackRedirectListener::htmlEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string LoopbackRedirectListener::calendarPage(bool success, const std::string& message) {
  const std::string background = success ? "#f0fdf4" : "#fef2f2";
  const std::string heading = success ? "#166534" : "#991b1b";
  const std::string icon = success ? "\u2713" : "\u2717";
  return "<!DOCTYPE html>\n<html>\n<head>\n    <title>Murmelvane - Google Calendar</title>\n    <style>\n"
         "        body { font-family: -apple-system, BlinkMacSystemFont, sans-serif; display: flex; "
         "justify-content: center; align-items: center; height: 100vh; margin: 0; background: " +
         background +
         "; }\n"
         "        .container { text-align: center; padding: 40px; }\n"
         "        .icon { font-size: 48px; margin-bottom: 20px; }\n"
         "        h1 { color: " +
         heading +
         "; margin-bottom: 10px; }\n"
         "        p { color: #666; }\n    </style>\n</head>\n<body>\n    <div class=\"container\">\n"
         "        <div class=\"icon\">" +
         icon + "</div>\n        <h1>" + (success ? "Success!" : "Error") + "</h1>\n        <p>" + message +
         "</p>\n    </div>\n</body>\n</html>";
}

std::string LoopbackRedirectListener::drivePickerPage(bool success, const std::string& message) {
  const std::string title = success ? "Murmelvane Drive Connected" : "Murmelvane Drive Error";
  const std::string accent = success ? "#16a34a" : "#ef4444";
  const std::string heading = success ? "Drive folder connected" : "Drive setup failed";
  return "<!DOCTYPE html>\n<html>\n<head>\n    <title>" + title +
         "</title>\n    <style>\n"
         "        body { font-family: -apple-system, BlinkMacSystemFont, sans-serif; display: flex; "
         "justify-content: center; align-items: center; height: 100vh; margin: 0; background: #0f1110; "
         "color: #f6f7ef; }\n"
         "        .container { max-width: 560px; padding: 40px; border: 1px solid rgba(255,255,255,0.12); "
         "border-radius: 18px; background: rgba(255,255,255,0.04); }\n"
         "        .label { color: " +
         accent +
         "; font-size: 13px; font-weight: 700; letter-spacing: 0.04em; text-transform: uppercase; }\n"
         "        h1 { margin: 12px 0; font-size: 28px; }\n"
         "        p { color: rgba(246,247,239,0.72); line-height: 1.5; }\n    </style>\n</head>\n<body>\n"
         "    <div class=\"container\">\n        <div class=\"label\">Murmelvane</div>\n        <h1>" +
         heading + "</h1>\n        <p>" + message + "</p>\n    </div>\n</body>\n</html>";
}

}  // namespace murmelvane::platform
