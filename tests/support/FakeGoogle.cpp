// The loopback Google stand-in and the scripted browser.
#include "support/FakeGoogle.h"

#include <thread>

#include "platform/HttpClient.h"
#include "platform/Text.h"
#include "platform/google/GoogleEndpoints.h"
#include "platform/google/OAuthPKCE.h"

namespace murmelvane::testing {

using platform::Json;

namespace {

std::string decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else if (text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

FakeResponse apiError(int status, const std::string& message, const std::string& reason) {
  return FakeResponse::json(status,
                            Json{{"error",
                                  {{"code", status},
                                   {"message", message},
                                   {"errors", Json::array({{{"reason", reason}, {"message", message}}})}}}}
                                .dump());
}

}  // namespace

std::map<std::string, std::string> parseQuery(std::string_view query) {
  std::map<std::string, std::string> items;
  for (const auto& item : platform::Text::split(query, "&")) {
    if (item.empty()) continue;
    const auto equals = item.find('=');
    items.try_emplace(decode(item.substr(0, equals)),
                      equals == std::string::npos ? "" : decode(item.substr(equals + 1)));
  }
  return items;
}

std::vector<std::string> queryNames(std::string_view query) {
  std::vector<std::string> names;
  for (const auto& item : platform::Text::split(query, "&")) {
    if (!item.empty()) names.push_back(decode(item.substr(0, item.find('='))));
  }
  return names;
}

FakeGoogle::FakeGoogle()
    : oauth_(platform::GoogleEndpoints::oauthBaseVariable, server_.baseURL()),
      api_(platform::GoogleEndpoints::apiBaseVariable, server_.baseURL()),
      upload_(platform::GoogleEndpoints::uploadBaseVariable, server_.baseURL()) {
  server_.on("POST", "/token", [this](const RecordedRequest& request) { return token(request); });
  server_.on("GET", "/oauth2/v2/userinfo", [this](const RecordedRequest& request) {
    const auto header = request.header("Authorization").value_or("");
    std::lock_guard lock(mutex_);
    const auto found = accessTokens_.find(header.substr(std::min<std::size_t>(7, header.size())));
    if (!header.starts_with("Bearer ") || found == accessTokens_.end()) {
      return apiError(401, "Request had invalid authentication credentials.", "authError");
    }
    return FakeResponse::json(200,
                              Json{{"id", "1"}, {"email", found->second}, {"verified_email", true}}.dump());
  });
  server_.on("GET", "/drive/v3/about", [this](const RecordedRequest& request) {
    const auto header = request.header("Authorization").value_or("");
    std::lock_guard lock(mutex_);
    const auto found = accessTokens_.find(header.substr(std::min<std::size_t>(7, header.size())));
    if (!header.starts_with("Bearer ") || found == accessTokens_.end()) {
      return apiError(401, "Request had invalid authentication credentials.", "authError");
    }
    return FakeResponse::json(
        200, Json{{"user", {{"emailAddress", found->second}, {"displayName", "Test User"}}}}.dump());
  });
  server_.onRegex("GET", "/calendar/v3/calendars/(.+)/events", [this](const RecordedRequest& request) {
    const std::string prefix = "/calendar/v3/calendars/";
    const std::string id = request.path.substr(prefix.size(), request.path.size() - prefix.size() - 7);
    return events(request, id);
  });
  server_.onRegex("GET", "/calendar/v3/calendars/([^/]+)/events/([^/]+)",
                  [this](const RecordedRequest& request) {
                    const std::string prefix = "/calendar/v3/calendars/";
                    const std::string rest = request.path.substr(prefix.size());
                    const auto split = rest.find("/events/");
                    return event(request, rest.substr(0, split), rest.substr(split + 8));
                  });
  server_.onRegex("GET", "/drive/v3/files/([^/]+)", [this](const RecordedRequest& request) {
    if (!authorized(request)) return apiError(401, "Invalid Credentials", "authError");
    const std::string id = request.path.substr(std::string("/drive/v3/files/").size());
    std::lock_guard lock(mutex_);
    const auto found = driveFolders_.find(id);
    if (found == driveFolders_.end()) return apiError(404, "File not found: " + id + ".", "notFound");
    return FakeResponse::json(200, found->second.dump());
  });
  server_.on("GET", "/calendar/v3/users/me/calendarList", [this](const RecordedRequest& request) {
    if (!authorized(request)) return apiError(401, "Invalid Credentials", "authError");
    std::lock_guard lock(mutex_);
    if (calendarListStatus_ != 200) {
      return apiError(calendarListStatus_, "The caller does not have permission", "forbidden");
    }
    return FakeResponse::json(200, R"({"kind":"calendar#calendarList","items":[{"id":"primary"}]})");
  });
}

void FakeGoogle::acceptRefreshToken(const std::string& refreshToken, const std::string& accessToken,
                                    int expiresIn, std::optional<std::string> rotatedRefreshToken) {
  std::lock_guard lock(mutex_);
  refreshTokens_[refreshToken] = {accessToken, expiresIn, std::move(rotatedRefreshToken)};
}

void FakeGoogle::refuseRefreshToken(const std::string& refreshToken, int status, std::string body) {
  std::lock_guard lock(mutex_);
  refusedRefreshTokens_[refreshToken] = {status, std::move(body)};
}

void FakeGoogle::acceptAccessToken(const std::string& accessToken, const std::string& email) {
  std::lock_guard lock(mutex_);
  accessTokens_[accessToken] = email;
}

void FakeGoogle::revokeAccessToken(const std::string& accessToken) {
  std::lock_guard lock(mutex_);
  accessTokens_.erase(accessToken);
}

void FakeGoogle::setAuthorizationGrant(const std::string& email, const std::string& accessToken,
                                       const std::string& refreshToken, bool sendRefreshToken) {
  std::lock_guard lock(mutex_);
  grant_ = Authorization{email, accessToken, refreshToken, sendRefreshToken};
}

int FakeGoogle::refreshRequests() const {
  std::lock_guard lock(mutex_);
  return refreshRequests_;
}

void FakeGoogle::refuseExchangeQuotingTheGrant() {
  std::lock_guard lock(mutex_);
  refuseExchangeQuotingGrant_ = true;
}

void FakeGoogle::requireClientSecret(const std::string& secret) {
  std::lock_guard lock(mutex_);
  clientSecret_ = secret;
}

std::pair<std::string, std::string> FakeGoogle::lastExchangeGrant() const {
  std::lock_guard lock(mutex_);
  return lastExchangeGrant_;
}

int FakeGoogle::exchangeRequests() const {
  std::lock_guard lock(mutex_);
  return exchangeRequests_;
}

void FakeGoogle::setEvents(const std::string& calendarId, std::vector<Json> items, int pageSize) {
  std::lock_guard lock(mutex_);
  calendars_[calendarId] = Calendar{std::move(items), pageSize, false, std::nullopt};
}

void FakeGoogle::setEndlessEvents(const std::string& calendarId) {
  std::lock_guard lock(mutex_);
  calendars_[calendarId].endless = true;
}

void FakeGoogle::failCalendar(const std::string& calendarId, int status, std::string body) {
  std::lock_guard lock(mutex_);
  calendars_[calendarId].failure = std::pair{status, std::move(body)};
}

void FakeGoogle::setDriveFolder(const std::string& id, Json metadata) {
  std::lock_guard lock(mutex_);
  driveFolders_[id] = std::move(metadata);
}

bool FakeGoogle::isAccessTokenValid(const std::string& token) const {
  std::lock_guard lock(mutex_);
  return accessTokens_.contains(token);
}

void FakeGoogle::setCalendarListStatus(int status) {
  std::lock_guard lock(mutex_);
  calendarListStatus_ = status;
}

bool FakeGoogle::authorized(const RecordedRequest& request) const {
  const auto header = request.header("Authorization").value_or("");
  if (!header.starts_with("Bearer ")) return false;
  std::lock_guard lock(mutex_);
  return accessTokens_.contains(header.substr(7));
}

FakeResponse FakeGoogle::token(const RecordedRequest& request) {
  const auto form = parseQuery(request.body);
  std::lock_guard lock(mutex_);
  if (request.header("Content-Type") != "application/x-www-form-urlencoded") {
    return FakeResponse::json(400, R"({"error":"invalid_request"})");
  }
  if (form.count("client_id") == 0 || form.at("client_id").empty() || form.count("client_secret") == 0) {
    return FakeResponse::json(
        401, R"({"error":"invalid_client","error_description":"The OAuth client was not found."})");
  }
  if (clientSecret_ && form.at("client_secret") != *clientSecret_) {
    if (form.count("grant_type") && form.at("grant_type") == "authorization_code") ++exchangeRequests_;
    return FakeResponse::json(401, R"({"error":"invalid_client","error_description":"Unauthorized"})");
  }
  const std::string grantType = form.count("grant_type") ? form.at("grant_type") : "";
  if (grantType == "refresh_token") {
    ++refreshRequests_;
    const std::string refreshToken = form.count("refresh_token") ? form.at("refresh_token") : "";
    if (const auto refused = refusedRefreshTokens_.find(refreshToken);
        refused != refusedRefreshTokens_.end()) {
      return FakeResponse::json(refused->second.first, refused->second.second);
    }
    const auto found = refreshTokens_.find(refreshToken);
    if (found == refreshTokens_.end()) {
      return FakeResponse::json(
          400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})");
    }
    accessTokens_[found->second.accessToken] = "refreshed";
    Json reply = {{"access_token", found->second.accessToken},
                  {"expires_in", found->second.expiresIn},
                  {"scope", "https://www.googleapis.com/auth/calendar.events.readonly"},
                  {"token_type", "Bearer"}};
    if (found->second.rotated) reply["refresh_token"] = *found->second.rotated;
    return FakeResponse::json(200, reply.dump());
  }
  if (grantType == "authorization_code") {
    ++exchangeRequests_;
    const std::string code = form.count("code") ? form.at("code") : "";
    const std::string verifier = form.count("code_verifier") ? form.at("code_verifier") : "";
    lastExchangeGrant_ = {code, verifier};
    if (refuseExchangeQuotingGrant_) {
      return FakeResponse::json(400, Json{{"error", "invalid_grant"},
                                          {"error_description", "The grant " + code + " proved by " + verifier +
                                                                    " has expired."}}
                                         .dump());
    }
    if (!grant_ || !code.starts_with("code-") ||
        platform::OAuthPKCE::codeChallenge(verifier) != code.substr(5) || form.count("redirect_uri") == 0 ||
        !form.at("redirect_uri").starts_with("http://127.0.0.1:")) {
      return FakeResponse::json(400, R"({"error":"invalid_grant","error_description":"Bad Request"})");
    }
    accessTokens_[grant_->accessToken] = grant_->email;
    Json reply = {{"access_token", grant_->accessToken},
                  {"expires_in", 3599},
                  {"scope", "openid"},
                  {"token_type", "Bearer"}};
    if (grant_->sendRefreshToken) reply["refresh_token"] = grant_->refreshToken;
    return FakeResponse::json(200, reply.dump());
  }
  return FakeResponse::json(400, R"({"error":"unsupported_grant_type"})");
}

FakeResponse FakeGoogle::events(const RecordedRequest& request, const std::string& calendarId) {
  if (!authorized(request))
    return apiError(401, "Request had invalid authentication credentials.", "authError");
  const auto query = parseQuery(request.query);
  std::lock_guard lock(mutex_);
  const auto found = calendars_.find(calendarId);
  if (found != calendars_.end() && found->second.failure) {
    return FakeResponse::json(found->second.failure->first, found->second.failure->second);
  }
  const int page = query.count("pageToken") ? std::stoi(query.at("pageToken").substr(5)) : 0;
  Json reply = {{"kind", "calendar#events"}, {"summary", calendarId}, {"items", Json::array()}};
  if (found == calendars_.end()) return FakeResponse::json(200, reply.dump());
  const Calendar& calendar = found->second;
  if (calendar.endless) {
    reply["items"].push_back({{"id", "endless-" + std::to_string(page)},
                              {"start", {{"dateTime", "2026-03-09T10:00:00Z"}}},
                              {"end", {{"dateTime", "2026-03-09T11:00:00Z"}}}});
    reply["nextPageToken"] = "page-" + std::to_string(page + 1);
    return FakeResponse::json(200, reply.dump());
  }
  const int size = calendar.pageSize > 0
                       ? calendar.pageSize
                       : std::stoi(query.count("maxResults") ? query.at("maxResults") : "250");
  const std::size_t first = static_cast<std::size_t>(page * size);
  for (std::size_t i = first; i < calendar.items.size() && i < first + static_cast<std::size_t>(size); ++i) {
    reply["items"].push_back(calendar.items[i]);
  }
  if (first + static_cast<std::size_t>(size) < calendar.items.size())
    reply["nextPageToken"] = "page-" + std::to_string(page + 1);
  return FakeResponse::json(200, reply.dump());
}

FakeResponse FakeGoogle::event(const RecordedRequest& request, const std::string& calendarId,
                               const std::string& eventId) {
  if (!authorized(request))
    return apiError(401, "Request had invalid authentication credentials.", "authError");
  std::lock_guard lock(mutex_);
  const auto found = calendars_.find(calendarId);
  if (found != calendars_.end()) {
    for (const auto& item : found->second.items) {
      if (item.value("id", "") == eventId) return FakeResponse::json(200, item.dump());
    }
  }
  return apiError(404, "Not Found", "notFound");
}

ScriptedBrowser::ScriptedBrowser(bool withChrome)
    : log_(scripts_.folder() / "browser.log"), mode_(scripts_.folder() / "browser.mode") {
  const std::string script = R"(#!/usr/bin/env python3
import os, sys, urllib.parse, urllib.request
folder = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(folder, 'browser.log'), 'a') as log:
    log.write('\t'.join([os.path.basename(sys.argv[0])] + sys.argv[1:]) + '\n')
mode = open(os.path.join(folder, 'browser.mode')).read() if os.path.exists(os.path.join(folder, 'browser.mode')) else 'follow'
url = sys.argv[-1]
query = urllib.parse.parse_qs(urllib.parse.urlparse(url).query)
if mode != 'idle' and 'redirect_uri' in query:
    redirect = query['redirect_uri'][0]
    state = query.get('state', [''])[0]
    if mode.startswith('deny:'):
        target = redirect + '/?error=' + urllib.parse.quote(mode[5:]) + '&state=' + urllib.parse.quote(state)
    else:
        target = redirect + '/?code=code-' + query.get('code_challenge', [''])[0] + '&state=' + urllib.parse.quote(state) + '&scope=email'
        picked = os.path.join(folder, 'browser.pick')
        if os.path.exists(picked):
            target += '&picked_file_ids=' + urllib.parse.quote(open(picked).read())
    try:
        # The page comes once the sign-in has ended, which may take a while on a busy machine.
        page = urllib.request.urlopen(target, timeout=240).read()
        with open(os.path.join(folder, 'browser.page.partial'), 'wb') as out:
            out.write(page)
        os.replace(os.path.join(folder, 'browser.page.partial'), os.path.join(folder, 'browser.page'))
    except Exception as error:
        with open(os.path.join(folder, 'browser.log'), 'a') as log:
            log.write('failed\t' + str(error) + '\n')
)";
  scripts_.add("xdg-open", script);
  if (withChrome) scripts_.add("google-chrome", script);
}

void ScriptedBrowser::deny(const std::string& error) {
  writeFile(mode_, "deny:" + error);
}

void ScriptedBrowser::pickFolder(const std::string& id) {
  writeFile(scripts_.folder() / "browser.pick", id);
}

void ScriptedBrowser::stayIdle() {
  writeFile(mode_, "idle");
}

std::optional<std::string> ScriptedBrowser::waitForPage(std::chrono::milliseconds timeout) const {
  const std::filesystem::path page = scripts_.folder() / "browser.page";
  if (!eventually([&page] { return std::filesystem::exists(page); }, timeout)) return std::nullopt;
  return readFile(page);
}

std::vector<std::string> ScriptedBrowser::openedLines() const {
  std::vector<std::string> lines;
  for (auto& line : platform::Text::split(readFile(log_), "\n")) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

bool ScriptedBrowser::waitForLaunches(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (openedLines().size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return openedLines().size() >= count;
}

}  // namespace murmelvane::testing
