// The check of the Gemini API key behind the key's state on the settings page and in the pipeline:
// the saved key at launch, a newly entered key (stored only once it works and only reported valid
// once it is stored), and its removal. A key the service refuses is invalid; a check that could not
// reach a verdict (no network, a service failure, a slow answer) leaves the key unverified, so one
// transient error never makes a good key unusable for the whole run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace murmelvane::app {

class AISummaryService;
class SecureCredentialStore;

enum class GeminiKeyState { missing, valid, invalid, unverified, notSaved };

struct GeminiKeyCheck {
  GeminiKeyState state = GeminiKeyState::missing;
  std::optional<std::string> message;  // the status line; absent for a valid or missing key
  bool operator==(const GeminiKeyCheck&) const = default;
};

class GeminiKeyVerification {
 public:
  // Where the key is kept: read (the keyring item, else the older preference), write (false when
  // the keyring refused) and removal (a write of nothing).
  struct Storage {
    std::function<std::optional<std::string>()> read;
    std::function<bool(const std::optional<std::string>&)> write;
  };
  // The keyring item "gemini-api-key" with the preference "gemini_api_key" (the closures keep the
  // store, for checks still running on workers).
  static Storage keyringStorage(std::shared_ptr<SecureCredentialStore> credentials);

  GeminiKeyVerification(const AISummaryService& service, Storage storage);

  // Blocks on the network: run it off the GUI thread.
  GeminiKeyCheck checkSavedKey(std::stop_token stop = {}) const;
  GeminiKeyCheck verifyKey(const std::string& entered, std::stop_token stop = {}) const;
  void removeKey() const;

  // valid for true; invalid when the service refused the key (status 400, 401 or 403, or a body that
  // names an invalid key); unverified for any other failure.
  static GeminiKeyState stateOfFailure(const std::exception& error);

 private:
  const AISummaryService& service_;
  Storage storage_;
};

}  // namespace murmelvane::app
