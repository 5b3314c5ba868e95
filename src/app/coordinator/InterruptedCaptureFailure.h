// The verdict on a recording cut by a crash (or stopped because its folder went away) that kept too
// little audio to be worth transcribing, and the notice a cut recording that kept enough carries into
// its transcript and recap.
#pragma once

#include <optional>
#include <string>

#include "platform/Dates.h"
#include "platform/Error.h"

namespace murmelvane::app {

class InterruptedCaptureFailure : public Error {
 public:
  static constexpr const char* errorDomain = "InterruptedCaptureFailure";

  // `audioSeconds` is what the launch measured of the file when it told the cut (the same figure
  // its alarm gave; nullopt when it could not be measured); `recordedSeconds` below it is raised to
  // it. Clock times in the zone ("" = current). `folderUnavailable`: the recording stopped because
  // its session folder went away, not by a crash; `folderNotWritable`: because that folder could no
  // longer be written.
  InterruptedCaptureFailure(platform::TimePoint cutAt, std::optional<double> audioSeconds,
                            double recordedSeconds, std::string_view timeZone = "",
                            bool folderUnavailable = false, bool folderNotWritable = false);

  platform::TimePoint cutAt() const { return cutAt_; }
  std::optional<double> audioSeconds() const { return audioSeconds_; }
  double recordedSeconds() const { return recordedSeconds_; }

  // "The recording was cut at 14:05 when Murmelvane quit unexpectedly; 25 s of audio was saved.
  // The transcript and recap end there.", or "…; how much audio was saved could not be measured. …",
  // or "The recording stopped at 14:05 because its folder was no longer available; …" (or "could no
  // longer be written").
  std::string cutNotice(std::string_view timeZone = "") const;

 private:
  platform::TimePoint cutAt_;
  std::optional<double> audioSeconds_;
  double recordedSeconds_;
  bool folderUnavailable_;
  bool folderNotWritable_;
};

}  // namespace murmelvane::app
