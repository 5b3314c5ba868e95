// label: integration
// The application's calendar client against the loopback Google: paged events with their query,
// token renewal stored in the test keyring without touching other accounts, the repeat after 401,
// error classification and the signed-in e-mail.
#include "app/calendar/CalendarTestSupport.h"
#include "core/session/KeyringNames.h"

namespace murmelvane::app {
namespace {

using murmelvane::testing::parseQuery;
using murmelvane::testing::queryNames;
using platform::GoogleAccount;
using platform::Json;
using calendartest::CalendarFixture;
using calendartest::timedItem;
using Case = CalendarError::Case;

class GoogleCalendarServiceTest : public CalendarFixture {
 protected:
  platform::TimePoint from = *platform::Dates::fromSecondsSince1970(1'773'010'000);
  platform::TimePoint to = from + std::chrono::hours(24);

  CalendarError fetchError(const GoogleAccount& who, const std::string& calendarId = "primary") {
    try {
      service->fetchEvents(who, calendarId, from, to, std::nullopt);
    } catch (const CalendarError& error) {
      return error;
    }
    ADD_FAILURE() << "expected a calendar error";
    return CalendarError(Case::invalidURL);
  }
};

TEST_F(GoogleCalendarServiceTest, PagesQueryAndConversion) {
  google.acceptAccessToken("at-1", "ana@acme.io");
  std::vector<Json> items;
  for (int i = 0; i < 150; ++i) {
    items.push_back(timedItem("e" + std::to_string(i), "2026-03-09T10:00:00Z", "2026-03-09T11:00:00Z"));
  }
  items.push_back({{"id", "allday"}, {"start", {{"date", "2026-03-09"}}}, {"end", {{"date", "2026-03-10"}}}});
  google.setEvents("team/x@acme.io", items);
  const auto result = service->fetchEvents(account("ana@acme.io"), "team/x@acme.io", from, to, "#4285F4");
  EXPECT_EQ(result.events.size(), 150u);
  EXPECT_FALSE(result.truncated);
  EXPECT_EQ(result.events[0].calendarId, "team/x@acme.io");
  EXPECT_EQ(result.events[0].calendarColor, "#4285F4");

  const auto requests = google.server().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].target.starts_with("/calendar/v3/calendars/team%2Fx@acme.io/events?"));
  EXPECT_EQ(queryNames(requests[0].query),
            (std::vector<std::string>{"timeMin", "timeMax", "singleEvents", "orderBy", "maxResults"}));
  EXPECT_EQ(parseQuery(requests[0].query)["maxResults"], "100");
  EXPECT_EQ(parseQuery(requests[0].query)["timeMin"], "2026-03-08T22:46:40Z");
  EXPECT_EQ(queryNames(requests[1].query).back(), "pageToken");
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer at-1");
}

TEST_F(GoogleCalendarServiceTest, TenPagesAtMostAndTheTruncationIsReported) {
  google.acceptAccessToken("at-1", "ana@acme.io");
  google.setEndlessEvents("primary");
  const auto result = service->fetchEvents(account("ana@acme.io"), "primary", from, to, std::nullopt);
  EXPECT_EQ(result.events.size(), 10u);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(google.server().requests().size(), 10u);
}

TEST_F(GoogleCalendarServiceTest, AnUnreadablePageFailsTheWholeFetch) {
  google.acceptAccessToken("at-1", "ana@acme.io");
  google.setEvents("primary",
                   {timedItem("a", "2026-03-09T10:00:00Z", "2026-03-09T11:00:00Z"),
                    {{"id", "b"}, {"attendees", {{{"self", "yes"}}}}}},
                   1);
  EXPECT_THROW(service->fetchEvents(account("ana@acme.io"), "primary", from, to, std::nullopt),
               platform::GoogleCalendarPageError);
  EXPECT_EQ(fetchError(account("ana@acme.io"), "").which(), Case::invalidURL);
  EXPECT_EQ(google.server().requests().size(), 2u);  // the empty id sent nothing
}

TEST_F(GoogleCalendarServiceTest, RefreshAfter401StoresOnlyTheRefreshedTokens) {
  // The stored list: this account, another one, and a key another version of the programs added.
  const GoogleAccount ana = account("ana@acme.io", "expired-token");
  Json stored = Json::parse(GoogleAccount::encodeList({ana, account("bo@acme.io", "bo-token")}));
  stored[0]["addedLater"] = "kept";
  credentials->setData(stored.dump(), KeyringNames::calendarGoogleAccounts);
  google.acceptRefreshToken("rt-ana@acme.io", "fresh-token", 1800);
  google.acceptAccessToken("fresh-token", "ana@acme.io");
  google.setEvents("primary", {timedItem("a", "2026-03-09T10:00:00Z", "2026-03-09T11:00:00Z")});

  const auto result = service->fetchEvents(ana, "primary", from, to, std::nullopt);
  EXPECT_EQ(result.events.size(), 1u);
  EXPECT_EQ(google.refreshRequests(), 1);
  const Json after = Json::parse(*storedText());
  EXPECT_EQ(after[0]["accessToken"], "fresh-token");
  EXPECT_EQ(after[0]["refreshToken"], "rt-ana@acme.io");
  EXPECT_DOUBLE_EQ(after[0]["tokenExpiry"].get<double>(),
                   platform::Dates::secondsSinceReferenceDate(clock.now() + std::chrono::seconds(1800)));
  EXPECT_EQ(after[0]["addedLater"], "kept");
  EXPECT_EQ(after[1], stored[1]);
}

TEST_F(GoogleCalendarServiceTest, ASecond401FailsWithItsMessageAfterOneRefresh) {
  google.acceptRefreshToken("rt-ana@acme.io", "also-refused", 1800);
  google.revokeAccessToken("also-refused");
  google.server().on(
      "GET", "/calendar/v3/calendars/primary/events",
      murmelvane::testing::FakeResponse::json(401, R"({"error":{"code":401,"message":"Login Required"}})"));
  const auto error = fetchError(account("ana@acme.io", "old"));
  EXPECT_EQ(error.which(), Case::apiError);
  EXPECT_EQ(error.description(), "Calendar API error: Login Required");
  EXPECT_EQ(google.refreshRequests(), 1);
}

TEST_F(GoogleCalendarServiceTest, NearExpiryRefreshesFirstAndAnAccountNoLongerStoredIsNotWritten) {
  google.acceptRefreshToken("rt-ana@acme.io", "fresh", 3600);
  google.setEvents("primary", {});
  service->fetchEvents(account("ana@acme.io", "at-x", std::chrono::seconds(59)), "primary", from, to,
                       std::nullopt);
  EXPECT_EQ(google.refreshRequests(), 1);
  EXPECT_FALSE(storedText());
  EXPECT_EQ(google.server().requests().back().header("Authorization"), "Bearer fresh");

  google.acceptAccessToken("at-y", "ana@acme.io");
  service->fetchEvents(account("ana@acme.io", "at-y", std::chrono::seconds(61)), "primary", from, to,
                       std::nullopt);
  EXPECT_EQ(google.refreshRequests(), 1);
}

TEST_F(GoogleCalendarServiceTest, ErrorRepliesAreClassified) {
  struct Row {
    int status;
    std::string body;
    Case which;
    std::string description;
  };
  const Row rows[] = {
      {403,
       R"({"error":{"message":"Insufficient Permission","errors":[{"reason":"INSUFFICIENTPERMISSIONS"}]}})",
       Case::insufficientScopes,
       "Calendar access needs to be reconnected. Click Reconnect and grant Google Calendar permission."},
      {403, R"({"error":{"message":"Rate Limit Exceeded"}})", Case::apiError,
       "Calendar API error: Rate Limit Exceeded"},
      {429, R"({"error":{"message":"Too Many Requests"}})", Case::transientAPIError,
       "Temporary Calendar API issue: Too Many Requests"},
      {500, "<html>oops</html>", Case::transientAPIError, "Temporary Calendar API issue: <html>oops</html>"},
      {503, R"({"error":{"message":""}})", Case::transientAPIError,
       R"(Temporary Calendar API issue: {"error":{"message":""}})"},
      {404, R"({"error":{"code":404,"message":"Not Found"}})", Case::apiError,
       "Calendar API error: Not Found"},
      {404, R"({"error":"not_found"})", Case::apiError, R"(Calendar API error: {"error":"not_found"})"},
      {600, "x", Case::apiError, "Calendar API error: x"},
      {204, "", Case::apiError, "Calendar API error: "},
  };
  for (const auto& row : rows) {
    const auto error = GoogleCalendarService::classifyAPIError(row.body, row.status);
    EXPECT_EQ(error.which(), row.which) << row.status << " " << row.body;
    EXPECT_EQ(error.description(), row.description);
  }
}

TEST_F(GoogleCalendarServiceTest, TokenRenewalOutcomes) {
  google.refuseRefreshToken("rt-a@x.io", 400, R"({"error":"invalid_grant"})");
  google.refuseRefreshToken("rt-b@x.io", 503, "<html>down</html>");
  google.refuseRefreshToken("rt-c@x.io", 401,
                            R"({"error":"invalid_client","error_description":"Unauthorized"})");
  google.acceptRefreshToken("rt-d@x.io", "new-d", 60);
  const auto failure = [this](const std::string& email) {
    try {
      service->refreshToken(account(email));
    } catch (const CalendarError& error) {
      return error;
    }
    return CalendarError(Case::invalidURL);
  };
  EXPECT_EQ(failure("a@x.io").which(), Case::reauthorizationRequired);
  EXPECT_EQ(failure("a@x.io").message(), "Google rejected the saved refresh token");
  EXPECT_EQ(failure("b@x.io").which(), Case::transientAPIError);
  EXPECT_EQ(failure("b@x.io").message(), "<html>down</html>");
  EXPECT_EQ(failure("c@x.io").which(), Case::tokenRefreshFailed);
  const auto refreshed = service->refreshToken(account("d@x.io"));
  EXPECT_EQ(refreshed.accessToken, "new-d");
  EXPECT_EQ(refreshed.refreshToken, "rt-d@x.io");
}

TEST_F(GoogleCalendarServiceTest, SignedInEmail) {
  google.acceptAccessToken("good", "ana@acme.io");
  EXPECT_EQ(service->fetchUserEmail("good"), "ana@acme.io");
  try {
    service->fetchUserEmail("bad");
    FAIL();
  } catch (const CalendarError& error) {
    EXPECT_EQ(error.description(), "Failed to get user information");
  }
}

}  // namespace
}  // namespace murmelvane::app
