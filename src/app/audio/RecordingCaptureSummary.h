// What a closed capture holds: recorded time against audio that reached the file, the microphone
// and its changes, and the verdict (complete, partial, failed) with the notices users see.
#pragma once

#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane::app {

// "12.3 s" below a minute, else "2 min" or "1 min 40 s" (whole seconds, truncated).
std::string formatCaptureDuration(double seconds);

struct RecordingCaptureSummary {
  double recordedSeconds = 0;    // recorded time, pauses excluded
  double audioSeconds = 0;       // frames in recording.wav / 16000
  double notWrittenSeconds = 0;  // audio of the blocks the disk refused, or took and did not keep
  std::string microphoneName;
  long long microphoneBuffers = 0;
  double secondsWrittenWithoutMicrophone = 0;
  long long microphoneConfigurationChanges = 0;
  std::optional<std::string> microphoneFallback;  // "Headset → Built-in Microphone"

  // "complete", "partial" or "failed": under 10 s recorded is complete; audio below min(10 % of
  // the recorded time, 30 s) failed; below 80 % partial.
  std::string result() const;
  bool isFailed() const { return result() == "failed"; }
  // The health file's "captureOutcome": the numbers, the result and the fallback (no name).
  platform::Json logFields() const;
  // Only for a partial capture.
  std::optional<std::string> partialCaptureNotice() const;
  // The message of a failed capture.
  std::string failureMessage() const;
};

// The error the coordinator reports for a capture that holds too little audio.
class RecordingCaptureFailure : public Error {
 public:
  static constexpr const char* domainName = "RecordingCaptureFailure";
  explicit RecordingCaptureFailure(RecordingCaptureSummary summary);
  const RecordingCaptureSummary& summary() const { return summary_; }

 private:
  RecordingCaptureSummary summary_;
};

}  // namespace murmelvane::app
