// The application's Google Calendar client and sign-in.
#include "app/calendar/GoogleCalendarService.h"

#include <iostream>

#include "core/calendar/CalendarEventConversion.h"
#include "core/google/GoogleOAuthClientSettings.h"
#include "platform/Text.h"
#include "platform/google/GoogleAuthorizedRequest.h"
#include "platform/google/GoogleCalendarEventsRequest.h"
#include "platform/google/GoogleEndpoints.h"
#include "platform/google/GoogleSignInAdvice.h"
#include "platform/google/GoogleTokenEndpoint.h"
#include "platform/google/OAuthPKCE.h"

namespace murmelvane::app {

using platform::GoogleAccount;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Json;
using Case = CalendarError::Case;

namespace {

constexpr int singleAttempt = 1;

std::string bodyText(const std::string& body) {
  return platform::Text::isValidUtf8(body) ? body : std::string("Unknown error");
}

}  // namespace

GoogleCalendarService::GoogleCalendarService(CalendarCredentialsStore& store, platform::HttpClient& http,
                                             const platform::Clock& clock, ClientProvider client,
                                             BrowserLauncher& browser)
    : store_(store),
      clock_(clock),
      client_(client ? std::move(client) : ClientProvider(&GoogleOAuthClientSettings::current)),
      browser_(browser),
      sender_(http) {}

HttpRequest GoogleCalendarService::makeAuthorizedRequest(const std::string& url,
                                                         const GoogleAccount& account) {
  HttpRequest request;
  request.url = url;
  request.headers = platform::GoogleAuthorizedRequest::bearer(account.accessToken);
  request.idleTimeout = std::chrono::seconds(60);
  return request;
}

CalendarError GoogleCalendarService::classifyAPIError(const std::string& body, int status) {
  const std::string text = bodyText(body);
  if (status == 403) {
    const std::string lowered = platform::Text::lowercased(text);
    for (const char* marker : {"access_token_scope_insufficient", "insufficient authentication scopes",
                               "insufficientpermissions"}) {
      if (platform::Text::contains(lowered, marker)) return CalendarError(Case::insufficientScopes);
    }
  }
  std::string message = text;
  const Json json = platform::JsonFile::parse(body);
  if (json.is_object()) {
    const auto error = json.find("error");
    if (error != json.end() && error->is_object()) {
      const auto inner = error->find("message");
      if (inner != error->end() && inner->is_string() && !inner->get<std::string>().empty()) {
        message = inner->get<std::string>();
      }
    }
  }
  if (status == 429 || (status >= 500 && status <= 599))
    return CalendarError(Case::transientAPIError, message);
  return CalendarError(Case::apiError, message);
}

GoogleAccount GoogleCalendarService::refreshToken(const GoogleAccount& account, std::stop_token stop) {
  const HttpRequest request = platform::GoogleTokenEndpoint::refreshRequest(
      client_(), account.refreshToken, platform::GoogleEndpoints::tokenURL());
  const HttpResponse response = sender_.perform(request, singleAttempt, stop);
  if (response.status == 200) {
    std::string error;
    const auto token = platform::GoogleTokenResponse::decode(response.body, true, &error);
    if (!token) throw CalendarError(Case::tokenRefreshFailed, error);
    GoogleAccount refreshed = account;
    refreshed.accessToken = token->accessToken;
    refreshed.tokenExpiry = clock_.now() + std::chrono::seconds(token->expiresIn);
    if (token->refreshToken) refreshed.refreshToken = *token->refreshToken;
    return refreshed;
  }
  const std::string text = bodyText(response.body);
  if (const auto oauth = platform::GoogleOAuthErrorBody::decode(response.body);
      oauth && oauth->error == "invalid_grant") {
    throw CalendarError(Case::reauthorizationRequired,
                        oauth->description.value_or("Google rejected the saved refresh token"));
  }
  if (platform::GoogleRequestSender::isRetriedStatus(response.status)) {
    throw CalendarError(Case::transientAPIError, text);
  }
  throw CalendarError(Case::tokenRefreshFailed, text);
}

GoogleAccount GoogleCalendarService::refreshAndStoreToken(const GoogleAccount& account,
                                                          std::stop_token stop) {
  GoogleAccount refreshed = refreshToken(account, stop);
  store_.storeRefreshedTokens(refreshed);
  return refreshed;
}

GoogleAccount GoogleCalendarService::validAccessToken(const GoogleAccount& account, std::stop_token stop) {
  if (!account.needsRefresh(clock_.now())) return account;
  return refreshAndStoreToken(account, stop);
}

std::string GoogleCalendarService::performAuthorized(
    const GoogleAccount& account, const std::function<HttpRequest(const GoogleAccount&)>& makeRequest,
    std::stop_token stop) {
  GoogleAccount current = account;
  const auto result = platform::GoogleAuthorizedRequest::perform(
      sender_, singleAttempt, {account.accessToken, account.tokenExpiry},
      [&current, &makeRequest](const std::string& token) {
        GoogleAccount withToken = current;
        withToken.accessToken = token;
        return makeRequest(withToken);
      },
      [this, &current, stop] {
        current = refreshAndStoreToken(current, stop);
        return platform::GoogleAccessToken{current.accessToken, current.tokenExpiry};
      },
      clock_, stop);
  if (result.response.status == 200) return result.response.body;
  throw classifyAPIError(result.response.body, result.response.status);
}

GoogleCalendarService::Events GoogleCalendarService::fetchEvents(
    const GoogleAccount& account, const std::string& calendarId, platform::TimePoint timeMin,
    platform::TimePoint timeMax, const std::optional<std::string>& calendarColor, std::stop_token stop) {
  if (calendarId.empty()) throw CalendarError(Case::invalidURL);
  const std::string base = platform::GoogleEndpoints::calendarBaseURL();
  GoogleAccount current = account;
  std::vector<platform::GoogleCalendarAPIEvent> items;
  const auto paging = platform::GoogleCalendarEventsRequest::page(
      [&](const std::optional<std::string>& pageToken) {
        const std::string url = platform::GoogleCalendarEventsRequest::listURL(base, calendarId, timeMin,
                                                                               timeMax, pageSize, pageToken);
        std::string body = performAuthorized(
            current, [&url](const GoogleAccount& withToken) { return makeAuthorizedRequest(url, withToken); },
            stop);
        // Tokens refreshed during this page serve the next ones.
        if (auto stored = store_.account(current.email)) current = std::move(*stored);
        return body;
      },
      [&items](const std::string& body) {
        auto page = platform::GoogleCalendarEventsPage::fromBody(
            body, platform::GoogleCalendarAPIEvent::Reading::strict);
        std::move(page.items.begin(), page.items.end(), std::back_inserter(items));
        return page.nextPageToken;
      },
      maxPages);

  Events result;
  result.truncated = paging.truncated;
  for (const auto& item : items) {
    if (auto event =
            CalendarEventConversion::applicationEvent(item, account.email, calendarId, calendarColor)) {
      result.events.push_back(std::move(*event));
    }
  }
  return result;
}

std::string GoogleCalendarService::fetchUserEmail(const std::string& accessToken, std::stop_token stop) {
  GoogleAccount bearer;
  bearer.accessToken = accessToken;
  const HttpResponse response = sender_.perform(
      makeAuthorizedRequest(platform::GoogleEndpoints::userInfoURL(), bearer), singleAttempt, stop);
  if (response.status != 200) throw CalendarError(Case::failedToGetUserInfo);
  const Json json = platform::JsonFile::parse(response.body);
  if (!json.is_object() || !json.contains("email") || !json["email"].is_string()) {
    throw CalendarError(Case::failedToGetUserInfo);
  }
  return json["email"].get<std::string>();
}

void GoogleCalendarService::openInChromeProfile(const std::string& url,
                                                const std::optional<std::string>& profileDirectory) {
  if (profileDirectory && !profileDirectory->empty() && BrowserLauncher::chromeExecutable()) {
    if (browser_.openInProfile(url, *profileDirectory)) return;
    std::cout << "[GoogleCalendarService] Failed to open Chrome profile " << *profileDirectory
              << ": the browser could not be started" << std::endl;
  }
  browser_.openWithDefaultHandler(url);
}

std::string GoogleCalendarService::authorizationURL(const platform::GoogleOAuthClient& client,
                                                    const std::string& redirectURI, const std::string& state,
                                                    const std::string& codeChallenge,
                                                    const std::optional<std::string>& loginHint) {
  const auto encode = [](std::string_view text) { return platform::HttpClient::percentEncode(text); };
  std::string url = platform::GoogleEndpoints::authorizationURL();
  url += "?client_id=" + encode(client.clientId);
  url += "&redirect_uri=" + encode(redirectURI);
  url += "&response_type=code&scope=" + encode(scopes);
  url += "&access_type=offline&prompt=consent";
  url += "&code_challenge=" + encode(codeChallenge) + "&code_challenge_method=S256";
  url += "&state=" + encode(state);
  if (loginHint && !loginHint->empty()) url += "&login_hint=" + encode(*loginHint);
  return url;
}

GoogleCalendarService::TokenExchange GoogleCalendarService::exchangeCode(const std::string& code,
                                                                         const std::string& redirectURI,
                                                                         const std::string& codeVerifier,
                                                                         std::stop_token stop) {
  const HttpRequest request = platform::GoogleTokenEndpoint::exchangeRequest(
      client_(), code, redirectURI, codeVerifier, platform::GoogleEndpoints::tokenURL());
  const HttpResponse response = sender_.perform(request, singleAttempt, stop);
  if (response.status != 200) throw CalendarError(Case::tokenExchangeFailed, bodyText(response.body));
  std::string error;
  const auto token = platform::GoogleTokenResponse::decode(response.body, true, &error);
  if (!token) throw CalendarError(Case::tokenExchangeFailed, error);
  if (!token->refreshToken) throw CalendarError(Case::noRefreshToken);
  return {token->accessToken, *token->refreshToken, token->expiresIn};
}

namespace {
constexpr const char* browserRetry = "Connect the account again on Murmelvane's Calendar page.";
}  // namespace

std::string GoogleCalendarService::browserDeniedMessage(const std::string& error) {
  return platform::GoogleSignInAdvice::refusedOnGooglesPage(error, browserRetry);
}

std::string GoogleCalendarService::browserFailureMessage(const std::exception& error) {
  const auto* calendar = dynamic_cast<const CalendarError*>(&error);
  const auto is = [calendar](Case which) { return calendar && calendar->which() == which; };
  return platform::GoogleSignInAdvice::forFailure(
      error, browserRetry,
      is(Case::tokenExchangeFailed) ? std::optional<std::string>(calendar->message()) : std::nullopt,
      is(Case::noRefreshToken));
}

std::string GoogleCalendarService::windowFailureMessage(const std::exception& error) {
  const auto* calendar = dynamic_cast<const CalendarError*>(&error);
  if (!calendar) {
    if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
    return error.what();
  }
  const std::string retry = "Connect the account again.";
  switch (calendar->which()) {
    case Case::tokenExchangeFailed:
      return platform::GoogleSignInAdvice::tokenRefusal(calendar->message(), retry);
    case Case::noRefreshToken:
      return platform::GoogleSignInAdvice::noLastingAccess(retry);
    case Case::authorizationDenied:
      return platform::GoogleSignInAdvice::refusedOnGooglesPage(calendar->message(), retry);
    case Case::oauthTimeout:
      return platform::GoogleSignInAdvice::outlasted(authorizationTimeout, retry);
    default:
      return calendar->description();
  }
}

void GoogleCalendarService::cancelPendingAuthorization() {
  listener_.cancel();
}

GoogleAccount GoogleCalendarService::authorize(const std::optional<std::string>& loginHint,
                                               const std::optional<std::string>& chromeProfileDirectory,
                                               std::stop_token stop) {
  const platform::GoogleOAuthClient client = client_();
  if (!client.isConfigured()) throw CalendarError(Case::notConfigured);

  const std::string state = platform::OAuthPKCE::makeState();
  auto server =
      std::make_shared<platform::LoopbackRedirectListener>(platform::LoopbackRedirectListener::Options{
          state, "Authorization successful! You can close this window.",
          "Authorization denied: ", "Missing authorization code", false,
          platform::LoopbackRedirectListener::calendarPage, browserFailureMessage, browserDeniedMessage});
  listener_.replace(server);
  const platform::CurrentLoopbackListener::Release release(listener_, server);

  try {
    server->start();
  } catch (const platform::LoopbackRedirectError&) {
    throw CalendarError(Case::serverStartFailed);
  }
  const std::string redirectURI = server->redirectURI();
  const std::string verifier = platform::OAuthPKCE::makeCodeVerifier();
  const std::string url =
      authorizationURL(client, redirectURI, state, platform::OAuthPKCE::codeChallenge(verifier), loginHint);
  if (!BrowserLauncher::safeLink(url, true)) throw CalendarError(Case::invalidURL);
  openInChromeProfile(url, chromeProfileDirectory);

  // The code is exchanged and the account read while the browser waits, so that its page tells
  // whether the account is connected.
  std::optional<TokenExchange> tokens;
  std::string email;
  const auto complete = [&](const std::map<std::string, std::string>& parameters, std::stop_token finishing) {
    // The listener only accepts this flow's state; the comparison stays as a second guard.
    const auto given = parameters.find("state");
    if (given == parameters.end() || !platform::OAuthPKCE::constantTimeEquals(given->second, state))
      throw CalendarError(Case::stateMismatch);
    const auto code = parameters.find("code");
    tokens = exchangeCode(code == parameters.end() ? std::string() : code->second, redirectURI, verifier,
                          finishing);
    email = fetchUserEmail(tokens->accessToken, finishing);
  };
  try {
    server->waitForRedirect(authorizationTimeout, stop, complete);
  } catch (const platform::LoopbackRedirectError& error) {
    switch (error.kind()) {
      case platform::LoopbackRedirectError::Kind::startFailed:
        throw CalendarError(Case::serverStartFailed);
      case platform::LoopbackRedirectError::Kind::timedOut:
        throw CalendarError(Case::oauthTimeout);
      case platform::LoopbackRedirectError::Kind::denied:
        throw CalendarError(Case::authorizationDenied, error.value());
      case platform::LoopbackRedirectError::Kind::invalidCallback:
        throw CalendarError(Case::invalidCallback);
      case platform::LoopbackRedirectError::Kind::cancelled:
        throw CalendarAuthorizationCancelled();
    }
    throw;
  }
  GoogleAccount account;
  account.id = email;
  account.email = email;
  account.accessToken = tokens->accessToken;
  account.refreshToken = tokens->refreshToken;
  account.tokenExpiry = clock_.now() + std::chrono::seconds(tokens->expiresIn);
  account.enabledCalendarIds = {"primary"};
  return account;
}

}  // namespace murmelvane::app
