// Reading the application's secrets from the Secret Service without prompting.
#include "cli/KeychainReader.h"

#include "core/session/KeyringNames.h"
#include "platform/Text.h"

namespace murmelvane::cli {

const std::vector<std::string>& KeychainReader::services() {
  static const std::vector<std::string> list{KeyringNames::currentService, KeyringNames::legacyService};
  return list;
}

std::optional<std::string> KeychainReader::data(const std::string& account, const std::string& service,
                                                platform::Keychain& keychain) {
  try {
    auto result = keychain.read(service, account);
    if (!result.ok() || !result.secret) return std::nullopt;
    return std::move(result.secret);
  } catch (...) {
    // The tool treats any failure of the keyring as "not configured"; nothing may escape.
    return std::nullopt;
  }
}

std::optional<std::string> KeychainReader::string(const std::string& account) {
  try {
    return string(account, platform::Keychain::system());
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> KeychainReader::string(const std::string& account, platform::Keychain& keychain) {
  std::optional<std::string> bytes;
  for (const auto& service : services()) {
    bytes = data(account, service, keychain);
    if (bytes) break;  // an item under the current service hides the legacy one, even a useless one
  }
  if (!bytes || !platform::Text::isValidUtf8(*bytes)) return std::nullopt;
  std::string trimmed = platform::Text::trim(*bytes);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace murmelvane::cli
