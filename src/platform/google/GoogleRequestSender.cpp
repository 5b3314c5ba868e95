// The retrying sender of Google requests.
#include "platform/google/GoogleRequestSender.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace murmelvane::platform {

namespace {

bool sleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any condition;
  std::unique_lock lock(mutex);
  return !condition.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

HttpError cancelled() {
  return HttpError(HttpError::Kind::cancelled, HttpError::defaultDescription(HttpError::Kind::cancelled));
}

}  // namespace

GoogleRequestSender::GoogleRequestSender(HttpClient& http, Wait wait)
    : http_(http), wait_(wait ? std::move(wait) : Wait(sleepUnlessStopped)) {}

std::chrono::milliseconds GoogleRequestSender::backoff(int attempt) {
  static constexpr std::chrono::milliseconds table[] = {
      std::chrono::milliseconds(500), std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
      std::chrono::milliseconds(4000)};
  return table[std::min(std::max(attempt, 0), 3)];
}

HttpResponse GoogleRequestSender::perform(const HttpRequest& request, int attempts,
                                          std::stop_token stop) const {
  if (attempts < 1) throw HttpError(HttpError::Kind::other, "Google returned an invalid response.");
  std::optional<HttpError> lastError;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (stop.stop_requested()) throw cancelled();
    const bool last = attempt + 1 >= attempts;
    try {
      HttpResponse response = http_.send(request, stop);
      if (!isRetriedStatus(response.status) || last) return response;
    } catch (const HttpError& error) {
      if (error.kind() == HttpError::Kind::cancelled || stop.stop_requested()) throw cancelled();
      lastError = error;
      if (last) throw;
    }
    if (!wait_(backoff(attempt), stop)) throw cancelled();
  }
  // Not reached: the last attempt returns or throws.
  if (lastError) throw *lastError;
  throw HttpError(HttpError::Kind::other, "Google returned an invalid response.");
}

}  // namespace murmelvane::platform
