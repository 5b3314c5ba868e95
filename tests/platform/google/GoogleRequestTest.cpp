// label: integration
// Google requests against a loopback server: the retrying sender, the authorized request with its
// token renewal and single repeat after 401, the events URLs and the paging limit; and the words the
// sign-in's last browser page uses for Google's refusals.
#include <gtest/gtest.h>

#include "platform/google/GoogleAuthorizedRequest.h"
#include "platform/google/GoogleCalendarEventsRequest.h"
#include "platform/google/GoogleEndpoints.h"
#include "platform/google/GoogleSignInAdvice.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::FakeResponse;

struct RecordedWaits {
  std::vector<std::chrono::milliseconds> waits;
  GoogleRequestSender::Wait wait() {
    return [this](std::chrono::milliseconds duration, std::stop_token stop) {
      waits.push_back(duration);
      return !stop.stop_requested();
    };
  }
};

HttpRequest get(const FakeHttpServer& server, const std::string& path) {
  HttpRequest request;
  request.url = server.baseURL() + path;
  return request;
}

TEST(GoogleRequestSender, RetriesServerTroubleWithBackoff) {
  FakeHttpServer server;
  server.on("GET", "/always", FakeResponse::text(503, "busy"));
  int calls = 0;
  server.on("GET", "/then-ok", [&calls](const auto&) {
    return ++calls == 1 ? FakeResponse::text(429, "slow down") : FakeResponse::text(200, "ok");
  });
  server.on("GET", "/missing", FakeResponse::text(404, "nope"));
  HttpClient http;
  RecordedWaits waits;
  const GoogleRequestSender sender(http, waits.wait());

  EXPECT_EQ(sender.perform(get(server, "/always"), 4).status, 503);
  EXPECT_EQ(waits.waits, (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms}));
  EXPECT_EQ(server.requests().size(), 4u);

  waits.waits.clear();
  EXPECT_EQ(sender.perform(get(server, "/then-ok"), 4).body, "ok");
  EXPECT_EQ(waits.waits, (std::vector<std::chrono::milliseconds>{500ms}));

  waits.waits.clear();
  EXPECT_EQ(sender.perform(get(server, "/missing"), 4).status, 404);
  EXPECT_TRUE(waits.waits.empty());
  EXPECT_EQ(GoogleRequestSender::backoff(7), 4000ms);
  EXPECT_THROW(sender.perform(get(server, "/missing"), 0), HttpError);
}

TEST(GoogleRequestSender, TransportFailuresAndCancellation) {
  HttpClient http;
  RecordedWaits waits;
  const GoogleRequestSender sender(http, waits.wait());
  HttpRequest unreachable;
  unreachable.url = "http://127.0.0.1:1/x";
  EXPECT_THROW(sender.perform(unreachable, 4), HttpError);
  EXPECT_EQ(waits.waits.size(), 3u);

  FakeHttpServer server;
  server.on("GET", "/busy", FakeResponse::text(500, "x"));
  std::stop_source stop;
  const GoogleRequestSender stopping(http, [&stop](std::chrono::milliseconds, std::stop_token) {
    stop.request_stop();
    return false;
  });
  try {
    stopping.perform(get(server, "/busy"), 4, stop.get_token());
    FAIL() << "expected a cancellation";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpError::Kind::cancelled);
  }
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(GoogleAuthorizedRequest, RenewsNearExpiryAndRepeatsOnceAfter401) {
  FakeHttpServer server;
  server.on("GET", "/api", [](const auto& request) {
    return request.header("Authorization") == "Bearer fresh-2" ? FakeResponse::text(200, "data")
                                                               : FakeResponse::text(401, "expired");
  });
  HttpClient http;
  const GoogleRequestSender sender(http, RecordedWaits().wait());
  FakeClock clock;
  int refreshes = 0;
  const auto refresh = [&refreshes, &clock] {
    ++refreshes;
    return GoogleAccessToken{"fresh-" + std::to_string(refreshes), clock.now() + 1h};
  };
  const auto build = [&server](const std::string& token) {
    HttpRequest request = get(server, "/api");
    request.headers = GoogleAuthorizedRequest::bearer(token);
    return request;
  };

  // 59 s left: renewed before the first send, and again after its 401.
  auto result =
      GoogleAuthorizedRequest::perform(sender, 1, {"old", clock.now() + 59s}, build, refresh, clock);
  EXPECT_EQ(result.response.body, "data");
  EXPECT_EQ(result.refreshes, 2);

  // 61 s left: sent as it is; the 401 leads to one renewal and one repeat, whose answer is final.
  refreshes = 5;
  result = GoogleAuthorizedRequest::perform(sender, 1, {"old", clock.now() + 61s}, build, refresh, clock);
  EXPECT_EQ(result.response.status, 401);
  EXPECT_EQ(result.refreshes, 1);
  const auto requests = server.requests();
  EXPECT_EQ(requests[requests.size() - 2].header("Authorization"), "Bearer old");
  EXPECT_EQ(requests.back().header("Authorization"), "Bearer fresh-6");
}

