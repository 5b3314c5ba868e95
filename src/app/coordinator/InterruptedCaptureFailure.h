// The verdict on a recording cut by a crash that kept too little audio to be worth transcribing,
// and the notice a cut recording that kept enough carries into its transcript and recap.
#pragma once

#include <string>

#include "platform/Dates.h"
#include "platform/Error.h"

namespace murmelvane::app {

class InterruptedCaptureFailure : public Error {
 public:
  static constexpr const char* errorDomain = "InterruptedCaptureFailure";

  // `recordedSeconds` below `audioSeconds` is raised to it. Clock times in the zone ("" = current).
  InterruptedCaptureFailure(platform::TimePoint cutAt, double audioSeconds, double recordedSeconds,
                            std::string_view timeZone = "");

  platform::TimePoint cutAt() const { return cutAt_; }
  double audioSeconds() const { return audioSeconds_; }
  double recordedSeconds() const { return recordedSeconds_; }

  // "The recording was cut at 14:05 when Murmelvane quit unexpectedly; 25 s of audio was saved.
  // The transcript and recap end there."
  std::string cutNotice(std::string_view timeZone = "") const;

 private:
  platform::TimePoint cutAt_;
  double audioSeconds_;
  double recordedSeconds_;
};

}  // namespace murmelvane::app
