// The tool's Gemini key lookup.
#include "cli/recap/GeminiKeyLookup.h"

#include <cstdlib>

#include "cli/KeychainReader.h"
#include "cli/recap/RecapSettings.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/session/KeyringNames.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Text;

std::optional<std::string> GeminiKeyLookup::fromEnvFile(const fs::path& file) {
  const auto text = platform::RegularFile::tryRead(file, platform::RegularFile::Links::follow,
                                                   platform::RegularFile::textLimit);
  if (!text) return std::nullopt;
  for (const auto& line : Text::split(*text, "\n")) {
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (name.empty() || value.empty()) continue;
    if (Text::trim(name, Text::Set::whitespace) != "GEMINI_API_KEY") continue;
    if (auto key = RecapSettings::nonEmpty(value)) return key;
  }
  return std::nullopt;
}

std::optional<std::string> GeminiKeyLookup::find(const std::optional<std::string>& option,
                                                 const std::vector<fs::path>& envFiles) {
  auto key = lookUp(option, envFiles);
  // From an option, a preference or a file as much as from the keyring: a secret from here on.
  if (key) platform::Log::registerSecret(*key);
  return key;
}

std::optional<std::string> GeminiKeyLookup::lookUp(const std::optional<std::string>& option,
                                                   const std::vector<fs::path>& envFiles) {
  if (auto key = RecapSettings::nonEmpty(option)) return key;
  if (const char* value = std::getenv("GEMINI_API_KEY"); value != nullptr) {
    if (auto key = RecapSettings::nonEmpty(std::string(value))) return key;
  }
  if (auto key = KeychainReader::string(KeyringNames::geminiAPIKey)) return key;
  if (auto key = RecapSettings::defaultString(PreferenceKeys::legacyGeminiAPIKey)) return key;
  for (const fs::path& file : envFiles) {
    if (auto key = fromEnvFile(file)) return key;
  }
  return std::nullopt;
}

}  // namespace murmelvane::cli
