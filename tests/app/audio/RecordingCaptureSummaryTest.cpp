// Capture summaries: the verdict for recorded and captured seconds, the partial notice, the failure
// message, the health file's outcome fields and the duration wording.
// label: unit
#include <gtest/gtest.h>

#include <cmath>

#include "app/audio/RecordingCaptureSummary.h"

namespace murmelvane::app {
namespace {

RecordingCaptureSummary summary(double recorded, double audio, long long changes = 0) {
  RecordingCaptureSummary result;
  result.recordedSeconds = recorded;
  result.audioSeconds = audio;
  result.microphoneName = "USB Mic";
  result.microphoneConfigurationChanges = changes;
  return result;
}

TEST(RecordingCaptureSummaryTest, Verdicts) {
  struct Case {
    double recorded, audio;
    const char* result;
  };
  const Case cases[] = {
      {9, 0, "complete"},    {100, 9.9, "failed"}, {100, 10, "partial"},
      {100, 80, "complete"}, {3600, 29, "failed"}, {3600, 31, "partial"},
      {1000, 35, "partial"}, {100, 50, "partial"}, {std::nan(""), 0, "complete"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summary(c.recorded, c.audio).result(), c.result) << c.recorded << " " << c.audio;
  }
}

TEST(RecordingCaptureSummaryTest, NoticeAndFailureMessage) {
  EXPECT_EQ(
      summary(100, 10).partialCaptureNotice(),
      "Only 10.0 s of audio was captured in 1 min 40 s of recording (microphone: USB Mic). The transcript "
      "and recap cover only that part.");
  EXPECT_FALSE(summary(100, 80).partialCaptureNotice());
  EXPECT_FALSE(summary(9, 0).partialCaptureNotice());
  EXPECT_EQ(summary(120, 5, 2).failureMessage(),
            "Recording failed: only 5.0 s of audio reached the file in 2 min of recording. Microphone: USB "
            "Mic (its "
            "audio configuration changed 2 times). No transcript or recap was generated.");
  EXPECT_EQ(
      RecordingCaptureFailure(summary(120, 5)).description(),
      "Recording failed: only 5.0 s of audio reached the file in 2 min of recording. Microphone: USB Mic. No "
      "transcript or recap was generated.");
}

TEST(RecordingCaptureSummaryTest, OutcomeFieldsNameTheFallbackButNotTheMicrophone) {
  auto withFallback = summary(100, 90);
  withFallback.microphoneFallback = "Headset → Built-in Microphone";
  const auto fields = withFallback.logFields();
  EXPECT_EQ(fields["result"], "complete");
  EXPECT_EQ(fields["microphoneFallback"], "Headset → Built-in Microphone");
  EXPECT_FALSE(fields.contains("microphoneName"));
  EXPECT_FALSE(summary(100, 90).logFields().contains("microphoneFallback"));
}

TEST(RecordingCaptureSummaryTest, DurationWording) {
  EXPECT_EQ(formatCaptureDuration(5), "5.0 s");
  EXPECT_EQ(formatCaptureDuration(59.96), "60.0 s");
  EXPECT_EQ(formatCaptureDuration(60), "1 min");
  EXPECT_EQ(formatCaptureDuration(100.9), "1 min 40 s");
  EXPECT_EQ(formatCaptureDuration(3600), "60 min");
}

}  // namespace
}  // namespace murmelvane::app
