// Keyring items of Google tokens: non-prompting reads, current-service writes, locked updates.
#include "platform/google/GoogleTokenKeychain.h"

#include "platform/Paths.h"

namespace murmelvane::platform {

namespace {

std::string describe(const KeychainResult& result) {
  if (!result.message.empty()) return result.message;
  return std::string("Keyring error ") + keychainStatusName(result.status);
}

}  // namespace

GoogleTokenKeychainError::GoogleTokenKeychainError(KeychainStatus status, std::string description)
    : Error(errorDomain, static_cast<int>(status), std::move(description)), status_(status) {}

GoogleTokenKeychain::GoogleTokenKeychain(Keychain& keychain, std::string currentService,
                                         std::string legacyService)
    : keychain_(keychain),
      currentService_(std::move(currentService)),
      legacyService_(std::move(legacyService)) {}

GoogleTokenKeychain::ReadResult GoogleTokenKeychain::read(const std::string& account) {
  ReadResult outcome;
  for (const auto* service : {&currentService_, &legacyService_}) {
    const KeychainResult result = keychain_.read(*service, account);
    switch (result.status) {
      case KeychainStatus::ok:
        outcome.data = result.secret.value_or("");
        outcome.locked = false;
        return outcome;
      case KeychainStatus::locked:
        outcome.locked = true;
        break;
      case KeychainStatus::notFound:
      case KeychainStatus::accessDenied:
      case KeychainStatus::noService:
        break;
      case KeychainStatus::failure:
        throw GoogleTokenKeychainError(result.status, describe(result));
    }
  }
  return outcome;
}

GoogleTokenKeychain::ReadResult GoogleTokenKeychain::readAllowingPrompt(const std::string& account) {
  const KeychainResult unlocked = keychain_.unlock();
  if (unlocked.status == KeychainStatus::failure) {
    throw GoogleTokenKeychainError(unlocked.status, describe(unlocked));
  }
  return read(account);
}

void GoogleTokenKeychain::write(const std::string& account, const std::string& data,
                                const std::string& label) {
  const KeychainResult result = keychain_.write(currentService_, account, data, label);
  if (!result.ok()) throw GoogleTokenKeychainError(result.status, describe(result));
}

std::filesystem::path GoogleTokenKeychain::lockPath(const std::string& account) {
  return Paths::applicationSupport() / ("." + account + ".keyring.lock");
}

FileLock GoogleTokenKeychain::lockItem(const std::string& account) {
  return *FileLock::onFile(lockPath(account), FileLock::Mode::exclusive, std::nullopt);
}

bool GoogleTokenKeychain::update(
    const std::string& account, const std::string& label,
    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change) {
  FileLock lock = lockItem(account);
  const auto replacement = change(read(account).data);
  if (!replacement) return false;
  write(account, *replacement, label);
  return true;
}

}  // namespace murmelvane::platform
