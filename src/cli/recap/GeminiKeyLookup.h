// Where the tool finds the Gemini API key: the command's option, GEMINI_API_KEY, the application's
// keyring item, the gemini_api_key preference, then (for the recap command) the GEMINI_API_KEY
// line of a .env file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::cli {

struct GeminiKeyLookup {
  GeminiKeyLookup() = delete;

  // The first source that holds a key that is not blank, trimmed: the option, the environment
  // variable, the keyring (never prompting), the preference (the application's domain, then the
  // tool's), then each of `envFiles` in order. nullopt when none does. The key found is registered
  // as a secret (platform::Log::registerSecret).
  static std::optional<std::string> find(const std::optional<std::string>& option = std::nullopt,
                                         const std::vector<std::filesystem::path>& envFiles = {});
  // The value of the first GEMINI_API_KEY line of a .env file that is not blank; nullopt when the
  // file cannot be read or holds none.
  static std::optional<std::string> fromEnvFile(const std::filesystem::path& file);

 private:
  static std::optional<std::string> lookUp(const std::optional<std::string>& option,
                                           const std::vector<std::filesystem::path>& envFiles);
};

}  // namespace murmelvane::cli