TEST(GoogleCalendarEventsRequest, URLsEncodeIdsAsOneSegment) {
  const TimePoint from = *Dates::fromSecondsSince1970(1'773'064'800);
  const TimePoint to = from + 24h;
  EXPECT_EQ(
      GoogleCalendarEventsRequest::listURL("http://h/calendar/v3", "a/b#c@x.io", from, to, 100, std::nullopt),
      "http://h/calendar/v3/calendars/a%2Fb%23c@x.io/events?timeMin=2026-03-09T14:00:00Z&"
      "timeMax=2026-03-10T14:00:00Z&singleEvents=true&orderBy=startTime&maxResults=100");
  EXPECT_EQ(GoogleCalendarEventsRequest::listURL("http://h", "primary", from, to, 250, "t/2+"),
            "http://h/calendars/primary/events?timeMin=2026-03-09T14:00:00Z&timeMax=2026-03-10T14:00:00Z&"
            "singleEvents=true&orderBy=startTime&maxResults=250&pageToken=t%2F2%2B");
  EXPECT_EQ(GoogleCalendarEventsRequest::eventURL("http://h", "x?y", "e%1"),
            "http://h/calendars/x%3Fy/events/e%251");
}

TEST(GoogleCalendarEventsRequest, PagingStopsAtTheLimitAndSaysSo) {
  int fetched = 0;
  const auto fetch = [&fetched](const std::optional<std::string>& token) {
    ++fetched;
    return token.value_or("start");
  };
  const auto endless = GoogleCalendarEventsRequest::page(
      fetch, [](const std::string& body) { return std::optional<std::string>(body + "+"); }, 10);
  EXPECT_EQ(endless.pages, 10);
  EXPECT_TRUE(endless.truncated);

  fetched = 0;
  const auto empty = GoogleCalendarEventsRequest::page(
      fetch, [](const std::string&) { return std::optional<std::string>(""); }, 10);
  EXPECT_EQ(empty.pages, 1);
  EXPECT_FALSE(empty.truncated);
}

TEST(GoogleEndpoints, LoopbackOverridesOnly) {
  {
    testing::ScopedEnvironment oauth(GoogleEndpoints::oauthBaseVariable, "http://127.0.0.1:4000/");
    testing::ScopedEnvironment api(GoogleEndpoints::apiBaseVariable, "https://evil.example.com");
    EXPECT_EQ(GoogleEndpoints::tokenURL(), "http://127.0.0.1:4000/token");
    EXPECT_EQ(GoogleEndpoints::authorizationURL(), "http://127.0.0.1:4000/o/oauth2/v2/auth");
    EXPECT_EQ(GoogleEndpoints::calendarBaseURL(), "https://www.googleapis.com/calendar/v3");
  }
  testing::ScopedEnvironment oauth(GoogleEndpoints::oauthBaseVariable, std::nullopt);
  testing::ScopedEnvironment upload(GoogleEndpoints::uploadBaseVariable, "http://localhost:9");
  EXPECT_EQ(GoogleEndpoints::tokenURL(), "https://oauth2.googleapis.com/token");
  EXPECT_EQ(GoogleEndpoints::authorizationURL(), "https://accounts.google.com/o/oauth2/v2/auth");
  EXPECT_EQ(GoogleEndpoints::driveUploadBaseURL(), "http://localhost:9/upload/drive/v3");
}

// Each refusal in plain words with what to do; a refused client points at the file it lives in, as
// its reader's home writes it.
TEST(GoogleSignInAdvice, RefusalsInPlainWordsEndingWithWhatToDo) {
  testing::TemporaryHome home;
  const std::string retry = "Connect again.";
  const struct {
    const char* body;
    const char* start;
  } cases[] = {
      {R"({"error":"invalid_client","error_description":"Unauthorized"})",
       "Google did not accept the OAuth client's ID or secret (invalid_client: Unauthorized). Check "
       "\"clientId\" "
       "and \"clientSecret\" under \"googleOAuthClient\" in ~/.config/murmelvane-app/settings.json"},
      {R"({"error":"unauthorized_client"})",
       "Google does not let this OAuth client sign in this way (unauthorized_client): it has to be of the "
       "type "
       "\"Desktop app\"."},
      {R"({"error":"invalid_grant","error_description":"Bad Request"})",
       "Google refused the sign-in's code (invalid_grant: Bad Request): it may have expired or been used "
       "already."},
      {R"({"error":"redirect_uri_mismatch","error_description":" "})",
       "Google refused to finish the sign-in (redirect_uri_mismatch)."},
      {"<html>502</html>", "Google refused to finish the sign-in."},
  };
  for (const auto& c : cases) {
    const std::string said = GoogleSignInAdvice::tokenRefusal(c.body, retry);
    EXPECT_TRUE(said.starts_with(c.start)) << said;
    EXPECT_TRUE(said.ends_with(" " + retry)) << said;
  }
  EXPECT_EQ(
      GoogleSignInAdvice::unreachable("The request to oauth2.googleapis.com timed out", retry),
      "Murmelvane could not reach Google to finish the sign-in: The request to oauth2.googleapis.com timed "
      "out. Check the connection. Connect again.");
  const HttpError offline(HttpError::Kind::nameResolution,
                          "The server oauth2.googleapis.com could not be found.");
  EXPECT_EQ(GoogleSignInAdvice::forFailure(offline, retry, std::nullopt, false),
            "Murmelvane could not reach Google to finish the sign-in: The server oauth2.googleapis.com could "
            "not be "
            "found. Check the connection. Connect again.");
  EXPECT_EQ(
      GoogleSignInAdvice::forFailure(std::runtime_error("The folder is gone"), retry, std::nullopt, false),
      "The folder is gone. Connect again.");
}

}  // namespace
}  // namespace murmelvane::platform
