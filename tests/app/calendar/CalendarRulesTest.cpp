// label: unit
// The calendar's small rules: temporary failures, account colours, Chrome profiles and safe links.
#include <gtest/gtest.h>

#include "app/calendar/BrowserLauncher.h"
#include "app/calendar/CalendarAccountColors.h"
#include "app/calendar/CalendarError.h"
#include "app/calendar/ChromeProfiles.h"
#include "app/calendar/TransientNetworkFailure.h"
#include "platform/HttpClient.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using Case = CalendarError::Case;
using murmelvane::testing::TemporaryHome;

TEST(TransientNetworkFailure, PhrasesAndTheDnsWord) {
  EXPECT_TRUE(TransientNetworkFailure::containsTransientNetworkPhrase("TEMPORARY calendar API issue: boom"));
  EXPECT_TRUE(TransientNetworkFailure::containsTransientNetworkPhrase("DNS lookup failed"));
  EXPECT_TRUE(TransientNetworkFailure::containsTransientNetworkPhrase("the (dns) server"));
  EXPECT_FALSE(
      TransientNetworkFailure::containsTransientNetworkPhrase("Calendar mydnsadmin@acme.io was removed"));
  EXPECT_FALSE(TransientNetworkFailure::containsTransientNetworkPhrase("Calendar API error: Not Found"));
}

TEST(TransientNetworkFailure, Classification) {
  EXPECT_TRUE(
      TransientNetworkFailure::isTransientCalendarNetworkError(CalendarError(Case::transientAPIError, "x")));
  EXPECT_TRUE(TransientNetworkFailure::isTransientCalendarNetworkError(
      CalendarError(Case::apiError, "User Rate Limit Exceeded")));
  EXPECT_FALSE(TransientNetworkFailure::isTransientCalendarNetworkError(
      CalendarError(Case::apiError, "The caller does not have permission")));
  EXPECT_FALSE(TransientNetworkFailure::isTransientCalendarNetworkError(
      CalendarError(Case::reauthorizationRequired, "revoked")));
  EXPECT_TRUE(TransientNetworkFailure::isTransientCalendarNetworkError(CalendarError(Case::oauthTimeout)));
  using platform::HttpError;
  EXPECT_TRUE(TransientNetworkFailure::isTransientCalendarNetworkError(
      HttpError(HttpError::Kind::cannotConnect, "x")));
  EXPECT_TRUE(TransientNetworkFailure::isTransientCalendarNetworkError(
      HttpError(HttpError::Kind::other, HttpError::networkConnectionLostCode, "lost")));
  EXPECT_FALSE(
      TransientNetworkFailure::isTransientCalendarNetworkError(HttpError(HttpError::Kind::tls, "bad cert")));
  EXPECT_TRUE(TransientNetworkFailure::isTransientCalendarNetworkError(
      HttpError(HttpError::Kind::tls, "service unavailable")));
  EXPECT_EQ(TransientNetworkFailure::nonEmptyTrimmedLines("a\n\n  b  \n"),
            (std::vector<std::string>{"a", "b"}));
}

TEST(CalendarAccountColors, PaletteOrderFreedColoursAndFile) {
  TemporaryHome home;
  const auto file = home.path() / "calendar-colors.json";
  home.writeFile("calendar-colors.json", R"({"old@x.io":"#123456"})");
  CalendarAccountColors colors(file);
  EXPECT_EQ(colors.color("a@x.io"), "#4285F4");
  EXPECT_EQ(colors.color("b@x.io"), "#46BDC6");
  EXPECT_EQ(colors.color("a@x.io"), "#4285F4");
  EXPECT_EQ(colors.color("A@x.io"), "#34A853");  // keys keep their case
  for (int i = 0; i < 7; ++i) colors.color("more" + std::to_string(i));
  EXPECT_EQ(colors.colors().size(), 11u);
  EXPECT_EQ(colors.color("twelfth@x.io"), "#46BDC6");  // all ten in use: index 11 % 10

  home.writeFile("calendar-colors.json", R"({"b@x.io":"#46BDC6"})");
  colors.reload();
  EXPECT_EQ(colors.color("new@x.io"), "#4285F4");  // freed by hand, assigned again
  home.writeFile("calendar-colors.json", R"({"b@x.io":7})");
  colors.reload();
  EXPECT_EQ(colors.colors().size(), 2u);
}

TEST(ChromeProfiles, DomainProfilesAndOverrides) {
  TemporaryHome home;
  const auto chrome = home.writeFile("chrome/Local State", R"({"profile":{"info_cache":{
      "Default":{"name":"Personal"},"Profile 1":{"name":"Acme.io"},"Profile 2":{},"Profile 3":{"name":3}}}})");
  const auto chromium = home.writeFile("chromium/Local State",
                                       R"({"profile":{"info_cache":{"Profile 9":{"name":"partner.com"}}}})");
  const auto overrides = home.writeFile("chrome-profiles.json", R"({"bo@acme.io":"Profile 7"})");
  platform::GoogleAccount ana{"ana@ACME.io", "ana@ACME.io", "", "", {}, {}};
  platform::GoogleAccount bo{"bo@acme.io", "bo@acme.io", "", "", {}, {}};
  platform::GoogleAccount cy{"cy@partner.com", "cy@partner.com", "", "", {}, {}};
  platform::GoogleAccount dee{"dee@gmail.com", "dee@gmail.com", "", "", {}, {}};
  const auto profiles = ChromeProfiles::load({ana, bo, cy, dee}, {chrome, chromium}, overrides);
  EXPECT_EQ(profiles,
            (std::map<std::string, std::string>{
                {"ana@ACME.io", "Profile 1"}, {"bo@acme.io", "Profile 7"}, {"cy@partner.com", "Profile 9"}}));
  home.writeFile("chrome-profiles.json", "[1]");
  EXPECT_EQ(ChromeProfiles::load({bo}, {}, overrides), (std::map<std::string, std::string>{}));
}

TEST(BrowserLauncher, OnlyAbsoluteHttpsLinks) {
  EXPECT_EQ(BrowserLauncher::safeLink(" https://meet.google.com/abc-defg-hij "),
            "https://meet.google.com/abc-defg-hij");
  for (const char* refused : {"http://zoom.us/j/1", "--renderer-cmd-prefix=sh", "javascript:alert(1)",
                              "https://", "https:///path", "https://a b", "file:///etc/passwd",
                              "https://user@evil/x", "https://x.io/\\y", "https://x.io/\x01"}) {
    EXPECT_FALSE(BrowserLauncher::safeLink(refused)) << refused;
  }
  EXPECT_TRUE(BrowserLauncher::safeLink("http://127.0.0.1:9/o/oauth2/v2/auth?x=1", true));
  EXPECT_FALSE(BrowserLauncher::safeLink("http://example.com/", true));
}

}  // namespace
}  // namespace murmelvane::app
