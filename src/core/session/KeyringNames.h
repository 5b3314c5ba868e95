// The service and item names under which both programs keep their secrets in the keyring. Existing
// users' secrets are found by these exact strings, so they never change.
#pragma once

namespace murmelvane {

struct KeyringNames {
  // Every item is written under the current service; the legacy one is only read (and emptied once
  // its items have moved).
  static constexpr const char* currentService = "com.quillhaven.murmelvane.credentials";
  static constexpr const char* legacyService = "com.quillhaven.murmelvane.secrets";

  static constexpr const char* geminiAPIKey = "gemini-api-key";
  static constexpr const char* openAIAPIKey = "openai-api-key";
  // Every linked Google Calendar account with its tokens, as one JSON list.
  static constexpr const char* calendarGoogleAccounts = "calendar-google-accounts";
};

}  // namespace murmelvane
