// Reading the secrets the application keeps in the Secret Service, without ever prompting.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Keychain.h"

namespace murmelvane::cli {

struct KeychainReader {
  // The services the application writes, in lookup order: the current one, then the legacy one.
  static const std::vector<std::string>& services();

  // The secret of `account`: the current service's item, or only when it has none the legacy
  // one's; UTF-8, trimmed of white space and line breaks, nullopt when empty. A locked keyring,
  // a missing Secret Service or any other failure reads as nullopt. Nothing is moved or written.
  static std::optional<std::string> string(const std::string& account);
  static std::optional<std::string> string(const std::string& account, platform::Keychain& keychain);

  // One service's item as stored; nullopt on every failure.
  static std::optional<std::string> data(const std::string& account, const std::string& service,
                                         platform::Keychain& keychain);
};

}  // namespace murmelvane::cli
