// Requests with a renewed-when-needed access token and one repeat after 401.
#include "platform/google/GoogleAuthorizedRequest.h"

namespace murmelvane::platform {

bool GoogleAccessToken::needsRefresh(TimePoint now) const {
  if (!expiry || value.empty()) return true;
  return std::chrono::duration<double>(*expiry - now).count() <= 60;
}

GoogleAuthorizedRequest::Result GoogleAuthorizedRequest::perform(const GoogleRequestSender& sender,
                                                                 int attempts, const GoogleAccessToken& token,
                                                                 const Build& build, const Refresh& refresh,
                                                                 const Clock& clock, std::stop_token stop) {
  Result result;
  GoogleAccessToken current = token;
  if (current.needsRefresh(clock.now())) {
    current = refresh();
    ++result.refreshes;
  }
  result.response = sender.perform(build(current.value), attempts, stop);
  if (result.response.status != 401) return result;
  current = refresh();
  ++result.refreshes;
  result.response = sender.perform(build(current.value), attempts, stop);
  return result;
}

}  // namespace murmelvane::platform
