// The source indicators on dated freshness reports: waiting, live, late and lost, recovery only by
// a newer buffer, pause and resume, system audio switched off, and readings that cannot be trusted.
// label: unit
#include <gtest/gtest.h>

#include <limits>

#include "app/alarms/RecordingSourceIndicators.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::app {
namespace {

using Status = RecordingSourceStatus;
const platform::TimePoint origin{std::chrono::seconds(1'800'000'000)};

platform::TimePoint at(double seconds) {
  return platform::addingSeconds(origin, seconds);
}

// Freshness as the recorder reports it at `now`, given when each source last delivered.
RecordingSourceFreshness fresh(double now, std::optional<double> microphoneAt, std::optional<double> systemAt,
                               bool systemEnabled = true) {
  RecordingSourceFreshness freshness;
  if (microphoneAt) freshness.microphoneBufferAge = now - *microphoneAt;
  if (systemAt) freshness.systemAudioBufferAge = now - *systemAt;
  freshness.systemAudioEnabled = systemEnabled;
  return freshness;
}

TEST(RecordingSourceIndicatorsTest, IdleIndicatorsIgnoreUpdates) {
  RecordingSourceIndicators indicators;
  EXPECT_FALSE(indicators.update(fresh(1, 0.5, 0.5), at(1)));
  EXPECT_EQ(indicators.microphone.status, Status::off);
  EXPECT_EQ(indicators.system.status, Status::off);
  EXPECT_EQ(indicators, RecordingSourceIndicators{});
}

TEST(RecordingSourceIndicatorsTest, WaitingLiveLateLost) {
  RecordingSourceIndicators indicators;
  indicators.start(at(0));
  EXPECT_EQ(indicators.microphone.status, Status::waiting);
  EXPECT_TRUE(indicators.update(fresh(0.5, 0.4, std::nullopt), at(0.5)));
  EXPECT_EQ(indicators.microphone.status, Status::live);
  EXPECT_EQ(indicators.system.status, Status::waiting);
  // No system audio for 2.5 s: late, the problem dated now and without an earlier buffer.
  EXPECT_TRUE(indicators.update(fresh(2.5, 2.4, std::nullopt), at(2.5)));
  EXPECT_EQ(indicators.system.status, Status::late);
  EXPECT_EQ(indicators.system.problemSince, at(2.5));
  EXPECT_FALSE(indicators.system.lastBufferWhenProblemStarted);
  EXPECT_TRUE(indicators.update(fresh(5.5, 5.4, std::nullopt), at(5.5)));
  EXPECT_EQ(indicators.system.status, Status::lost);
  EXPECT_EQ(indicators.system.problemSince, at(2.5));  // kept from the start of the problem
  // It delivers again: live at once.
  EXPECT_TRUE(indicators.update(fresh(6, 5.9, 5.9), at(6)));
  EXPECT_EQ(indicators.system.status, Status::live);
  EXPECT_FALSE(indicators.system.problemSince);
  EXPECT_FALSE(indicators.update(fresh(6.5, 6.4, 6.4), at(6.5)));  // dates alone changed
  EXPECT_TRUE(isProblem(Status::late));
  EXPECT_FALSE(isProblem(Status::paused));
}

TEST(RecordingSourceIndicatorsTest, ALateSourceRecoversOnlyThroughANewerBuffer) {
  RecordingSourceIndicators indicators;
  indicators.start(at(0));
  indicators.update(fresh(1, 1, 1), at(1));
  indicators.update(fresh(3.5, 1, 3.5), at(3.5));
  ASSERT_EQ(indicators.microphone.status, Status::late);
  // Jitter: the same old buffer reported 0.1 s later is no new buffer.
  indicators.update(fresh(4, 1.1, 4), at(4));
  EXPECT_EQ(indicators.microphone.status, Status::late);
  indicators.update(fresh(6.5, 1.15, 6.5), at(6.5));
  EXPECT_EQ(indicators.microphone.status, Status::lost);
  indicators.update(fresh(7, 6.9, 7), at(7));
  EXPECT_EQ(indicators.microphone.status, Status::live);
}

TEST(RecordingSourceIndicatorsTest, PauseAndResume) {
  RecordingSourceIndicators indicators;
  indicators.start(at(0));
  indicators.update(fresh(1, 1, std::nullopt, false), at(1));
  EXPECT_EQ(indicators.system.status, Status::off);
  indicators.pause();
  EXPECT_EQ(indicators.microphone.status, Status::paused);
  EXPECT_EQ(indicators.system.status, Status::off);
  EXPECT_FALSE(indicators.update(fresh(20, 1, std::nullopt, false), at(20)));
  EXPECT_EQ(indicators.microphone.status, Status::paused);
  indicators.resume(at(31));
  EXPECT_EQ(indicators.microphone.status, Status::waiting);
  // The last buffer is from before the pause: waiting until a new one, late 2 s after the resume.
  indicators.update(fresh(32, 1, std::nullopt, false), at(32));
  EXPECT_EQ(indicators.microphone.status, Status::waiting);
  indicators.update(fresh(33.5, 1, std::nullopt, false), at(33.5));
  EXPECT_EQ(indicators.microphone.status, Status::late);
  indicators.update(fresh(34, 33.9, std::nullopt, false), at(34));
  EXPECT_EQ(indicators.microphone.status, Status::live);
}

TEST(RecordingSourceIndicatorsTest, UntrustworthyAgesKeepTheStoredBufferTime) {
  RecordingSourceIndicators indicators;
  indicators.start(at(0));
  indicators.update(fresh(1, 1, 1), at(1));
  RecordingSourceFreshness odd;
  odd.microphoneBufferAge = -3;
  odd.systemAudioBufferAge = std::numeric_limits<double>::infinity();
  odd.systemAudioEnabled = true;
  indicators.update(odd, at(1.5));
  EXPECT_EQ(indicators.microphone.lastBufferAt, at(1));
  EXPECT_EQ(indicators.system.lastBufferAt, at(1));
  EXPECT_EQ(indicators.microphone.status, Status::live);
  EXPECT_EQ(recordingSourceStatusFromName("lost"), Status::lost);
  EXPECT_FALSE(recordingSourceStatusFromName("gone"));
  EXPECT_EQ(recordingSourceStatusName(Status::waiting), "waiting");
}

}  // namespace
}  // namespace murmelvane::app
