// Keychain credentials of the application.
#include "app/credentials/SecureCredentialStore.h"

#include <cstdio>

#include "core/preferences/PreferenceKeys.h"
#include "core/session/KeyringNames.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace murmelvane::app {
using platform::Keychain;
using platform::KeychainResult;
using platform::KeychainStatus;
using platform::Text;

namespace {
void report(const char* what, const std::string& account, const Error& error) {
  // The description comes from the keyring service and never holds the secret.
  std::printf("Failed to %s keyring item %s: %s\n", what, account.c_str(), error.description().c_str());
  std::fflush(stdout);
}
}  // namespace

SecureCredentialKeychainError::SecureCredentialKeychainError(int status, std::string description)
    : Error(errorDomain, status, std::move(description)) {}

int SecureCredentialKeychainError::status(KeychainStatus status) {
  switch (status) {
    case KeychainStatus::ok:
      return 0;
    case KeychainStatus::notFound:
      return itemNotFound;
    case KeychainStatus::locked:
      return interactionNotAllowed;
    case KeychainStatus::accessDenied:
      return authorizationFailed;
    case KeychainStatus::noService:
      return notAvailable;
    case KeychainStatus::failure:
      return internalError;
  }
  return internalError;
}

std::string SecureCredentialKeys::account(SecureCredentialKey key) {
  switch (key) {
    case SecureCredentialKey::gemini:
      return KeyringNames::geminiAPIKey;
    case SecureCredentialKey::openAI:
      return KeyringNames::openAIAPIKey;
    case SecureCredentialKey::calendarGoogleAccounts:
      return KeyringNames::calendarGoogleAccounts;
  }
  return "";
}

std::optional<std::string> SecureCredentialKeys::legacyDefaultsKey(SecureCredentialKey key) {
  switch (key) {
    case SecureCredentialKey::gemini:
      return PreferenceKeys::legacyGeminiAPIKey;
    case SecureCredentialKey::openAI:
      return PreferenceKeys::legacyOpenAIAPIKey;
    case SecureCredentialKey::calendarGoogleAccounts:
      return std::nullopt;
  }
  return std::nullopt;
}

SecureCredentialStore::SecureCredentialStore(std::string service, std::string legacyService,
                                             Keychain& keychain, platform::Preferences* preferences)
    : service_(std::move(service)),
      legacyService_(std::move(legacyService)),
      keychain_(keychain),
      preferences_(preferences) {}

platform::Preferences& SecureCredentialStore::preferences() {
  if (preferences_ != nullptr) return *preferences_;
  static platform::Preferences standard(platform::Preferences::appDomain);
  return standard;
}

void SecureCredentialStore::removePreference(const std::string& key) {
  try {
    preferences().remove(key);
  } catch (const Error& error) {
    std::printf("Failed to remove the preference %s: %s\n", key.c_str(), error.description().c_str());
    std::fflush(stdout);
  }
}

SecureCredentialKeychainError SecureCredentialStore::keychainError(const KeychainResult& result) {
  const int code = SecureCredentialKeychainError::status(result.status);
  return SecureCredentialKeychainError(
      code, result.message.empty() ? "Keyring error " + std::to_string(code) : result.message);
}

std::optional<std::string> SecureCredentialStore::keychainData(const std::string& account,
                                                               const std::string& service,
                                                               Keychain& keychain) {
  const KeychainResult result = keychain.read(service, account);
  if (result.status == KeychainStatus::notFound) return std::nullopt;
  // A locked keyring is not an empty one: callers that took it for one would write over or
  // re-import secrets they cannot see.
  if (!result.ok()) throw keychainError(result);
  return result.secret;
}

void SecureCredentialStore::writeKeychainData(const std::string& data, const std::string& account,
                                              const std::string& service, Keychain& keychain) {
  // The backend replaces the item in place; a locked keyring fails here instead of the item being
  // deleted and created anew behind the user's back.
  const KeychainResult result = keychain.write(service, account, data, "Murmelvane " + account);
  if (!result.ok()) throw keychainError(result);
}

void SecureCredentialStore::deleteKeychainData(const std::string& account, const std::string& service,
                                               Keychain& keychain) {
  const KeychainResult result = keychain.remove(service, account);
  if (!result.ok() && result.status != KeychainStatus::notFound) throw keychainError(result);
}

std::optional<std::string> SecureCredentialStore::data(const std::string& account) {
  std::optional<std::string> legacy;
  try {
    if (auto current = keychainData(account, service_, keychain_)) return current;
    legacy = keychainData(account, legacyService_, keychain_);
  } catch (const SecureCredentialKeychainError& error) {
    report("read", account, error);
    return std::nullopt;
  }
  if (!legacy) return std::nullopt;
  try {
    writeKeychainData(*legacy, account, service_, keychain_);
  } catch (const SecureCredentialKeychainError& error) {
    // The older item stays for the next attempt; the value is still good to use.
    report("write", account, error);
    return legacy;
  }
  try {
    deleteKeychainData(account, legacyService_, keychain_);
  } catch (const SecureCredentialKeychainError&) {
    // The copy under the current service is found first from now on.
  }
  return legacy;
}

bool SecureCredentialStore::setData(const std::optional<std::string>& data, const std::string& account) {
  if (!data || data->empty()) return deleteData(account);
  platform::Log::registerSecret(*data);
  try {
    writeKeychainData(*data, account, service_, keychain_);
  } catch (const SecureCredentialKeychainError& error) {
    report("write", account, error);
    return false;
  }
  try {
    deleteKeychainData(account, legacyService_, keychain_);
  } catch (const SecureCredentialKeychainError&) {
    // The new value under the current service is read first; the older one is never seen again.
  }
  return true;
}

bool SecureCredentialStore::deleteData(const std::string& account) {
  try {
    deleteKeychainData(account, service_, keychain_);
  } catch (const SecureCredentialKeychainError& error) {
    report("delete", account, error);
    return false;
  }
  try {
    deleteKeychainData(account, legacyService_, keychain_);
  } catch (const SecureCredentialKeychainError& error) {
    // An older copy left behind would come back at the next read, so the secret is not gone.
    report("delete", account, error);
    return false;
  }
  return true;
}

std::optional<std::string> SecureCredentialStore::string(
    SecureCredentialKey key, const std::optional<std::string>& legacyDefaultsKey) {
  const std::string account = SecureCredentialKeys::account(key);
  if (const auto bytes = data(account); bytes && Text::isValidUtf8(*bytes)) {
    if (legacyDefaultsKey) removePreference(*legacyDefaultsKey);
    return bytes;
  }
  if (!legacyDefaultsKey) return std::nullopt;
  const auto stored = preferences().stringValue(*legacyDefaultsKey);
  if (!stored) return std::nullopt;
  std::string trimmed = Text::trim(*stored);
  if (trimmed.empty()) return std::nullopt;
  platform::Log::registerSecret(trimmed);
  if (setString(trimmed, key)) removePreference(*legacyDefaultsKey);
  return trimmed;
}

bool SecureCredentialStore::setString(const std::optional<std::string>& text, SecureCredentialKey key) {
  const std::string account = SecureCredentialKeys::account(key);
  const std::string trimmed = text ? Text::trim(*text) : std::string();
  if (trimmed.empty()) return deleteData(account);
  return setData(trimmed, account);
}

}  // namespace murmelvane::app
