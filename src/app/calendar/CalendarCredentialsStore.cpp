// The application's store of Google accounts in the keyring.
#include "app/calendar/CalendarCredentialsStore.h"

#include <iostream>

#include "core/session/KeyringNames.h"
#include "core/session/SettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"
#include "platform/google/GoogleTokenKeychain.h"

namespace murmelvane::app {

using platform::GoogleAccount;

CalendarCredentialsStoreError::CalendarCredentialsStoreError()
    : Error(errorDomain, 1, "Could not save Google Calendar credentials in the keyring.") {}

CalendarCredentialsStore::CalendarCredentialsStore(SecureCredentialStore& credentials,
                                                   platform::Preferences* preferences,
                                                   std::optional<std::filesystem::path> backupFile)
    : credentials_(credentials), preferences_(preferences) {
  if (backupFile) {
    backupFile_ = *backupFile;
  } else {
    try {
      SettingsFile::ensureApplicationSupportDirectory();
    } catch (const Error&) {
      // The backup is only read; a folder that cannot be made just holds no backup.
    }
    backupFile_ = SettingsFile::applicationSupportDirectory() / backupFileName;
  }
}

platform::Preferences& CalendarCredentialsStore::preferences() {
  if (preferences_ != nullptr) return *preferences_;
  static platform::Preferences standard(platform::Preferences::appDomain);
  return standard;
}

std::optional<std::vector<GoogleAccount>> CalendarCredentialsStore::decodeAccounts(std::string_view data) {
  std::string error;
  auto accounts = GoogleAccount::decodeList(data, &error);
  if (!accounts) std::cout << "[CalendarCredentialsStore] Failed to decode accounts: " << error << std::endl;
  return accounts;
}

std::vector<GoogleAccount> CalendarCredentialsStore::loadAccounts() {
  // A migration writes the keyring item, so it takes the item's lock like every other writer.
  const auto lock = platform::GoogleTokenKeychain::lockItem(KeyringNames::calendarGoogleAccounts);
  return loadUnlocked();
}

std::vector<GoogleAccount> CalendarCredentialsStore::loadUnlocked() {
  if (const auto stored = credentials_.data(KeyringNames::calendarGoogleAccounts)) {
    if (auto accounts = decodeAccounts(*stored)) return *accounts;
  }
  if (const auto legacy = preferences().dataValue(accountsKey)) {
    const std::string data(legacy->begin(), legacy->end());
    if (auto accounts = decodeAccounts(data)) {
      if (credentials_.setData(data, KeyringNames::calendarGoogleAccounts)) clearLegacyStorage();
      return *accounts;
    }
  }
  std::error_code missing;
  if (std::filesystem::is_regular_file(backupFile_, missing)) {
    try {
      const std::string data = platform::AtomicFile::read(backupFile_, platform::RegularFile::Links::follow);
      if (auto accounts = decodeAccounts(data)) {
        std::cout << "[CalendarCredentialsStore] Migrated calendar accounts from legacy backup" << std::endl;
        if (credentials_.setData(data, KeyringNames::calendarGoogleAccounts)) clearLegacyStorage();
        return *accounts;
      }
    } catch (const Error&) {
      // An unreadable backup counts as none.
    }
  }
  return {};
}

void CalendarCredentialsStore::saveUnlocked(const std::vector<GoogleAccount>& accounts) {
  if (!credentials_.setData(GoogleAccount::encodeList(accounts), KeyringNames::calendarGoogleAccounts)) {
    throw CalendarCredentialsStoreError();
  }
  clearLegacyStorage();
}

void CalendarCredentialsStore::saveAccounts(const std::vector<GoogleAccount>& accounts) {
  const auto lock = platform::GoogleTokenKeychain::lockItem(KeyringNames::calendarGoogleAccounts);
  saveUnlocked(accounts);
}

void CalendarCredentialsStore::upsertAccount(const GoogleAccount& account) {
  const auto lock = platform::GoogleTokenKeychain::lockItem(KeyringNames::calendarGoogleAccounts);
  auto accounts = loadUnlocked();
  bool replaced = false;
  for (auto& stored : accounts) {
    if (CalendarCredentialsStore::sameEmail(stored.email, account.email)) {
      stored = account;
      replaced = true;
      break;
    }
  }
  if (!replaced) accounts.push_back(account);
  saveUnlocked(accounts);
}

std::optional<GoogleAccount> CalendarCredentialsStore::account(std::string_view email) {
  for (auto& stored : loadAccounts()) {
    if (CalendarCredentialsStore::sameEmail(stored.email, email)) return stored;
  }
  return std::nullopt;
}

void CalendarCredentialsStore::removeAccount(std::string_view email) {
  const auto lock = platform::GoogleTokenKeychain::lockItem(KeyringNames::calendarGoogleAccounts);
  auto accounts = loadUnlocked();
  std::erase_if(accounts, [email](const GoogleAccount& stored) { return CalendarCredentialsStore::sameEmail(stored.email, email); });
  saveUnlocked(accounts);
}

bool CalendarCredentialsStore::storeRefreshedTokens(const GoogleAccount& refreshed) {
  const auto lock = platform::GoogleTokenKeychain::lockItem(KeyringNames::calendarGoogleAccounts);
  const auto stored = credentials_.data(KeyringNames::calendarGoogleAccounts);
  if (!stored) return false;
  const auto patched = GoogleAccount::withRefreshedTokens(*stored, refreshed, true);
  if (!patched) return false;
  if (!credentials_.setData(*patched, KeyringNames::calendarGoogleAccounts))
    throw CalendarCredentialsStoreError();
  clearLegacyStorage();
  return true;
}

void CalendarCredentialsStore::clearLegacyStorage() {
  try {
    preferences().remove(accountsKey);
  } catch (const Error& error) {
    std::cout << "[CalendarCredentialsStore] Could not remove the older accounts preference: "
              << error.description() << std::endl;
  }
  std::error_code ignored;
  std::filesystem::remove(backupFile_, ignored);
}

bool CalendarCredentialsStore::sameEmail(std::string_view a, std::string_view b) {
  return platform::Text::lowercased(a) == platform::Text::lowercased(b);
}

}  // namespace murmelvane::app
