// Drive connection tokens and their keyring form.
#include "platform/google/DriveCredentials.h"

#include <cmath>

#include "platform/Log.h"

namespace murmelvane::platform {

std::string DriveCredentials::encode() const {
  Json json = Json::object();
  if (accessToken) json["accessToken"] = *accessToken;
  if (refreshToken) json["refreshToken"] = *refreshToken;
  if (tokenExpiry) json["tokenExpiry"] = Dates::secondsSinceReferenceDate(*tokenExpiry);
  return JsonFile::compact(json);
}

std::optional<DriveCredentials> DriveCredentials::decode(std::string_view text) {
  const Json json = JsonFile::parse(text);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  DriveCredentials credentials;
  for (const auto& [key, field] :
       {std::pair<const char*, std::optional<std::string>*>{"accessToken", &credentials.accessToken},
        {"refreshToken", &credentials.refreshToken}}) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  if (const auto expiry = json.find("tokenExpiry"); expiry != json.end() && !expiry->is_null()) {
    if (!expiry->is_number() || !std::isfinite(expiry->get<double>())) return std::nullopt;
    credentials.tokenExpiry = Dates::fromSecondsSinceReferenceDate(expiry->get<double>());
  }
  // The keyring item is known as a whole; a server echoes the tokens one by one.
  if (credentials.accessToken) Log::registerSecret(*credentials.accessToken);
  if (credentials.refreshToken) Log::registerSecret(*credentials.refreshToken);
  return credentials;
}

}  // namespace murmelvane::platform
