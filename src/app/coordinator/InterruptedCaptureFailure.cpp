// The verdict on a cut recording and its cut notice.
#include "app/coordinator/InterruptedCaptureFailure.h"

#include <algorithm>

#include "core/session/CaptureIntegrity.h"

namespace murmelvane::app {

namespace {

std::string failureText(platform::TimePoint cutAt, double audio, double recorded, std::string_view zone) {
  return "Recording failed: Murmelvane quit unexpectedly at " +
         platform::Dates::format(cutAt, "HH:mm", zone) + ", and only " +
         CaptureIntegrity::formatDuration(audio) + " of audio reached the file in " +
         CaptureIntegrity::formatDuration(recorded) + " of recording. No transcript or recap was generated.";
}

}  // namespace

InterruptedCaptureFailure::InterruptedCaptureFailure(platform::TimePoint cutAt, double audioSeconds,
                                                     double recordedSeconds, std::string_view timeZone)
    : Error(errorDomain, 1,
            failureText(cutAt, audioSeconds, std::max(audioSeconds, recordedSeconds), timeZone)),
      cutAt_(cutAt),
      audioSeconds_(audioSeconds),
      recordedSeconds_(std::max(audioSeconds, recordedSeconds)) {}

std::string InterruptedCaptureFailure::cutNotice(std::string_view timeZone) const {
  return "The recording was cut at " + platform::Dates::format(cutAt_, "HH:mm", timeZone) +
         " when Murmelvane quit unexpectedly; " + CaptureIntegrity::formatDuration(audioSeconds_) +
         " of audio was saved. The transcript and recap end there.";
}

}  // namespace murmelvane::app
