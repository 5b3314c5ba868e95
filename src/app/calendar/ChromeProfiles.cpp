// Chrome profiles of the connected accounts.
#include "app/calendar/ChromeProfiles.h"

#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::Json;

std::vector<std::filesystem::path> ChromeProfiles::defaultLocalStateFiles() {
  const auto config = platform::Paths::configHome();
  return {config / "google-chrome" / "Local State", config / "chromium" / "Local State"};
}

std::optional<std::map<std::string, std::string>> ChromeProfiles::readStringObject(
    const std::filesystem::path& file) {
  const auto read = platform::JsonFile::readObject(file, platform::RegularFile::Links::follow);
  if (!read.isObject()) return std::nullopt;
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : read.object.items()) {
    if (!value.is_string()) return std::nullopt;
    values[key] = value.get<std::string>();
  }
  return values;
}

std::map<std::string, std::string> ChromeProfiles::load(
    const std::vector<platform::GoogleAccount>& accounts,
    const std::vector<std::filesystem::path>& localStateFiles, const std::filesystem::path& overridesFile) {
  std::map<std::string, std::string> byDomain;
  for (const auto& file : localStateFiles) {
    const auto read = platform::JsonFile::readObject(file, platform::RegularFile::Links::follow);
    if (!read.isObject()) continue;
    const auto profile = read.object.find("profile");
    if (profile == read.object.end() || !profile->is_object()) continue;
    const auto cache = profile->find("info_cache");
    if (cache == profile->end() || !cache->is_object()) continue;
    for (const auto& [directory, info] : cache->items()) {
      if (!info.is_object() || info.empty()) continue;
      const auto name = info.find("name");
      if (name == info.end() || !name->is_string()) continue;
      const std::string displayName = name->get<std::string>();
      if (displayName.find('.') == std::string::npos) continue;
      byDomain[platform::Text::lowercased(displayName)] = directory;
    }
  }
  std::map<std::string, std::string> byEmail;
  for (const auto& account : accounts) {
    const auto at = account.email.rfind('@');
    const std::string domain =
        platform::Text::lowercased(at == std::string::npos ? account.email : account.email.substr(at + 1));
    if (const auto found = byDomain.find(domain); found != byDomain.end())
      byEmail[account.email] = found->second;
  }
  if (const auto overrides = readStringObject(overridesFile)) {
    for (const auto& [email, directory] : *overrides) byEmail[email] = directory;
  }
  return byEmail;
}

}  // namespace murmelvane::app
