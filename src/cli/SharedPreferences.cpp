// Shared boolean preferences: the application's domain, the tool's domain, then settings.json.
#include "cli/SharedPreferences.h"

#include "core/session/SettingsFile.h"
#include "platform/Json.h"
#include "platform/Preferences.h"

namespace murmelvane::cli {
using platform::Json;

namespace {

// How the preferences system reads a stored value as a boolean: numbers by their value, texts by
// their first significant character ("Y", "y", "T", "t" or a digit 1-9 after blanks, a sign and
// zeros), anything else as false.
bool preferenceAsBool(const Json& value) {
  if (value.is_boolean()) {
    return value.get<bool>();
  }
  if (value.is_number()) {
    return value.get<double>() != 0.0;
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    std::size_t index = 0;
    while (index < text.size() && (text[index] == ' ' || text[index] == '\t' || text[index] == '\n')) {
      ++index;
    }
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
      ++index;
    }
    while (index < text.size() && text[index] == '0') {
      ++index;
    }
    if (index >= text.size()) {
      return false;
    }
    const char first = text[index];
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
  }
  return false;
}

std::optional<bool> preferenceBool(const char* domain, const std::string& key) {
  try {
    platform::Preferences preferences(domain);
    if (!preferences.contains(key)) {
      return std::nullopt;
    }
    const auto value = preferences.rawValue(key);
    return value ? preferenceAsBool(*value) : false;
  } catch (const std::exception&) {
    // A domain that cannot be opened is passed over.
    return std::nullopt;
  }
}

}  // namespace

bool SharedPreferences::boolSetting(const std::string& key, bool defaultValue) {
  if (auto value = preferenceBool(platform::Preferences::appDomain, key)) {
    return *value;
  }
  if (auto value = preferenceBool(platform::Preferences::cliDomain, key)) {
    return *value;
  }
  const auto object = SettingsFile::shared();
  const auto it = object->find(key);
  if (it != object->end() && it->is_boolean()) {
    return it->get<bool>();
  }
  return defaultValue;
}

}  // namespace murmelvane::cli
