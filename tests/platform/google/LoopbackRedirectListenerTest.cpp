// label: integration
// The OAuth redirect listener over real loopback sockets: the flow's redirect, requests that are not
// it (which never end the wait), idle connections (which never hold it), denial, a request head split
// into pieces, escaping, time-out and cancellation; the flow's own work on the redirect, which the
// page waits for; and the PKCE values.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/google/LoopbackRedirectListener.h"
#include "platform/google/OAuthPKCE.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;
using Kind = LoopbackRedirectError::Kind;

constexpr const char* state = "5A7B0C1D-0000-4000-8000-00000000ABCD";

LoopbackRedirectListener::Options calendarOptions() {
  return {state,
          "Authorization successful! You can close this window.",
          "Authorization denied: ",
          "Missing authorization code",
          false,
          LoopbackRedirectListener::calendarPage};
}

// A connection to the listener; -1 when it could not be made.
int connectTo(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  return socket;
}

// Sends the pieces with a pause between them and returns everything the listener answered.
std::string exchange(std::uint16_t port, const std::vector<std::string>& pieces,
                     std::chrono::milliseconds pause = 0ms) {
  const int socket = connectTo(port);
  if (socket < 0) return "<refused>";
  for (const auto& piece : pieces) {
    ::send(socket, piece.data(), piece.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(pause);
  }
  ::shutdown(socket, SHUT_WR);
  std::string answer;
  char buffer[4096];
  ssize_t count;
  while ((count = ::recv(socket, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, static_cast<std::size_t>(count));
  ::close(socket);
  return answer;
}

std::string get(std::uint16_t port, const std::string& target,
                std::optional<std::string> host = std::nullopt) {
  return exchange(port, {"GET " + target + " HTTP/1.1\r\nHost: " +
                         host.value_or("127.0.0.1:" + std::to_string(port)) + "\r\n\r\n"});
}

struct Flow {
  explicit Flow(LoopbackRedirectListener::Options options = calendarOptions(),
                std::chrono::milliseconds timeout = 20s, LoopbackRedirectListener::Completion complete = {})
      : listener(std::move(options)) {
    listener.start();
    port = listener.port();
    result = std::async(std::launch::async, [this, timeout, complete = std::move(complete)] {
      return listener.waitForRedirect(timeout, {}, complete);
    });
  }
  LoopbackRedirectListener listener;
  std::uint16_t port = 0;
  std::future<std::map<std::string, std::string>> result;
};

Kind failureOf(std::future<std::map<std::string, std::string>>& result) {
  try {
    result.get();
  } catch (const LoopbackRedirectError& error) {
    return error.kind();
  }
  return Kind::startFailed;
}

TEST(LoopbackRedirectListener, StrayRequestsNeverEndTheFlow) {
  Flow flow;
  EXPECT_EQ(flow.listener.redirectURI(), "http://127.0.0.1:" + std::to_string(flow.port));
  const std::string query = "/?code=4%2F0Ab&state=" + std::string(state);
  const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(get(flow.port, "/favicon.ico"), notFound);
  EXPECT_EQ(get(flow.port, "/"), notFound);
  EXPECT_EQ(get(flow.port, "/?code=x&state=wrong"), notFound);
  EXPECT_EQ(get(flow.port, "/?error=access_denied&state=guess"), notFound);
  EXPECT_EQ(get(flow.port, "/callback" + query.substr(1)), notFound);
  EXPECT_EQ(get(flow.port, query, "evil.example:80"), notFound);
  EXPECT_EQ(exchange(flow.port, {"POST " + query +
                                 " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(flow.port) + "\r\n\r\n"}),
            notFound);
  EXPECT_EQ(exchange(flow.port, {"GET\r\n\r\n"}), notFound);
  EXPECT_EQ(exchange(flow.port, {}), "");  // a pre-connect that sends nothing and closes
  EXPECT_EQ(flow.result.wait_for(0ms), std::future_status::timeout);

  // The real redirect, its request line arriving in three pieces.
  const std::string request =
      "GET " + query + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(flow.port) + "\r\n\r\n";
  const std::string answer =
      exchange(flow.port, {request.substr(0, 9), request.substr(9, 30), request.substr(39)}, 50ms);
  EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos);
  EXPECT_NE(answer.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
  EXPECT_NE(answer.find("<h1>Success!</h1>"), std::string::npos);
  const auto parameters = flow.result.get();
  EXPECT_EQ(parameters.at("code"), "4/0Ab");
  EXPECT_EQ(parameters.at("state"), state);
  // One-shot: nothing listens any more.
  EXPECT_EQ(get(flow.port, query), "<refused>");
}

// Whether the listener closed its end: end of file, with nothing written first.
bool closedByListener(int socket) {
  pollfd descriptor{socket, POLLIN, 0};
  if (::poll(&descriptor, 1, 0) <= 0) return false;
  char byte = 0;
  return ::recv(socket, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

TEST(LoopbackRedirectListener, IdleConnectionsNeverHoldTheRedirect) {
  Flow flow;
  // Local clients that connect and say nothing, more of them than the listener keeps open.
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(connectTo(flow.port));
    ASSERT_GE(idle.back(), 0) << "connection " << i;
  }
  // Requests behind them are answered while they wait,
  EXPECT_EQ(get(flow.port, "/favicon.ico"),
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_FALSE(closedByListener(idle.back())) << "the latest idle connection was closed before its turn";
  // the oldest were closed to make room,
  EXPECT_TRUE(testing::eventually([&] { return closedByListener(idle.front()); }));
  EXPECT_EQ(flow.result.wait_for(0ms), std::future_status::timeout);

  // and the redirect comes on a connection that was opened before it was sent, as a browser's
  // pre-connect carries it, while the others still wait.
  const std::string redirect = "GET /?code=c0de&state=" + std::string(state) +
                               " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(flow.port) + "\r\n\r\n";
  ASSERT_EQ(::send(idle.back(), redirect.data(), redirect.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(redirect.size()));
  std::string answer;
  char buffer[4096];
  for (ssize_t count; (count = ::recv(idle.back(), buffer, sizeof buffer, 0)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(count));
  EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos);
  EXPECT_EQ(flow.result.get().at("code"), "c0de");
  for (const int socket : idle) ::close(socket);
}

TEST(LoopbackRedirectListener, DenialIsEscapedAndEndsTheFlow) {
  Flow flow;
  const std::string answer =
      get(flow.port, "/?code=c&state=" + std::string(state) + "&error=%3Cscript%3Ealert(1)%3C%2Fscript%3E");
  EXPECT_EQ(answer.find("<script>"), std::string::npos);
  EXPECT_NE(answer.find("Authorization denied: &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(answer.find("<h1>Error</h1>"), std::string::npos);
  const auto body = answer.substr(answer.find("\r\n\r\n") + 4);
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  try {
    flow.result.get();
    FAIL() << "expected a denial";
  } catch (const LoopbackRedirectError& error) {
    EXPECT_EQ(error.kind(), Kind::denied);
    EXPECT_EQ(error.value(), "<script>alert(1)</script>");
  }
}

TEST(LoopbackRedirectListener, EmptyErrorIsIgnoredAndMissingCodeFails) {
  {
    Flow flow;
    get(flow.port, "/?error=&code=c&state=" + std::string(state));
    EXPECT_EQ(flow.result.get().at("code"), "c");
  }
  Flow flow;
  const auto answer = get(flow.port, "/?state=" + std::string(state));
  EXPECT_NE(answer.find("Missing authorization code"), std::string::npos);
  EXPECT_EQ(failureOf(flow.result), Kind::invalidCallback);
}

TEST(LoopbackRedirectListener, DrivePickerTakesTheMapAndLaterValues) {
  auto options = calendarOptions();
  options.missingCodeMessage.reset();
  options.laterParameterWins = true;
  options.successMessage = "Google Drive folder connected. You can close this tab.";
  options.renderPage = LoopbackRedirectListener::drivePickerPage;
  Flow flow(options);
  const auto answer = get(flow.port, "/?state=old&folder=a&state=" + std::string(state));
  EXPECT_NE(answer.find("<h1>Drive folder connected</h1>"), std::string::npos);
  EXPECT_EQ(flow.result.get().at("folder"), "a");
}

TEST(LoopbackRedirectListener, TimeOutAndCancellation) {
  {
    Flow flow(calendarOptions(), 0ms);  // waits at least 1 s
    EXPECT_EQ(flow.result.wait_for(500ms), std::future_status::timeout);
    EXPECT_EQ(failureOf(flow.result), Kind::timedOut);
  }
  {
    Flow flow;
    flow.listener.cancel();
    EXPECT_EQ(failureOf(flow.result), Kind::cancelled);
  }
  LoopbackRedirectListener cancelledFirst(calendarOptions());
  cancelledFirst.start();
  cancelledFirst.cancel();
  EXPECT_THROW(cancelledFirst.waitForRedirect(5s), LoopbackRedirectError);

  LoopbackRedirectListener stopped(calendarOptions());
  stopped.start();
  std::stop_source stop;
  auto waiting =
      std::async(std::launch::async, [&] { return stopped.waitForRedirect(20s, stop.get_token()); });
  stop.request_stop();
  EXPECT_EQ(failureOf(waiting), Kind::cancelled);
}

// The page waits for the flow's work on the redirect and tells its outcome: success only once it
// returned; the flow's own words when it failed, its error then leaving the wait; and the deadline
// and a cancel end a completion that runs too long, with a page that says so.
TEST(LoopbackRedirectListener, ThePageWaitsForTheFlowsOwnOutcome) {
  const std::string redirect = "/?code=c0de&state=" + std::string(state);
  {
    // Nothing has reached the browser while the completion runs.
    int browser = -1;
    bool answeredEarly = true;
    Flow flow(calendarOptions(), 20s,
              [&](const std::map<std::string, std::string>& parameters, std::stop_token) {
                EXPECT_EQ(parameters.at("code"), "c0de");
                char byte = 0;
                answeredEarly = ::recv(browser, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
              });
    browser = connectTo(flow.port);
    ASSERT_GE(browser, 0);
    const std::string request =
        "GET " + redirect + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(flow.port) + "\r\n\r\n";
    ::send(browser, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t count; (count = ::recv(browser, buffer, sizeof buffer, 0)) > 0;)
      answer.append(buffer, static_cast<std::size_t>(count));
    ::close(browser);
    EXPECT_EQ(flow.result.get().at("code"), "c0de");
    EXPECT_FALSE(answeredEarly);
    EXPECT_NE(answer.find("<h1>Success!</h1>"), std::string::npos) << answer;
  }
  {
    auto options = calendarOptions();
    options.failureMessage = [](const std::exception& error) {
      return std::string("In plain words: ") + error.what() + " <do this>";
    };
    Flow flow(options, 20s, [](const std::map<std::string, std::string>&, std::stop_token) {
      throw std::runtime_error("the exchange was refused");
    });
    const std::string answer = get(flow.port, redirect);
    EXPECT_NE(answer.find("<h1>Error</h1>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<p>In plain words: the exchange was refused &lt;do this&gt;</p>"),
              std::string::npos)
        << answer;
    EXPECT_EQ(answer.find("Success"), std::string::npos) << answer;
    EXPECT_THROW(flow.result.get(), std::runtime_error);
  }
  const auto untilStopped = [](const std::map<std::string, std::string>&, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait(lock, stop, [] { return false; });
    throw std::runtime_error("stopped");
  };
  {
    // The deadline (1 s at least) ends a completion that would run on.
    Flow flow(calendarOptions(), 0ms, untilStopped);
    const std::string answer = get(flow.port, redirect);
    EXPECT_NE(answer.find("<p>The sign-in took too long to finish. Start it again from Murmelvane.</p>"),
              std::string::npos)
        << answer;
    EXPECT_EQ(failureOf(flow.result), Kind::timedOut);
  }
  // A cancel while the completion runs ends it, and the flow, as cancelled.
  std::promise<void> started;
  Flow flow(calendarOptions(), 20s,
            [&](const std::map<std::string, std::string>& parameters, std::stop_token stop) {
              started.set_value();
              untilStopped(parameters, stop);
            });
  auto answer = std::async(std::launch::async, [&] { return get(flow.port, redirect); });
  ASSERT_EQ(started.get_future().wait_for(testing::patience(10s)), std::future_status::ready);
  flow.listener.cancel();
  EXPECT_EQ(failureOf(flow.result), Kind::cancelled);
  EXPECT_NE(answer.get().find("<p>The sign-in was cancelled in Murmelvane.</p>"), std::string::npos);
}

TEST(OAuthPKCE, VerifierChallengeAndState) {
  const auto verifier = OAuthPKCE::makeCodeVerifier();
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_NE(verifier, OAuthPKCE::makeCodeVerifier());
  for (const auto& text : {verifier, OAuthPKCE::codeChallenge(verifier)}) {
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
  }
  // RFC 7636, appendix B.
  EXPECT_EQ(OAuthPKCE::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_EQ(OAuthPKCE::makeState().size(), 36u);
  EXPECT_TRUE(OAuthPKCE::constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(OAuthPKCE::constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(OAuthPKCE::constantTimeEquals("abc", "abcd"));
}

}  // namespace
}  // namespace murmelvane::platform
