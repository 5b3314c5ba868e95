// The connected Google accounts of the application, kept in the keyring item
// "calendar-google-accounts" (shared with the tool), with the move of older copies (a preference
// value and a backup file in the Application Support folder) into the keyring.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/credentials/SecureCredentialStore.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Error.h"
#include "platform/Preferences.h"
#include "platform/google/GoogleAccount.h"

namespace murmelvane::app {

class CalendarCredentialsStoreError : public Error {
 public:
  static constexpr const char* errorDomain = "murmelvane.CalendarCredentialsStore";
  CalendarCredentialsStoreError();  // code 1, "Could not save Google Calendar credentials in the keyring."
};

// Threading: every call blocks on the keyring; run it off the GUI thread. The store keeps no list in
// memory: each operation reads the item anew. Every read-modify-write holds the item's
// cross-process lock, so the application and the tool never lose each other's changes.
class CalendarCredentialsStore {
 public:
  static constexpr const char* accountsKey = PreferenceKeys::calendarGoogleAccounts;
  static constexpr const char* backupFileName = "calendar-google-accounts.backup.json";

  // `preferences` holds the older value (the application's domain by default); `backupFile`
  // defaults to the Application Support folder's backup file.
  explicit CalendarCredentialsStore(SecureCredentialStore& credentials, platform::Preferences* preferences = nullptr,
                                    std::optional<std::filesystem::path> backupFile = std::nullopt);
  // Accounts are told apart by address, whatever its letter case.
  static bool sameEmail(std::string_view a, std::string_view b);

  // The keyring list, else a decodable older copy (moved into the keyring, and the older copies
  // deleted once that write succeeded), else empty. Never throws; problems are printed.
  std::vector<platform::GoogleAccount> loadAccounts();
  // Writes the whole list ("[]" for none); on success deletes the older copies. Throws
  // CalendarCredentialsStoreError.
  void saveAccounts(const std::vector<platform::GoogleAccount>& accounts);
  // Replaces the first account with the same e-mail (ignoring case) in place, or appends.
  void upsertAccount(const platform::GoogleAccount& account);
  std::optional<platform::GoogleAccount> account(std::string_view email);
  // Removes every account with the e-mail (ignoring case) and saves, also when none matched.
  void removeAccount(std::string_view email);
  // A token refresh's write: re-reads the item and puts only the refreshed account's token fields
  // in. False when no stored account has the e-mail (nothing written). Throws
  // CalendarCredentialsStoreError when the write fails.
  bool storeRefreshedTokens(const platform::GoogleAccount& refreshed);
  void clearLegacyStorage();

  // Prints "[CalendarCredentialsStore] Failed to decode accounts: …" when the data does not read.
  static std::optional<std::vector<platform::GoogleAccount>> decodeAccounts(std::string_view data);

  const std::filesystem::path& backupFileURL() const { return backupFile_; }

 private:
  platform::Preferences& preferences();
  std::vector<platform::GoogleAccount> loadUnlocked();
  void saveUnlocked(const std::vector<platform::GoogleAccount>& accounts);

  SecureCredentialStore& credentials_;
  platform::Preferences* preferences_;
  std::filesystem::path backupFile_;
};

}  // namespace murmelvane::app
