// Connecting one Google Drive folder: Google's consent flow with PKCE and its folder picker in the
// browser, the redirect to a loopback listener, the code exchange, the account's e-mail, the picked
// folder and a readable path for it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/google/CurrentLoopbackListener.h"
#include "platform/google/GoogleOAuthClient.h"
#include "platform/google/GoogleRequestSender.h"
#include "platform/google/LoopbackRedirectListener.h"

namespace murmelvane::app {

class DrivePickerError : public Error {
 public:
  static constexpr const char* errorDomain = "DrivePickerError";
  enum class Case {
    authorizationDenied = 1,  // Google's error code
    accountMismatch = 2,      // expected, actual
    accountLookupFailed = 3,
    tokenExchangeFailed = 4,
    folderMetadataFailed = 5,
    notConfigured = 6,
    serverStartFailed = 7,
    invalidURL = 8,
    invalidCallback = 9,
    oauthTimeout = 10,
    stateMismatch = 11,
    missingAuthorizationCode = 12,
    noFolderSelected = 13,
    noRefreshToken = 14,
    notAFolder = 15,
    cancelled = 16,  // the wait was cancelled (a newer session, the user, or the stop)
  };
  explicit DrivePickerError(Case which, const std::string& first = "", const std::string& second = "");
  Case which() const { return case_; }
  // The first text the case carries (Google's answer of a refused exchange, for one); empty for
  // the cases without one.
  const std::string& detail() const { return detail_; }

 private:
  Case case_;
  std::string detail_;
};

struct GoogleDrivePickerSession {
  std::string state;
  std::string url;
  std::string redirectURI;
  std::string codeVerifier;
  std::optional<std::string> expectedAccountEmail;
  std::optional<std::string> fallbackRefreshToken;
};

struct PickedDriveFolder {
  std::string id;
  std::string name;
  std::optional<std::string> driveId;
  std::string displayPath;
};

struct PickedDriveFolderResult {
  std::string accessToken;
  std::string refreshToken;
  platform::TimePoint expiry;
  std::string accountEmail;
  PickedDriveFolder folder;
};

// Threading: makeSession and cancel may be called from any thread (makeSession reads no file: the
// caller reads the client from settings.json on a worker); completeSession blocks (browser, network)
// and runs on a worker thread.
class GoogleDrivePickerService {
 public:
  static constexpr const char* scope = "https://www.googleapis.com/auth/drive.file";
  static constexpr std::chrono::seconds timeout{300};

  GoogleDrivePickerService(platform::HttpClient& http,
                           const platform::Clock& clock = platform::Clock::system());

  // Opens the listener (cancelling an earlier session's) and builds the consent URL for `client`
  // (GoogleOAuthClientSettings::current()). Throws DrivePickerError (notConfigured,
  // serverStartFailed, invalidURL).
  GoogleDrivePickerSession makeSession(const platform::GoogleOAuthClient& client,
                                       const std::string& folderSlug,
                                       const std::optional<std::string>& expectedAccountEmail,
                                       const std::optional<std::string>& fallbackRefreshToken);
  // Waits for the redirect of this session and finishes the connection (the code's exchange, the
  // account and the folder) while the browser waits for its page, which tells the outcome. Throws
  // DrivePickerError or transport errors.
  PickedDriveFolderResult completeSession(const GoogleDrivePickerSession& session, std::stop_token stop = {});
  // The browser's page for a connection that failed after Google's redirect: in plain words, with
  // what to do.
  static std::string browserFailureMessage(const std::exception& error);
  // The browser's page for a refusal on Google's consent page; `error` is the redirect's.
  static std::string browserDeniedMessage(const std::string& error);
  // What the Cloud Sync page says of a failed selection: Google's refusals of the client, of the
  // access or of lasting access, and a sign-in that outlasted the wait, in the browser page's plain
  // words; any other failure by its own description.
  static std::string windowFailureMessage(const std::exception& error);
  // The Cloud Sync page's words for a selection that outlasted `wait`.
  static std::string outlastedMessage(std::chrono::seconds wait);
  // Ends the session under way, if any.
  void cancel();

  // "picked_file_ids" (else "picked_file_id"): the first non-empty comma-separated piece.
  static std::optional<std::string> pickedFolderId(const std::map<std::string, std::string>& parameters);

 private:
  PickedDriveFolderResult finishSession(const GoogleDrivePickerSession& session,
                                        std::map<std::string, std::string> parameters, std::stop_token stop);
  std::string displayPath(const std::string& folderId, const std::string& name,
                          const std::optional<std::string>& driveId, std::optional<std::string> parent,
                          const std::string& accessToken, std::stop_token stop);
  platform::HttpResponse get(const std::string& url, const std::string& accessToken, std::stop_token stop);

  platform::HttpClient& http_;
  const platform::Clock& clock_;
  platform::GoogleRequestSender sender_;
  platform::CurrentLoopbackListener listener_;
};

}  // namespace murmelvane::app
