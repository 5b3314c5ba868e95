// Capture summaries, their verdict and their texts.
#include "app/audio/RecordingCaptureSummary.h"

#include <cmath>
#include <cstdio>

namespace murmelvane::app {

std::string formatCaptureDuration(double seconds) {
  if (!(seconds >= 60)) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f s", std::isfinite(seconds) ? seconds : 0.0);
    return text;
  }
  const auto whole = static_cast<long long>(std::trunc(seconds));
  const long long minutes = whole / 60;
  const long long rest = whole % 60;
  return std::to_string(minutes) + " min" + (rest != 0 ? " " + std::to_string(rest) + " s" : "");
}

namespace {

double failureThreshold(double recorded) {
  const double tenth = 0.1 * recorded;
  return tenth < 30 ? tenth : 30;
}

}  // namespace

std::string RecordingCaptureSummary::result() const {
  const double r = recordedSeconds;
  const double a = audioSeconds;
  if (!(r >= 10)) return "complete";
  if (a < failureThreshold(r)) return "failed";
  if (a < 0.8 * r) return "partial";
  return "complete";
}

platform::Json RecordingCaptureSummary::logFields() const {
  platform::Json fields{{"recordedSeconds", recordedSeconds},
                        {"audioSeconds", audioSeconds},
                        {"microphoneBuffers", microphoneBuffers},
                        {"secondsWrittenWithoutMicrophone", secondsWrittenWithoutMicrophone},
                        {"microphoneConfigurationChanges", microphoneConfigurationChanges},
                        {"result", result()}};
  if (microphoneFallback) fields["microphoneFallback"] = *microphoneFallback;
  return fields;
}

std::optional<std::string> RecordingCaptureSummary::partialCaptureNotice() const {
  if (result() != "partial") return std::nullopt;
  return "Only " + formatCaptureDuration(audioSeconds) + " of audio was captured in " +
         formatCaptureDuration(recordedSeconds) + " of recording (microphone: " + microphoneName +
         "). The transcript and recap cover only that part.";
}

std::string RecordingCaptureSummary::failureMessage() const {
  std::string text = "Recording failed: only " + formatCaptureDuration(audioSeconds) +
                     " of audio reached the file in " + formatCaptureDuration(recordedSeconds) +
                     " of recording. Microphone: " + microphoneName;
  if (microphoneConfigurationChanges > 0) {
    text += " (its audio configuration changed " + std::to_string(microphoneConfigurationChanges) + " times)";
  }
  return text + ". No transcript or recap was generated.";
}

RecordingCaptureFailure::RecordingCaptureFailure(RecordingCaptureSummary summary)
    : Error(domainName, 1, summary.failureMessage()), summary_(std::move(summary)) {}

}  // namespace murmelvane::app
