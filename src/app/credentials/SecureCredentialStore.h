// The application's secrets in the keyring (API keys, the calendar's account list, Drive tokens):
// one current service, an older one still read and moved over, and the older preference keys of the
// API keys moved into the keyring.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/session/KeyringNames.h"
#include "platform/Error.h"
#include "platform/Keychain.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

// Domain "murmelvane.SecureCredentialKeychain"; the code is the keychain status code below.
class SecureCredentialKeychainError : public Error {
 public:
  static constexpr const char* errorDomain = "murmelvane.SecureCredentialKeychain";
  // The keychain status codes callers tell apart (the values other platforms use for them).
  static constexpr int itemNotFound = -25300;
  static constexpr int interactionNotAllowed = -25308;  // the keyring is locked
  static constexpr int authorizationFailed = -25293;    // the service refused access
  static constexpr int notAvailable = -25291;           // no Secret Service on the session bus
  static constexpr int internalError = -26276;

  SecureCredentialKeychainError(int status, std::string description);
  static int status(platform::KeychainStatus status);
};

enum class SecureCredentialKey { gemini, openAI, calendarGoogleAccounts };

struct SecureCredentialKeys {
  // "gemini-api-key", "openai-api-key", "calendar-google-accounts".
  static std::string account(SecureCredentialKey key);
  // "gemini_api_key", "openai_api_key"; none for the calendar's accounts.
  static std::optional<std::string> legacyDefaultsKey(SecureCredentialKey key);
};

// Every call blocks on D-Bus and may wait for the Secret Service: run it off the GUI thread. The
// keyring never prompts: a locked keyring or a refused access is reported as a failure (printed by
// the instance operations, thrown by the primitives); an item is never deleted to get around it,
// and a preference is removed only once its value is safely in the keyring.
class SecureCredentialStore {
 public:
  // `preferences` holds the older API key preferences (the application's domain by default).
  SecureCredentialStore(std::string service = KeyringNames::currentService,
                        std::string legacyService = KeyringNames::legacyService,
                        platform::Keychain& keychain = platform::Keychain::system(),
                        platform::Preferences* preferences = nullptr);
  SecureCredentialStore(const SecureCredentialStore&) = delete;
  SecureCredentialStore& operator=(const SecureCredentialStore&) = delete;

  const std::string& service() const { return service_; }
  const std::string& legacyService() const { return legacyService_; }

  // Keychain primitives (no state; the Drive sync store uses them with this store's service names).
  // A missing item reads as nullopt; a locked keyring, a refused access or no service throws
  // SecureCredentialKeychainError.
  static std::optional<std::string> keychainData(const std::string& account, const std::string& service,
                                                 platform::Keychain& keychain = platform::Keychain::system());
  // Creates or replaces the item; throws SecureCredentialKeychainError.
  static void writeKeychainData(const std::string& data, const std::string& account,
                                const std::string& service,
                                platform::Keychain& keychain = platform::Keychain::system());
  // A missing item counts as deleted; throws SecureCredentialKeychainError.
  static void deleteKeychainData(const std::string& account, const std::string& service,
                                 platform::Keychain& keychain = platform::Keychain::system());
  static SecureCredentialKeychainError keychainError(const platform::KeychainResult& result);

  // Never throw: a failure is printed ("Failed to read/write/delete keyring item <account>: …")
  // and given as nullopt or false.
  // The bytes under the current service, else under the older one (then moved to the current one).
  std::optional<std::string> data(const std::string& account);
  // nullopt or empty bytes delete.
  bool setData(const std::optional<std::string>& data, const std::string& account);
  bool deleteData(const std::string& account);
  // The stored text (bytes that are not UTF-8 count as missing). Without it, a value under the
  // older preference key is trimmed, stored in the keyring and, only once that succeeded, removed
  // from the preferences; it is returned either way.
  std::optional<std::string> string(SecureCredentialKey key,
                                    const std::optional<std::string>& legacyDefaultsKey);
  // Trimmed; blank text or nullopt deletes.
  bool setString(const std::optional<std::string>& text, SecureCredentialKey key);

 private:
  platform::Preferences& preferences();
  void removePreference(const std::string& key);

  std::string service_;
  std::string legacyService_;
  platform::Keychain& keychain_;
  platform::Preferences* preferences_;
};

}  // namespace murmelvane::app
