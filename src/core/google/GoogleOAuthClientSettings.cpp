// The Google OAuth client from the settings file or the build.
#include "core/google/GoogleOAuthClientSettings.h"

#include "core/session/SettingsFile.h"
#include "murmelvane/Version.h"
#include "platform/Log.h"

namespace murmelvane {

platform::GoogleOAuthClient GoogleOAuthClientSettings::current() {
  return from(*SettingsFile::shared());
}

platform::GoogleOAuthClient GoogleOAuthClientSettings::from(const platform::Json& settings) {
  if (settings.is_object()) {
    const auto client = settings.find(settingsKey);
    if (client != settings.end() && client->is_object()) {
      const auto id = client->find("clientId");
      const auto secret = client->find("clientSecret");
      if (id != client->end() && id->is_string() && !id->get<std::string>().empty() &&
          secret != client->end() && secret->is_string() && !secret->get<std::string>().empty()) {
        platform::Log::registerSecret(secret->get<std::string>());
        return {id->get<std::string>(), secret->get<std::string>()};
      }
    }
  }
  platform::Log::registerSecret(build::googleClientSecret);
  return {build::googleClientId, build::googleClientSecret};
}

}  // namespace murmelvane
