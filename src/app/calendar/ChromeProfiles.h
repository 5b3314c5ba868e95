// Which Google Chrome (or Chromium) profile belongs to which connected account: profiles named
// after a domain in the browsers' "Local State" files, overridden by the user's own
// chrome-profiles.json in the Application Support folder.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/google/GoogleAccount.h"

namespace murmelvane::app {

struct ChromeProfiles {
  static constexpr const char* overridesFileName = "chrome-profiles.json";

  // ~/.config/google-chrome/Local State, then ~/.config/chromium/Local State.
  static std::vector<std::filesystem::path> defaultLocalStateFiles();
  // Account e-mail (as stored) to profile directory: a profile whose display name holds a "." maps
  // every account of that domain (ignoring case; a later file or entry wins); then every entry of
  // the overrides file replaces the derived one. Unreadable files add nothing; never fails.
  static std::map<std::string, std::string> load(const std::vector<platform::GoogleAccount>& accounts,
                                                 const std::vector<std::filesystem::path>& localStateFiles,
                                                 const std::filesystem::path& overridesFile);

  // The file as a JSON object whose values are all strings; nullopt otherwise.
  static std::optional<std::map<std::string, std::string>> readStringObject(
      const std::filesystem::path& file);
};

}  // namespace murmelvane::app
