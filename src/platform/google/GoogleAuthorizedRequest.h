// One request with a Google access token: the token is renewed first when 60 s or less remain,
// and after an answer 401 it is renewed and the request is sent once more. The caller owns the
// token's account record; its refresh function stores the renewed tokens where they belong.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/google/GoogleRequestSender.h"

namespace murmelvane::platform {

struct GoogleAccessToken {
  std::string value;
  std::optional<TimePoint> expiry;  // unknown counts as expired

  bool needsRefresh(TimePoint now) const;
};

struct GoogleAuthorizedRequest {
  using Build = std::function<HttpRequest(const std::string& accessToken)>;
  // Renews the token (and stores it); its errors end the request.
  using Refresh = std::function<GoogleAccessToken()>;

  struct Result {
    HttpResponse response;  // the last answer, whatever its status
    int refreshes = 0;
  };

  // Sends through `sender` with `attempts` each time. At most two sends and two refreshes.
  static Result perform(const GoogleRequestSender& sender, int attempts, const GoogleAccessToken& token,
                        const Build& build, const Refresh& refresh, const Clock& clock = Clock::system(),
                        std::stop_token stop = {});
  static HttpHeaders bearer(const std::string& accessToken) {
    return {{"Authorization", "Bearer " + accessToken}};
  }
  // A GET of `url` with the token, given up after `timeout` without a byte.
  static HttpRequest get(const std::string& url, const std::string& accessToken,
                         std::chrono::milliseconds timeout) {
    HttpRequest request;
    request.url = url;
    request.headers = bearer(accessToken);
    request.idleTimeout = timeout;
    return request;
  }
};

}  // namespace murmelvane::platform
