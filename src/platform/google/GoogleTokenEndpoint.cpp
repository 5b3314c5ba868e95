// Token endpoint requests and replies.
#include "platform/google/GoogleTokenEndpoint.h"

#include <cmath>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/google/GoogleForm.h"

namespace murmelvane::platform {

namespace {

HttpRequest formPost(const std::string& url, const std::map<std::string, std::string>& fields) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = GoogleForm::encode(fields);
  request.idleTimeout = GoogleTokenEndpoint::timeout;
  return request;
}

}  // namespace

std::optional<GoogleTokenResponse> GoogleTokenResponse::decode(std::string_view body, bool requireTokenType,
                                                               std::string* error) {
  const auto fail = [error](std::string why) -> std::optional<GoogleTokenResponse> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  const Json json = JsonFile::parse(body);
  if (json.is_discarded() || !json.is_object()) return fail("The token reply is not a JSON object.");
  GoogleTokenResponse response;
  const auto access = json.find("access_token");
  if (access == json.end() || !access->is_string()) return fail("The token reply has no \"access_token\".");
  response.accessToken = access->get<std::string>();
  const auto expires = json.find("expires_in");
  if (expires == json.end() || !expires->is_number() || !std::isfinite(expires->get<double>())) {
    return fail("The token reply has no \"expires_in\".");
  }
  // Compared as a double before it is cast: a number beyond what an integer holds cannot be cast.
  const double seconds = expires->get<double>();
  response.expiresIn = seconds <= 0 ? 0
                       : seconds >= static_cast<double>(maximumExpiresIn)
                           ? maximumExpiresIn
                           : static_cast<std::int64_t>(seconds);
  if (const auto refresh = json.find("refresh_token"); refresh != json.end() && !refresh->is_null()) {
    if (!refresh->is_string()) return fail("The token reply's \"refresh_token\" is not a string.");
    response.refreshToken = refresh->get<std::string>();
  }
  if (const auto type = json.find("token_type"); type != json.end() && type->is_string()) {
    response.tokenType = type->get<std::string>();
  }
  if (requireTokenType && !response.tokenType) return fail("The token reply has no \"token_type\".");
  Log::registerSecret(response.accessToken);
  if (response.refreshToken) Log::registerSecret(*response.refreshToken);
  return response;
}

std::optional<GoogleOAuthErrorBody> GoogleOAuthErrorBody::decode(std::string_view body) {
  const Json json = JsonFile::parse(body);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto error = json.find("error");
  if (error == json.end() || !error->is_string()) return std::nullopt;
  GoogleOAuthErrorBody result;
  result.error = error->get<std::string>();
  const auto optionalText = [&json](const char* key) -> std::optional<std::string> {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  result.description = optionalText("error_description");
  result.subtype = optionalText("error_subtype");
  return result;
}

HttpRequest GoogleTokenEndpoint::refreshRequest(const GoogleOAuthClient& client,
                                                const std::string& refreshToken,
                                                const std::string& tokenURL) {
  return formPost(tokenURL, {{"client_id", client.clientId},
                             {"client_secret", client.clientSecret},
                             {"refresh_token", refreshToken},
                             {"grant_type", "refresh_token"}});
}

HttpRequest GoogleTokenEndpoint::exchangeRequest(const GoogleOAuthClient& client, const std::string& code,
                                                 const std::string& redirectURI,
                                                 const std::string& codeVerifier,
                                                 const std::string& tokenURL) {
  return formPost(tokenURL, {{"code", code},
                             {"client_id", client.clientId},
                             {"client_secret", client.clientSecret},
                             {"redirect_uri", redirectURI},
                             {"code_verifier", codeVerifier},
                             {"grant_type", "authorization_code"}});
}

}  // namespace murmelvane::platform
