// The boolean preferences the tool shares with the application: the application's preferences
// domain first, then the tool's own, then a JSON boolean in settings.json.
#pragma once

#include <string>

namespace murmelvane::cli {

struct SharedPreferences {
  // The first source that holds the key decides; a domain that cannot be opened is passed over. A
  // value in a preferences domain is read as the preferences system reads booleans; in
  // settings.json only a JSON boolean counts. A damaged settings.json throws SettingsError.
  static bool boolSetting(const std::string& key, bool defaultValue);
};

}  // namespace murmelvane::cli
