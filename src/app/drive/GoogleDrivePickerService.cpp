// The Drive folder picker: consent with PKCE, the loopback redirect and the folder lookups.
#include "app/drive/GoogleDrivePickerService.h"

#include <set>

#include "core/google/GoogleOAuthClientSettings.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/google/DriveUploader.h"
#include "platform/google/GoogleAuthorizedRequest.h"
#include "platform/google/GoogleCalendarEventsRequest.h"
#include "platform/google/GoogleEndpoints.h"
#include "platform/google/GoogleSignInAdvice.h"
#include "platform/google/GoogleTokenEndpoint.h"
#include "platform/google/OAuthPKCE.h"

namespace murmelvane::app {

using platform::Json;
using platform::Text;
// Named for this file: a file compiled in one batch with it may name another error's cases Case.
using PickerCase = DrivePickerError::Case;

namespace {

std::string describe(PickerCase which, const std::string& first, const std::string& second) {
  switch (which) {
    case PickerCase::authorizationDenied:
      return "Google Drive authorization was cancelled or denied: " + first;
    case PickerCase::accountMismatch:
      return "Signed in as " + second + ", but " + first + " needs Drive access. Reconnect and choose " +
             first + ".";
    case PickerCase::accountLookupFailed:
      return "Could not verify the Google Drive account: " + first;
    case PickerCase::tokenExchangeFailed:
      return "Could not finish Google Drive authorization: " + first;
    case PickerCase::folderMetadataFailed:
      return "Could not read the selected Drive folder: " + first;
    case PickerCase::notConfigured:
      return "Google Drive credentials are not configured.";
    case PickerCase::serverStartFailed:
      return "Could not start the local Google Drive authorization server.";
    case PickerCase::invalidURL:
      return "Could not build the Google Drive picker URL.";
    case PickerCase::invalidCallback:
      return "Google Drive returned an invalid response.";
    case PickerCase::oauthTimeout:
      return "Google Drive folder selection timed out.";
    case PickerCase::stateMismatch:
      return "Google Drive returned an old or invalid response. Try choosing the folder again.";
    case PickerCase::missingAuthorizationCode:
      return "Google Drive did not return an authorization code.";
    case PickerCase::noFolderSelected:
      return "No Google Drive folder was selected.";
    case PickerCase::noRefreshToken:
      return "Google did not provide durable Drive access. Revoke Murmelvane in your Google Account "
             "permissions, then "
             "connect the folder again.";
    case PickerCase::notAFolder:
      return "The selected Drive item is not a folder.";
    case PickerCase::cancelled:
      return "Google Drive folder selection cancelled.";
  }
  return first;
}

std::string bodyText(const std::string& body, const std::string& fallback) {
  return Text::isValidUtf8(body) ? body : fallback;
}

std::optional<std::string> text(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

DrivePickerError::DrivePickerError(PickerCase which, const std::string& first, const std::string& second)
    : Error(errorDomain, static_cast<int>(which), describe(which, first, second)),
      case_(which),
      detail_(first) {}

GoogleDrivePickerService::GoogleDrivePickerService(platform::HttpClient& http, const platform::Clock& clock)
    : http_(http), clock_(clock), sender_(http) {}

void GoogleDrivePickerService::cancel() {
  listener_.cancel();
}

GoogleDrivePickerSession GoogleDrivePickerService::makeSession(
    const platform::GoogleOAuthClient& client, const std::string& folderSlug,
    const std::optional<std::string>& expectedAccountEmail,
    const std::optional<std::string>& fallbackRefreshToken) {
  if (!client.isConfigured()) throw DrivePickerError(PickerCase::notConfigured);
  cancel();
  GoogleDrivePickerSession session;
  session.state =
      platform::OAuthPKCE::makeState() + "." + (folderSlug.empty() ? std::string("main") : folderSlug);
  auto server =
      std::make_shared<platform::LoopbackRedirectListener>(platform::LoopbackRedirectListener::Options{
          session.state, "Google Drive folder connected. You can close this tab.",
          "Google Drive authorization failed: ", std::nullopt, true,
          platform::LoopbackRedirectListener::drivePickerPage, browserFailureMessage, browserDeniedMessage});
  try {
    server->start();
  } catch (const platform::LoopbackRedirectError&) {
    throw DrivePickerError(PickerCase::serverStartFailed);
  }
  listener_.replace(server);
  session.redirectURI = server->redirectURI();
  session.codeVerifier = platform::OAuthPKCE::makeCodeVerifier();
  session.expectedAccountEmail = expectedAccountEmail;
  session.fallbackRefreshToken = fallbackRefreshToken;
  const auto encode = [](std::string_view value) { return platform::HttpClient::percentEncode(value); };
  std::string url = platform::GoogleEndpoints::authorizationURL();
  url += "?client_id=" + encode(client.clientId) + "&redirect_uri=" + encode(session.redirectURI) +
         "&response_type=code&scope=" + encode(scope) +
         "&access_type=offline&prompt=consent&trigger_onepick=true&allow_folder_selection=true&allow_"
         "multiple=false"
         "&mimetypes=" +
         encode(platform::DriveUploader::folderMimeType) +
         "&code_challenge=" + encode(platform::OAuthPKCE::codeChallenge(session.codeVerifier)) +
         "&code_challenge_method=S256&state=" + encode(session.state);
  if (expectedAccountEmail && !Text::trim(*expectedAccountEmail).empty()) {
    url += "&login_hint=" + encode(*expectedAccountEmail);
  }
  session.url = url;
  return session;
}

std::optional<std::string> GoogleDrivePickerService::pickedFolderId(
    const std::map<std::string, std::string>& parameters) {
  auto found = parameters.find("picked_file_ids");
  if (found == parameters.end()) found = parameters.find("picked_file_id");
  if (found == parameters.end()) return std::nullopt;
  for (const auto& piece : Text::split(found->second, ",")) {
    std::string trimmed = Text::trim(piece);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

platform::HttpResponse GoogleDrivePickerService::get(const std::string& url, const std::string& accessToken,
                                                     std::stop_token stop) {
  return sender_.perform(platform::GoogleAuthorizedRequest::get(url, accessToken, std::chrono::seconds(60)),
                         1, stop);
}

std::string GoogleDrivePickerService::displayPath(const std::string& folderId, const std::string& name,
                                                  const std::optional<std::string>& driveId,
                                                  std::optional<std::string> parent,
                                                  const std::string& accessToken, std::stop_token stop) {
  std::string root = "My Drive";
  if (driveId && !driveId->empty()) {
    root = "Shared Drive";
    try {
      const auto answer =
          get(platform::GoogleEndpoints::driveBaseURL() + "/drives/" +
                  platform::GoogleCalendarEventsRequest::pathSegment(*driveId) + "?fields=id%2Cname",
              accessToken, stop);
      if (answer.status == 200) {
        const Json json = platform::JsonFile::parse(answer.body);
        if (json.is_object()) {
          if (const auto drive = text(json, "name"); drive && !Text::trim(*drive).empty()) {
            root = "Shared Drive / " + Text::trim(*drive);
          }
        }
      }
    } catch (const std::exception&) {
      // The root stays "Shared Drive".
    }
  }
  std::vector<std::string> names = {name};
  std::set<std::string> visited = {folderId};
  while (parent && !parent->empty() && !visited.contains(*parent) && names.size() <= 15) {
    visited.insert(*parent);
    if (*parent == "root") break;
    std::optional<Json> metadata;
    try {
      if (platform::DriveUploader::isValidDriveId(*parent)) {
        const auto answer = get(platform::GoogleEndpoints::driveBaseURL() + "/files/" + *parent +
                                    "?fields=id%2Cname%2CmimeType%2CdriveId%2Cparents&supportsAllDrives=true",
                                accessToken, stop);
        if (answer.status == 200) {
          Json json = platform::JsonFile::parse(answer.body);
          if (json.is_object() && text(json, "id") && text(json, "name")) metadata = std::move(json);
        }
      }
    } catch (const std::exception&) {
    }
    if (!metadata) return root + " / \u2026 / " + Text::join(names, " / ");
    if (text(*metadata, "mimeType") == platform::DriveUploader::folderMimeType) {
      names.insert(names.begin(), *text(*metadata, "name"));
    }
    parent.reset();
    if (const auto parents = metadata->find("parents");
        parents != metadata->end() && parents->is_array() && !parents->empty() && (*parents)[0].is_string()) {
      parent = (*parents)[0].get<std::string>();
    }
  }
  return root + " / " + Text::join(names, " / ");
}

PickedDriveFolderResult GoogleDrivePickerService::completeSession(const GoogleDrivePickerSession& session,
                                                                  std::stop_token stop) {
  const auto server = listener_.get();
  if (!server) throw DrivePickerError(PickerCase::invalidCallback);
  const platform::CurrentLoopbackListener::Release release(listener_, server);

  // The connection is finished while the browser waits, so that its page tells whether the folder
  // is connected.
  std::optional<PickedDriveFolderResult> result;
  const auto complete = [&](const std::map<std::string, std::string>& parameters, std::stop_token finishing) {
    result = finishSession(session, parameters, finishing);
  };
  try {
    server->waitForRedirect(timeout, stop, complete);
  } catch (const platform::LoopbackRedirectError& error) {
    switch (error.kind()) {
      case platform::LoopbackRedirectError::Kind::denied:
        throw DrivePickerError(PickerCase::authorizationDenied, error.value());
      case platform::LoopbackRedirectError::Kind::timedOut:
        throw DrivePickerError(PickerCase::oauthTimeout);
      case platform::LoopbackRedirectError::Kind::cancelled:
        throw DrivePickerError(PickerCase::cancelled);
      default:
        throw DrivePickerError(PickerCase::invalidCallback);
    }
  }
  return std::move(*result);
}

namespace {
constexpr const char* browserRetry = "Choose the folder again on Murmelvane's Cloud Sync page.";
}  // namespace

std::string GoogleDrivePickerService::browserDeniedMessage(const std::string& error) {
  return platform::GoogleSignInAdvice::refusedOnGooglesPage(error, browserRetry);
}

std::string GoogleDrivePickerService::browserFailureMessage(const std::exception& error) {
  const auto* picker = dynamic_cast<const DrivePickerError*>(&error);
  const auto is = [picker](PickerCase which) { return picker && picker->which() == which; };
  return platform::GoogleSignInAdvice::forFailure(
      error, browserRetry,
      is(PickerCase::tokenExchangeFailed) ? std::optional<std::string>(picker->detail()) : std::nullopt,
      is(PickerCase::noRefreshToken));
}

namespace {
constexpr const char* windowRetry = "Choose the folder again.";
}  // namespace

std::string GoogleDrivePickerService::windowFailureMessage(const std::exception& error) {
  const auto* picker = dynamic_cast<const DrivePickerError*>(&error);
  if (!picker) {
    if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
    return error.what();
  }
  switch (picker->which()) {
    case PickerCase::tokenExchangeFailed:
      return platform::GoogleSignInAdvice::tokenRefusal(picker->detail(), windowRetry);
    case PickerCase::noRefreshToken:
      return platform::GoogleSignInAdvice::noLastingAccess(windowRetry);
    case PickerCase::authorizationDenied:
      return platform::GoogleSignInAdvice::refusedOnGooglesPage(picker->detail(), windowRetry);
    case PickerCase::oauthTimeout:
      return outlastedMessage(timeout);
    default:
      return picker->description();
  }
}

std::string GoogleDrivePickerService::outlastedMessage(std::chrono::seconds wait) {
  return platform::GoogleSignInAdvice::outlasted(wait, windowRetry);
}

PickedDriveFolderResult GoogleDrivePickerService::finishSession(const GoogleDrivePickerSession& session,
                                                                std::map<std::string, std::string> parameters,
                                                                std::stop_token stop) {
  if (!platform::OAuthPKCE::constantTimeEquals(parameters["state"], session.state)) {
    throw DrivePickerError(PickerCase::stateMismatch);
  }
  const std::string code = parameters["code"];
  if (code.empty()) throw DrivePickerError(PickerCase::missingAuthorizationCode);
  const auto folderId = pickedFolderId(parameters);
  if (!folderId) throw DrivePickerError(PickerCase::noFolderSelected);

  const auto exchange = sender_.perform(platform::GoogleTokenEndpoint::exchangeRequest(
                                            GoogleOAuthClientSettings::current(), code, session.redirectURI,
                                            session.codeVerifier, platform::GoogleEndpoints::tokenURL()),
                                        1, stop);
  if (exchange.status != 200)
    throw DrivePickerError(PickerCase::tokenExchangeFailed, bodyText(exchange.body, "Unknown token error"));
  std::string decodeError;
  const auto tokens = platform::GoogleTokenResponse::decode(exchange.body, false, &decodeError);
  if (!tokens) throw DrivePickerError(PickerCase::tokenExchangeFailed, decodeError);
  const std::optional<std::string> refresh =
      tokens->refreshToken ? tokens->refreshToken : session.fallbackRefreshToken;
  if (!refresh || refresh->empty()) throw DrivePickerError(PickerCase::noRefreshToken);
  PickedDriveFolderResult result;
  result.accessToken = tokens->accessToken;
  result.refreshToken = *refresh;
  result.expiry = clock_.now() + std::chrono::seconds(tokens->expiresIn);

  const auto about =
      get(platform::GoogleEndpoints::driveBaseURL() + "/about?fields=user(emailAddress%2CdisplayName)",
          result.accessToken, stop);
  if (about.status != 200) {
    throw DrivePickerError(PickerCase::accountLookupFailed,
                           bodyText(about.body, "Google Drive did not identify the authorized account."));
  }
  const Json aboutJson = platform::JsonFile::parse(about.body);
  std::string email;
  if (aboutJson.is_object() && aboutJson.contains("user") && aboutJson["user"].is_object()) {
    email = Text::trim(text(aboutJson["user"], "emailAddress").value_or(""));
  }
  if (email.empty())
    throw DrivePickerError(PickerCase::accountLookupFailed, "Google Drive did not return the account email.");
  if (session.expectedAccountEmail &&
      Text::lowercased(*session.expectedAccountEmail) != Text::lowercased(email)) {
    throw DrivePickerError(PickerCase::accountMismatch, *session.expectedAccountEmail, email);
  }
  result.accountEmail = email;

  if (!platform::DriveUploader::isValidDriveId(*folderId)) throw DrivePickerError(PickerCase::invalidURL);
  const auto folder = get(platform::GoogleEndpoints::driveBaseURL() + "/files/" + *folderId +
                              "?fields=id%2Cname%2CmimeType%2CdriveId%2Cparents&supportsAllDrives=true",
                          result.accessToken, stop);
  if (folder.status != 200)
    throw DrivePickerError(PickerCase::folderMetadataFailed, bodyText(folder.body, "Unknown Drive API error"));
  const Json folderJson = platform::JsonFile::parse(folder.body);
  if (!folderJson.is_object() || !text(folderJson, "id") || !text(folderJson, "name") ||
      !text(folderJson, "mimeType")) {
    throw DrivePickerError(PickerCase::folderMetadataFailed, "Google Drive returned an unreadable folder.");
  }
  if (text(folderJson, "mimeType") != platform::DriveUploader::folderMimeType)
    throw DrivePickerError(PickerCase::notAFolder);
  result.folder.id = *text(folderJson, "id");
  result.folder.name = *text(folderJson, "name");
  result.folder.driveId = text(folderJson, "driveId");
  std::optional<std::string> parent;
  if (const auto parents = folderJson.find("parents");
      parents != folderJson.end() && parents->is_array() && !parents->empty() && (*parents)[0].is_string()) {
    parent = (*parents)[0].get<std::string>();
  }
  result.folder.displayPath = displayPath(result.folder.id, result.folder.name, result.folder.driveId, parent,
                                          result.accessToken, stop);
  return result;
}

}  // namespace murmelvane::app
