// The application's Google Calendar client: the events of one calendar (paged, converted), tokens
// kept valid and refreshed into the account store, authorized requests with one repeat after 401,
// error classification, the signed-in e-mail, and the sign-in with PKCE through a loopback listener.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/calendar/BrowserLauncher.h"
#include "app/calendar/CalendarCredentialsStore.h"
#include "app/calendar/CalendarError.h"
#include "core/calendar/CalendarEvent.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/google/CurrentLoopbackListener.h"
#include "platform/google/GoogleAccount.h"
#include "platform/google/GoogleOAuthClient.h"
#include "platform/google/GoogleRequestSender.h"
#include "platform/google/LoopbackRedirectListener.h"

namespace murmelvane::app {

// Threading: every operation blocks (network, keyring) and runs on a worker thread; several may run
// at once. cancelPendingAuthorization() may be called from any thread, the main thread included.
class GoogleCalendarService {
 public:
  using ClientProvider = std::function<platform::GoogleOAuthClient()>;

  static constexpr const char* scopes =
      "https://www.googleapis.com/auth/calendar.calendarlist.readonly "
      "https://www.googleapis.com/auth/calendar.events.readonly "
      "https://www.googleapis.com/auth/userinfo.email";
  static constexpr int pageSize = 100;
  static constexpr int maxPages = 10;
  static constexpr std::chrono::seconds authorizationTimeout{120};

  // Defaults: the system clock, the client from settings.json or the build, and the system's
  // browser launcher. Endpoints are read from GoogleEndpoints at each request.
  GoogleCalendarService(CalendarCredentialsStore& store, platform::HttpClient& http,
                        const platform::Clock& clock = platform::Clock::system(), ClientProvider client = {},
                        BrowserLauncher& browser = BrowserLauncher::system());

  platform::GoogleOAuthClient client() const { return client_(); }

  struct Events {
    std::vector<CalendarEvent> events;  // the API's order
    bool truncated = false;             // the tenth page still named a next page: later events are missing
  };
  // Throws CalendarError, platform::HttpError or platform::GoogleCalendarPageError (a page that
  // does not read fails the whole fetch).
  Events fetchEvents(const platform::GoogleAccount& account, const std::string& calendarId,
                     platform::TimePoint timeMin, platform::TimePoint timeMax,
                     const std::optional<std::string>& calendarColor, std::stop_token stop = {});

  // A copy with a new access token and expiry (and refresh token when Google sends one); stores
  // nothing.
  platform::GoogleAccount refreshToken(const platform::GoogleAccount& account, std::stop_token stop = {});
  // The account unchanged while more than 60 s remain, else refreshed and stored.
  platform::GoogleAccount validAccessToken(const platform::GoogleAccount& account, std::stop_token stop = {});
  // Refreshes and writes only this account's token fields into the stored list (re-read under the
  // item's lock); an account no longer stored is returned refreshed without a write.
  platform::GoogleAccount refreshAndStoreToken(const platform::GoogleAccount& account,
                                               std::stop_token stop = {});
  // The body of a 200 answer; 401 refreshes and repeats once; every other answer is classified.
  std::string performAuthorized(
      const platform::GoogleAccount& account,
      const std::function<platform::HttpRequest(const platform::GoogleAccount&)>& makeRequest,
      std::stop_token stop = {});
  static platform::HttpRequest makeAuthorizedRequest(const std::string& url,
                                                     const platform::GoogleAccount& account);
  static CalendarError classifyAPIError(const std::string& body, int status);
  // The e-mail of the token's account; any answer but 200 is failedToGetUserInfo.
  std::string fetchUserEmail(const std::string& accessToken, std::stop_token stop = {});
  // The browser's page for a sign-in that failed after Google's redirect: in plain words, with what to do.
  static std::string browserFailureMessage(const std::exception& error);
  // The browser's page for a refusal on Google's consent page; `error` is the redirect's.
  static std::string browserDeniedMessage(const std::string& error);
  // What the Calendar page says of a failed sign-in: Google's refusals of the client, of the access
  // or of lasting access, and a sign-in that outlasted the wait, in the browser page's plain words;
  // any other failure by its own description.
  static std::string windowFailureMessage(const std::exception& error);
  // In the Chrome profile when one is given and a Chrome is installed, else the default handler.
  void openInChromeProfile(const std::string& url, const std::optional<std::string>& profileDirectory);

  // The sign-in: consent page, redirect to the loopback listener, code exchange and e-mail within
  // 120 s, while the browser waits for its page, which tells the outcome. Returns the new account
  // ({"primary"} enabled); stores nothing. Throws CalendarError,
  // CalendarAuthorizationCancelled (cancelled, replaced, or stopped), or transport errors.
  platform::GoogleAccount authorize(const std::optional<std::string>& loginHint,
                                    const std::optional<std::string>& chromeProfileDirectory,
                                    std::stop_token stop = {});
  void cancelPendingAuthorization();
  struct TokenExchange {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;
  };
  TokenExchange exchangeCode(const std::string& code, const std::string& redirectURI,
                             const std::string& codeVerifier, std::stop_token stop = {});
  static std::string authorizationURL(const platform::GoogleOAuthClient& client,
                                      const std::string& redirectURI, const std::string& state,
                                      const std::string& codeChallenge,
                                      const std::optional<std::string>& loginHint);

 private:
  CalendarCredentialsStore& store_;
  const platform::Clock& clock_;
  ClientProvider client_;
  BrowserLauncher& browser_;
  platform::GoogleRequestSender sender_;

  platform::CurrentLoopbackListener listener_;
};

}  // namespace murmelvane::app
