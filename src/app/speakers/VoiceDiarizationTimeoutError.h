// The error a voice diarization run ends with when it outlasts its time limit.
#pragma once

#include <cmath>
#include <string>

#include "platform/Error.h"

namespace murmelvane::app {

class VoiceDiarizationTimeoutError : public Error {
 public:
  explicit VoiceDiarizationTimeoutError(double timeoutSeconds)
      : Error("VoiceDiarizationTimeout", 1,
              "Voice diarization timed out after " +
                  std::to_string(static_cast<long long>(std::round(timeoutSeconds))) + "s"),
        timeoutSeconds_(timeoutSeconds) {}
  double timeoutSeconds() const { return timeoutSeconds_; }
  bool operator==(const VoiceDiarizationTimeoutError& other) const {
    return timeoutSeconds_ == other.timeoutSeconds_;
  }

 private:
  double timeoutSeconds_;
};

}  // namespace murmelvane::app
