// The verdict on a cut recording and its cut notice.
#include "app/coordinator/InterruptedCaptureFailure.h"

#include <algorithm>

#include "core/session/CaptureIntegrity.h"

namespace murmelvane::app {

namespace {

// Why the folder ended the recording: gone, or no longer written to.
const char* folderCause(bool folderNotWritable) {
  return folderNotWritable ? " because its folder could no longer be written"
                           : " because its folder was no longer available";
}

std::string cause(platform::TimePoint cutAt, std::string_view zone, bool folderUnavailable,
                  bool folderNotWritable) {
  const std::string clock = platform::Dates::format(cutAt, "HH:mm", zone);
  return folderUnavailable ? "the recording stopped at " + clock + folderCause(folderNotWritable)
                           : "Murmelvane quit unexpectedly at " + clock;
}

std::string failureText(platform::TimePoint cutAt, const std::optional<double>& audio, double recorded,
                        std::string_view zone, bool folderUnavailable, bool folderNotWritable) {
  std::string text = "Recording failed: " + cause(cutAt, zone, folderUnavailable, folderNotWritable) + ", and ";
  text += audio ? "only " + CaptureIntegrity::formatDuration(*audio) + " of audio reached the file in "
                : std::string("how much audio reached the file in ");
  text += CaptureIntegrity::formatDuration(recorded) + " of recording";
  text += audio ? "" : " could not be measured";
  return text + ". No transcript or recap was generated.";
}

}  // namespace

InterruptedCaptureFailure::InterruptedCaptureFailure(platform::TimePoint cutAt,
                                                     std::optional<double> audioSeconds,
                                                     double recordedSeconds, std::string_view timeZone,
                                                     bool folderUnavailable, bool folderNotWritable)
    : Error(errorDomain, 1,
            failureText(cutAt, audioSeconds, std::max(audioSeconds.value_or(0), recordedSeconds), timeZone,
                        folderUnavailable || folderNotWritable, folderNotWritable)),
      cutAt_(cutAt),
      audioSeconds_(audioSeconds),
      recordedSeconds_(std::max(audioSeconds.value_or(0), recordedSeconds)),
      folderUnavailable_(folderUnavailable || folderNotWritable),
      folderNotWritable_(folderNotWritable) {}

std::string InterruptedCaptureFailure::cutNotice(std::string_view timeZone) const {
  const std::string clock = platform::Dates::format(cutAt_, "HH:mm", timeZone);
  std::string text =
      folderUnavailable_
          ? "The recording stopped at " + clock + folderCause(folderNotWritable_) + "; "
          : "The recording was cut at " + clock + " when Murmelvane quit unexpectedly; ";
  text += audioSeconds_ ? CaptureIntegrity::formatDuration(*audioSeconds_) + " of audio was saved."
                        : std::string("how much audio was saved could not be measured.");
  return text + " The transcript and recap end there.";
}

}  // namespace murmelvane::app
