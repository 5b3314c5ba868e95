// label: unit
// The Google account record and its keyring JSON form; the token endpoint's replies and forms.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/google/GoogleAccount.h"
#include "platform/google/GoogleForm.h"
#include "platform/google/GoogleTokenEndpoint.h"

namespace murmelvane::platform {
namespace {

TEST(GoogleAccount, KeyringFormRoundTrip) {
  GoogleAccount account{"ana@acme.io",
                        "ana@acme.io",
                        "at",
                        "rt",
                        *Dates::fromSecondsSinceReferenceDate(12.5),
                        {"primary", "team@acme.io"}};
  const std::string text = GoogleAccount::encodeList({account});
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const Json json = Json::parse(text);
  EXPECT_EQ(json[0]["tokenExpiry"], 12.5);
  const auto decoded = GoogleAccount::decodeList(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->at(0), account);
  EXPECT_EQ(GoogleAccount::decodeList("[]")->size(), 0u);
}

TEST(GoogleAccount, ReadingIsStrictForTheWholeList) {
  const std::string good =
      R"({"id":"a","email":"a@x.io","accessToken":"t","refreshToken":"r","tokenExpiry":0,)"
      R"("enabledCalendarIds":["primary","primary"],"extra":1})";
  const auto read = GoogleAccount::decodeList("[" + good + "]");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->at(0).enabledCalendarIds.size(), 1u);
  EXPECT_EQ(Dates::iso8601(read->at(0).tokenExpiry), "2001-01-01T00:00:00Z");

  const std::string noCalendars =
      R"({"id":"b","email":"b@x.io","accessToken":"t","refreshToken":"r","tokenExpiry":0})";
  std::string error;
  EXPECT_FALSE(GoogleAccount::decodeList("[" + good + "," + noCalendars + "]", &error));
  EXPECT_NE(error.find("enabledCalendarIds"), std::string::npos);
  const std::string dateText = R"({"id":"b","email":"b@x.io","accessToken":"t","refreshToken":"r",)"
                               R"("tokenExpiry":"2026-01-01T00:00:00Z","enabledCalendarIds":[]})";
  EXPECT_FALSE(GoogleAccount::decodeList("[" + dateText + "]"));
  // An expiry centuries away cannot be held by a time point: refused, not overflowed.
  const std::string farExpiry = R"({"id":"b","email":"b@x.io","accessToken":"t","refreshToken":"r",)"
                                R"("tokenExpiry":1e300,"enabledCalendarIds":[]})";
  EXPECT_FALSE(GoogleAccount::decodeList("[" + farExpiry + "]", &error));
  EXPECT_NE(error.find("tokenExpiry"), std::string::npos) << error;
  EXPECT_FALSE(GoogleAccount::decodeList("{}"));
  EXPECT_FALSE(GoogleAccount::decodeList("not json"));
  const auto empty = GoogleAccount::decodeList(
      R"([{"id":"c","email":"c@x.io","accessToken":"","refreshToken":"","tokenExpiry":1,"enabledCalendarIds":[]}])");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->at(0).enabledCalendarIds.empty());
}

TEST(GoogleAccount, RefreshRuleAtSixtySeconds) {
  const TimePoint now = *Dates::fromSecondsSince1970(1'800'000'000);
  GoogleAccount account;
  account.tokenExpiry = now + std::chrono::seconds(61);
  EXPECT_FALSE(account.needsRefresh(now));
  account.tokenExpiry = now + std::chrono::seconds(60);
  EXPECT_TRUE(account.needsRefresh(now));
  account.tokenExpiry = now - std::chrono::seconds(5);
  EXPECT_TRUE(account.needsRefresh(now));
}

TEST(GoogleForm, EncodesOnlyWhatMustBe) {
  EXPECT_EQ(GoogleForm::encodeComponent("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
  EXPECT_EQ(GoogleForm::encodeComponent("a+b c&d=e"), "a%2Bb%20c%26d%3De");
  EXPECT_EQ(GoogleForm::encode({{"b", "2"}, {"a", "1=1"}}), "a=1%3D1&b=2");
  EXPECT_TRUE(GoogleForm::encodedPairs({}).empty());
}

TEST(GoogleTokenEndpoint, RequestsAndReplies) {
  const GoogleOAuthClient client{"id.apps", "sec+ret"};
  const auto refresh = GoogleTokenEndpoint::refreshRequest(client, "1//r t", "http://127.0.0.1:1/token");
  EXPECT_EQ(refresh.method, "POST");
  EXPECT_EQ(refresh.body,
            "client_id=id.apps&client_secret=sec%2Bret&grant_type=refresh_token&refresh_token=1//r%20t");
  ASSERT_EQ(refresh.headers.size(), 1u);
  EXPECT_EQ(refresh.headers[0].second, "application/x-www-form-urlencoded");
  const auto exchange = GoogleTokenEndpoint::exchangeRequest(client, "c", "http://127.0.0.1:5", "v", "u");
  EXPECT_EQ(exchange.body,
            "client_id=id.apps&client_secret=sec%2Bret&code=c&code_verifier=v&grant_type=authorization_code&"
            "redirect_uri=http://127.0.0.1:5");

  const auto full = GoogleTokenResponse::decode(
      R"({"access_token":"a","expires_in":3599,"refresh_token":"r","token_type":"Bearer","scope":"x"})",
      true);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->expiresIn, 3599);
  EXPECT_EQ(full->refreshToken, "r");
  EXPECT_FALSE(GoogleTokenResponse::decode(R"({"access_token":"a","expires_in":1})", true));
  EXPECT_TRUE(GoogleTokenResponse::decode(R"({"access_token":"a","expires_in":1})", false));
  EXPECT_FALSE(GoogleTokenResponse::decode(R"({"expires_in":1,"token_type":"Bearer"})", false));

  // Any number is a life the clocks can hold: the sanitizer build aborts on a cast out of range.
  struct Lifetime {
    std::string expiresIn;
    std::optional<std::int64_t> seconds;  // nullopt: the answer is refused
  };
  for (const Lifetime& c : std::vector<Lifetime>{
           {"3599", 3599},
           {"3599.9", 3599},
           {"0", 0},
           {"-60", 0},
           {"-1e300", 0},
           {"3.6e26", GoogleTokenResponse::maximumExpiresIn},
           {"1e300", GoogleTokenResponse::maximumExpiresIn},
           {"18446744073709551615", GoogleTokenResponse::maximumExpiresIn},
           {"9223372036854775807", GoogleTokenResponse::maximumExpiresIn},
           {"\"3599\"", std::nullopt},
           {"null", std::nullopt},
           {"true", std::nullopt},
       }) {
    const auto decoded =
        GoogleTokenResponse::decode(R"({"access_token":"a","expires_in":)" + c.expiresIn + "}", false);
    ASSERT_EQ(decoded.has_value(), c.seconds.has_value()) << c.expiresIn;
    if (decoded) {
      EXPECT_EQ(decoded->expiresIn, *c.seconds) << c.expiresIn;
    }
  }

  const auto error = GoogleOAuthErrorBody::decode(R"({"error":"invalid_grant","error_description":"Bad"})");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error, "invalid_grant");
  EXPECT_EQ(error->description, "Bad");
  EXPECT_FALSE(GoogleOAuthErrorBody::decode(R"({"error":{"code":401}})"));
}

}  // namespace
}  // namespace murmelvane::platform
