// The keyring items in which both programs keep Google tokens (the calendar's account list and each
// Drive connection's tokens): reads that never prompt, current service first, then the legacy one;
// writes to the current service only; and the cross-process lock that every read-modify-write of
// such an item holds, so a token refresh in one program never drops what the other just wrote.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/Keychain.h"

namespace murmelvane::platform {

class GoogleTokenKeychainError : public Error {
 public:
  static constexpr const char* errorDomain = "GoogleTokenKeychain";
  // The code is the keychain status (KeychainStatus as an integer).
  GoogleTokenKeychainError(KeychainStatus status, std::string description);
  KeychainStatus status() const { return status_; }

 private:
  KeychainStatus status_;
};

// Threading: every call blocks on D-Bus; run it off a GUI thread. Safe from several threads.
class GoogleTokenKeychain {
 public:
  GoogleTokenKeychain(Keychain& keychain, std::string currentService, std::string legacyService);

  struct ReadResult {
    std::optional<std::string> data;  // the first readable item's bytes
    // No readable item, but one exists that cannot be read without the user (a locked keyring).
    bool locked = false;
  };
  // Never prompts. Not found, locked, refused and no Secret Service read as no data; any other
  // failure throws GoogleTokenKeychainError.
  ReadResult read(const std::string& account);
  // Asks the Secret Service to unlock the keyring (this may show its prompt), then reads.
  ReadResult readAllowingPrompt(const std::string& account);
  // Creates or replaces the item under the current service; the legacy item is never written.
  // Throws GoogleTokenKeychainError (a locked keyring included).
  void write(const std::string& account, const std::string& data, const std::string& label);

  // Holds the item's lock (a file beside the Application Support folder's other files) while
  // `change` turns the stored bytes (nullopt: no item) into the bytes to write (nullopt: write
  // nothing). Returns whether it wrote. Throws what read, write or `change` throw.
  bool update(const std::string& account, const std::string& label,
              const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change);
  // The lock file of an item's read-modify-write, shared by both programs, and the lock itself
  // (blocks until held).
  static std::filesystem::path lockPath(const std::string& account);
  static FileLock lockItem(const std::string& account);

  const std::string& currentService() const { return currentService_; }
  const std::string& legacyService() const { return legacyService_; }

 private:
  Keychain& keychain_;
  std::string currentService_;
  std::string legacyService_;
};

}  // namespace murmelvane::platform
