// A loopback stand-in for Google's OAuth token endpoint, user info, Calendar API v3 and Drive's
// account and folder lookups, speaking their wire formats, with the MURMELVANE_GOOGLE_* base URLs
// pointed at it while it lives; and a scripted browser ("xdg-open" on PATH) that follows a consent
// URL to its redirect.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::testing {

// Decodes a raw query ("a=1&b=%2F") into its items, first value per name.
std::map<std::string, std::string> parseQuery(std::string_view query);
// The items of a raw query in their order, names only.
std::vector<std::string> queryNames(std::string_view query);

class FakeGoogle {
 public:
  FakeGoogle();

  FakeHttpServer& server() { return server_; }
  std::string baseURL() const { return server_.baseURL(); }

  // Token endpoint. A known refresh token is exchanged for `accessToken` (valid for `expiresIn`);
  // `rotatedRefreshToken` is sent back as a new refresh token when set.
  void acceptRefreshToken(const std::string& refreshToken, const std::string& accessToken,
                          int expiresIn = 3600,
                          std::optional<std::string> rotatedRefreshToken = std::nullopt);
  // Answers the refresh of this token with the status and body.
  void refuseRefreshToken(const std::string& refreshToken, int status, std::string body);
  // Marks an access token valid for the API (and names the account for user info).
  void acceptAccessToken(const std::string& accessToken, const std::string& email);
  void revokeAccessToken(const std::string& accessToken);
  // Authorization codes: the scripted browser asks for "code-<challenge>", and the exchange checks
  // the verifier against that challenge, then issues these tokens for the e-mail.
  void setAuthorizationGrant(const std::string& email, const std::string& accessToken,
                             const std::string& refreshToken, bool sendRefreshToken = true);
  // From now on the exchange refuses (400) with a description that quotes the code and the
  // verifier it was sent in plain words, as a careless server might.
  void refuseExchangeQuotingTheGrant();
  // From now on a token request with another client secret is refused as Google refuses it: 401
  // invalid_client "Unauthorized".
  void requireClientSecret(const std::string& secret);
  // The code and the verifier of the last exchange; empty before the first.
  std::pair<std::string, std::string> lastExchangeGrant() const;
  int refreshRequests() const;
  int exchangeRequests() const;

  // Calendar API: the items of a calendar's events list, served `pageSize` per page (the client's
  // maxResults when 0); a calendar without items answers an empty list.
  void setEvents(const std::string& calendarId, std::vector<platform::Json> items, int pageSize = 0);
  // Every page after the first names a next page, endlessly.
  void setEndlessEvents(const std::string& calendarId);
  // Answers the calendar's list requests with this status and body.
  void failCalendar(const std::string& calendarId, int status, std::string body);
  void setCalendarListStatus(int status);
  // Drive folders answered by GET /drive/v3/files/<id> (the destination check); others are 404.
  void setDriveFolder(const std::string& id, platform::Json metadata);
  bool isAccessTokenValid(const std::string& token) const;

 private:
  FakeResponse token(const RecordedRequest& request);
  FakeResponse events(const RecordedRequest& request, const std::string& calendarId);
  FakeResponse event(const RecordedRequest& request, const std::string& calendarId,
                     const std::string& eventId);
  bool authorized(const RecordedRequest& request) const;

  FakeHttpServer server_;
  ScopedEnvironment oauth_, api_, upload_;
  mutable std::mutex mutex_;
  struct Grant {
    std::string accessToken;
    int expiresIn = 3600;
    std::optional<std::string> rotated;
  };
  std::map<std::string, Grant> refreshTokens_;
  std::map<std::string, std::pair<int, std::string>> refusedRefreshTokens_;
  std::map<std::string, std::string> accessTokens_;  // token → e-mail
  struct Authorization {
    std::string email, accessToken, refreshToken;
    bool sendRefreshToken = true;
  };
  std::optional<Authorization> grant_;
  struct Calendar {
    std::vector<platform::Json> items;
    int pageSize = 0;
    bool endless = false;
    std::optional<std::pair<int, std::string>> failure;
  };
  std::map<std::string, Calendar> calendars_;
  int calendarListStatus_ = 200;
  std::map<std::string, platform::Json> driveFolders_;
  int refreshRequests_ = 0;
  int exchangeRequests_ = 0;
  bool refuseExchangeQuotingGrant_ = false;
  std::optional<std::string> clientSecret_;
  std::pair<std::string, std::string> lastExchangeGrant_;
};

// A scripted browser on PATH: "xdg-open" (and, when asked, "google-chrome") record every URL and
// its arguments in `log`; when the URL is a consent page with a redirect_uri, they request
// <redirect_uri>/?code=code-<challenge>&state=<state> (or `?error=<deny>&state=…` when denying),
// with "picked_file_ids" when a folder was picked.
class ScriptedBrowser {
 public:
  explicit ScriptedBrowser(bool withChrome = false);
  void deny(const std::string& error);
  // The Drive picker's choice, sent with the redirect.
  void pickFolder(const std::string& id);
  // Follow nothing: just record.
  void stayIdle();
  std::vector<std::string> openedLines() const;  // one line per launch: the arguments, tab-separated
  // The page the listener answered the last redirect with, once it has come (the timeout is
  // stretched by patience()).
  std::optional<std::string> waitForPage(std::chrono::milliseconds timeout) const;
  bool waitForLaunches(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  ScriptsOnPath scripts_;
  std::filesystem::path log_;
  std::filesystem::path mode_;
};

}  // namespace murmelvane::testing
