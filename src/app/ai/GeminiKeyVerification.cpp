// The Gemini key's state.
#include "app/ai/GeminiKeyVerification.h"

#include "app/ai/AICancellationError.h"
#include "app/ai/AISummaryService.h"
#include "app/credentials/SecureCredentialStore.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/recap/AIServiceError.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

namespace murmelvane::app {

GeminiKeyVerification::Storage GeminiKeyVerification::keyringStorage(
    std::shared_ptr<SecureCredentialStore> credentials) {
  return {[credentials] { return credentials->string(SecureCredentialKey::gemini, std::string(PreferenceKeys::legacyGeminiAPIKey)); },
          [credentials](const std::optional<std::string>& key) {
            if (!credentials->setString(key, SecureCredentialKey::gemini)) return false;
            // The older preference goes only once the keyring holds (or dropped) the key.
            try {
              platform::Preferences(platform::Preferences::appDomain).remove(PreferenceKeys::legacyGeminiAPIKey);
            } catch (const std::exception&) {
            }
            return true;
          }};
}

GeminiKeyVerification::GeminiKeyVerification(const AISummaryService& service, Storage storage)
    : service_(service), storage_(std::move(storage)) {}

GeminiKeyState GeminiKeyVerification::stateOfFailure(const std::exception& error) {
  const auto* service = dynamic_cast<const AIServiceError*>(&error);
  if (service != nullptr && service->code() == AIServiceError::apiError) {
    const int status = service->statusCode();
    if (status == 400 || status == 401 || status == 403 ||
        AIServiceError::isInvalidGeminiKeyMessage(service->message()))
      return GeminiKeyState::invalid;
  }
  return GeminiKeyState::unverified;
}

GeminiKeyCheck GeminiKeyVerification::checkSavedKey(std::stop_token stop) const {
  const auto stored = storage_.read();
  const std::string key = platform::Text::trim(stored.value_or(""));
  if (key.empty()) return {GeminiKeyState::missing, std::nullopt};
  try {
    service_.validateGeminiAPIKey(key, stop);
    return {GeminiKeyState::valid, std::nullopt};
  } catch (const AICancellationError&) {
    throw;
  } catch (const std::exception& error) {
    return {stateOfFailure(error), std::string(error.what())};
  }
}

GeminiKeyCheck GeminiKeyVerification::verifyKey(const std::string& entered, std::stop_token stop) const {
  const std::string key = platform::Text::trim(entered);
  if (key.empty()) return {GeminiKeyState::invalid, "Paste a Gemini API key first."};
  // A secret from the moment it is pasted, whether or not it works.
  platform::Log::registerSecret(key);
  try {
    service_.validateGeminiAPIKey(key, stop);
  } catch (const AICancellationError&) {
    throw;
  } catch (const std::exception& error) {
    // The stored key stays as it was.
    return {stateOfFailure(error), std::string(error.what())};
  }
  // A key the keyring would not keep is gone at the next launch: it is not reported as saved.
  if (!storage_.write(key)) {
    return {GeminiKeyState::notSaved,
            "The Gemini key works, but it could not be saved in the keyring. Unlock the keyring and verify "
            "it again."};
  }
  return {GeminiKeyState::valid, std::nullopt};
}

void GeminiKeyVerification::removeKey() const {
  storage_.write(std::nullopt);
}

}  // namespace murmelvane::app
