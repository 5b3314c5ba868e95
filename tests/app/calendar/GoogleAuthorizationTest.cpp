// label: integration
// The whole sign-in with PKCE: a scripted browser ("xdg-open" on PATH) follows the consent URL to
// the loopback listener, the code is exchanged with its verifier, and the account is built; the page
// the browser is answered with tells how that ended; denial, a stray request, cancellation, a
// replaced sign-in and a missing configuration.
#include <future>

#include "app/calendar/CalendarTestSupport.h"

namespace murmelvane::app {
namespace {

using murmelvane::testing::parseQuery;
using murmelvane::testing::ScriptedBrowser;
using calendartest::CalendarFixture;
using Case = CalendarError::Case;

class GoogleAuthorizationTest : public CalendarFixture {};

TEST_F(GoogleAuthorizationTest, FullFlowThroughTheBrowserAndTheListener) {
  ScriptedBrowser browser;
  google.setAuthorizationGrant("Ana@Acme.io", "at-new", "rt-new");
  const auto account = service->authorize("ana@acme.io", std::nullopt);
  EXPECT_EQ(account.email, "Ana@Acme.io");
  EXPECT_EQ(account.id, "Ana@Acme.io");
  EXPECT_EQ(account.accessToken, "at-new");
  EXPECT_EQ(account.refreshToken, "rt-new");
  EXPECT_EQ(account.tokenExpiry, clock.now() + std::chrono::seconds(3599));
  EXPECT_EQ(account.enabledCalendarIds, (std::set<std::string>{"primary"}));
  EXPECT_EQ(google.exchangeRequests(), 1);

  const auto lines = browser.openedLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string url = lines[0].substr(lines[0].find('\t') + 1);
  EXPECT_TRUE(
      url.starts_with(google.baseURL() + "/o/oauth2/v2/auth?client_id=123-test.apps.example&redirect_uri="));
  const auto query = parseQuery(url.substr(url.find('?') + 1));
  EXPECT_EQ(query.at("scope"), GoogleCalendarService::scopes);
  EXPECT_EQ(query.at("access_type"), "offline");
  EXPECT_EQ(query.at("prompt"), "consent");
  EXPECT_EQ(query.at("code_challenge_method"), "S256");
  EXPECT_EQ(query.at("login_hint"), "ana@acme.io");
  EXPECT_EQ(query.at("state").size(), 36u);
  EXPECT_NE(url.find("scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar.calendarlist.readonly%20"),
            std::string::npos);
  // Nothing is stored by the sign-in itself.
  EXPECT_FALSE(storedText());
}

// The browser's page comes once the code was exchanged and the account read: success only when the
// account is connected; a refused client secret (a newcomer's likeliest mistake) in plain words that
// name the file to mend and what to do next.
TEST_F(GoogleAuthorizationTest, TheBrowsersPageTellsHowTheExchangeEnded) {
  {
    ScriptedBrowser browser;
    google.setAuthorizationGrant("ana@acme.io", "at-new", "rt-new");
    service->authorize(std::nullopt, std::nullopt);
    const auto page = browser.waitForPage(std::chrono::seconds(30));
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("<h1>Success!</h1>"), std::string::npos) << *page;
    EXPECT_NE(page->find("<p>Authorization successful! You can close this window.</p>"), std::string::npos)
        << *page;
  }
  ScriptedBrowser browser;
  google.requireClientSecret("the-secret-in-the-console");
  try {
    service->authorize(std::nullopt, std::nullopt);
    FAIL() << "expected a refused exchange";
  } catch (const CalendarError& error) {
    EXPECT_EQ(error.which(), Case::tokenExchangeFailed);
  }
  EXPECT_EQ(google.exchangeRequests(), 2);
  const auto page = browser.waitForPage(std::chrono::seconds(30));
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<h1>Error</h1>"), std::string::npos) << *page;
  EXPECT_EQ(page->find("Success"), std::string::npos) << *page;
  const std::string said =
      "Google did not accept the OAuth client's ID or secret (invalid_client: Unauthorized). Check "
      "\"clientId\" and \"clientSecret\" under \"googleOAuthClient\" in "
      "~/.config/murmelvane-app/settings.json"
      " against the client in the Google Cloud console. Connect the account again on Murmelvane's Calendar "
      "page.";
  EXPECT_NE(page->find("<p>" + platform::LoopbackRedirectListener::htmlEscaped(said) + "</p>"),
            std::string::npos)
      << *page;
}

TEST_F(GoogleAuthorizationTest, DenialAndMissingRefreshToken) {
  ScriptedBrowser browser;
  browser.deny("access_denied");
  google.setAuthorizationGrant("ana@acme.io", "at", "rt");
  try {
    service->authorize(std::nullopt, std::nullopt);
    FAIL() << "expected a denial";
  } catch (const CalendarError& error) {
    EXPECT_EQ(error.which(), Case::authorizationDenied);
    EXPECT_EQ(error.description(), "Authorization denied: access_denied");
  }
  // The browser's page says what went wrong and what to do, as the Calendar page does.
  const auto deniedPage = browser.waitForPage(std::chrono::seconds(30));
  ASSERT_TRUE(deniedPage);
  const std::string said =
      "Google's page did not give Murmelvane access (access_denied): it was declined there, or the account is "
      "not among the OAuth client's test users in the Google Cloud console. Connect the account again on "
      "Murmelvane's Calendar page. Allow the access when Google asks.";
  EXPECT_NE(deniedPage->find("<p>" + platform::LoopbackRedirectListener::htmlEscaped(said) + "</p>"),
            std::string::npos)
      << *deniedPage;
  ScriptedBrowser following;
  google.setAuthorizationGrant("ana@acme.io", "at", "rt", false);
  try {
    service->authorize(std::nullopt, std::nullopt);
    FAIL() << "expected no refresh token";
  } catch (const CalendarError& error) {
    EXPECT_EQ(error.which(), Case::noRefreshToken);
  }
  const auto page = following.waitForPage(std::chrono::seconds(30));
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<p>Google gave Murmelvane no lasting access to the account."), std::string::npos)
      << *page;
}

TEST_F(GoogleAuthorizationTest, StrayRequestsCancellationAndReplacement) {
  ScriptedBrowser browser;
  browser.stayIdle();
  google.setAuthorizationGrant("ana@acme.io", "at", "rt");
  auto first =
      std::async(std::launch::async, [this] { return service->authorize(std::nullopt, std::nullopt); });
  ASSERT_TRUE(browser.waitForLaunches(1, std::chrono::seconds(10)));
  const std::string url = browser.openedLines()[0].substr(browser.openedLines()[0].find('\t') + 1);
  const auto query = parseQuery(url.substr(url.find('?') + 1));
  // A local program's guess at the redirect is answered with 404 and changes nothing.
  platform::HttpRequest stray;
  stray.url = query.at("redirect_uri") + "/?code=x&state=not-the-state";
  EXPECT_EQ(http.send(stray).status, 404);
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

  // A second sign-in replaces the first, which ends as cancelled.
  auto second =
      std::async(std::launch::async, [this] { return service->authorize(std::nullopt, std::nullopt); });
  EXPECT_THROW(first.get(), CalendarAuthorizationCancelled);
  ASSERT_TRUE(browser.waitForLaunches(2, std::chrono::seconds(10)));
  service->cancelPendingAuthorization();
  EXPECT_THROW(second.get(), CalendarAuthorizationCancelled);
}

// A refusal that quotes the grant in plain words shows neither the authorization code nor the PKCE
// verifier: both are secrets from the moment the sign-in has them.
TEST_F(GoogleAuthorizationTest, ARefusalQuotingTheCodeAndTheVerifierShowsNeither) {
  ScriptedBrowser browser;
  google.setAuthorizationGrant("ana@acme.io", "at", "rt");
  google.refuseExchangeQuotingTheGrant();
  try {
    service->authorize(std::nullopt, std::nullopt);
    FAIL() << "expected a refused exchange";
  } catch (const CalendarError& error) {
    EXPECT_EQ(error.which(), Case::tokenExchangeFailed);
    const auto [code, verifier] = google.lastExchangeGrant();
    ASSERT_FALSE(code.empty());
    ASSERT_FALSE(verifier.empty());
    const std::string shown = error.debugDescription();
    EXPECT_EQ(shown.find(code), std::string::npos) << shown;
    EXPECT_EQ(shown.find(verifier), std::string::npos) << shown;
    EXPECT_NE(shown.find("The grant [redacted] proved by [redacted] has expired."), std::string::npos) << shown;
  }
}

TEST_F(GoogleAuthorizationTest, NotConfiguredOpensNothing) {
  ScriptedBrowser browser;
  GoogleCalendarService unconfigured(*store, http, clock, [] {
    return platform::GoogleOAuthClient{"", "secret"};
  });
  try {
    unconfigured.authorize(std::nullopt, std::nullopt);
    FAIL();
  } catch (const CalendarError& error) {
    EXPECT_EQ(error.description(), "Google Calendar not configured. Please add your Client ID and Secret.");
  }
  EXPECT_TRUE(browser.openedLines().empty());
}

TEST_F(GoogleAuthorizationTest, ConsentPageInAChromeProfile) {
  ScriptedBrowser browser(true);
  google.setAuthorizationGrant("ana@acme.io", "at", "rt");
  service->authorize("ana@acme.io", "Profile 2");
  const auto lines = browser.openedLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("google-chrome\t--profile-directory=Profile 2\t--\t" + google.baseURL()));
}

}  // namespace
}  // namespace murmelvane::app
