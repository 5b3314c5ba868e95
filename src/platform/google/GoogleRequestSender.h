// Sending a Google request with a retry budget: transport failures and answers 429 and 5xx are
// retried after 0.5 s, 1 s, 2 s and then 4 s; every other answer is returned as it is.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

#include "platform/HttpClient.h"

namespace murmelvane::platform {

class GoogleRequestSender {
 public:
  // Waits the given time unless the stop is requested first; returns false when stopped.
  using Wait = std::function<bool(std::chrono::milliseconds, std::stop_token)>;

  explicit GoogleRequestSender(HttpClient& http, Wait wait = {});

  // Sends at most `attempts` times. Returns the last answer, whatever its status (a 429 or 5xx on
  // the last attempt included). Throws the last transport error when every attempt failed, and
  // HttpError(cancelled) at once when the stop is requested (before a send or during a wait).
  // Fewer than one attempt throws HttpError(other) "Google returned an invalid response.".
  HttpResponse perform(const HttpRequest& request, int attempts, std::stop_token stop = {}) const;

  // The wait after attempt k (from 0): 0.5 s, 1 s, 2 s, then 4 s.
  static std::chrono::milliseconds backoff(int attempt);
  static bool isRetriedStatus(int status) { return status == 429 || (status >= 500 && status <= 599); }

  HttpClient& http() const { return http_; }
  const Wait& wait() const { return wait_; }

 private:
  HttpClient& http_;
  Wait wait_;
};

}  // namespace murmelvane::platform
