// Mixing the two sources on one timeline: levels and clamping, lockstep while both deliver, one
// source alone once the other stalls, devices that deliver in bursts, overflow, the end of a
// recording, and the levels read from the preferences.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "platform/audio/CaptureMixer.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::platform {
namespace {

using Source = CaptureMixer::Source;

const TimePoint mixerOrigin{std::chrono::seconds(1'800'000'000)};
TimePoint mixerAt(double seconds) {
  return addingSeconds(mixerOrigin, seconds);
}

std::vector<std::int16_t> constant(std::size_t count, std::int16_t value) {
  return std::vector<std::int16_t>(count, value);
}

// Everything the mixer lets through at `now`.
std::vector<CaptureMixer::Block> takeAll(CaptureMixer& mixer, TimePoint now, bool final = false,
                                         MixLevels levels = {}) {
  std::vector<CaptureMixer::Block> blocks;
  CaptureMixer::Block block;
  while (mixer.take(now, levels, block, final)) blocks.push_back(block);
  return blocks;
}

std::size_t framesOf(const std::vector<CaptureMixer::Block>& blocks) {
  std::size_t total = 0;
  for (const auto& block : blocks) total += block.size();
  return total;
}

TEST(CaptureMixerTest, SamplesMixWithLevelsAndClamp) {
  EXPECT_EQ(CaptureMixer::mixSample(30000, 1.0f, 10000, 0.7f), 32767);
  EXPECT_EQ(CaptureMixer::mixSample(-20000, 1.0f, -20000, 0.7f), -32768);
  EXPECT_EQ(CaptureMixer::mixSample(100, 1.0f, 100, 0.7f), 170);
  EXPECT_EQ(CaptureMixer::mixSample(-100, 1.0f, -3, 0.7f), -102);  // -102.1 truncated toward zero
  EXPECT_EQ(CaptureMixer::mixSample(1000, 2.0f, 0, 0.7f), 2000);
  EXPECT_EQ(CaptureMixer::scaleSample(20000, 2.0f), 32767);
}

TEST(CaptureMixerTest, BothSourcesAreWrittenInLockstep) {
  CaptureMixer mixer;
  mixer.setExpected(Source::microphone, true, mixerAt(0));
  mixer.setExpected(Source::system, true, mixerAt(0));
  mixer.queue(Source::system, constant(500, 1000), mixerAt(0.05));
  mixer.queue(Source::microphone, constant(1365, 100), mixerAt(0.085));
  auto blocks = takeAll(mixer, mixerAt(0.09));
  ASSERT_EQ(framesOf(blocks), 500u);   // the microphone's other samples wait for their partners
  EXPECT_EQ(blocks[0].mixed[0], 800);  // 0.7 × 1000 + 100
  EXPECT_EQ(blocks[0].local[0], 100);
  EXPECT_EQ(blocks[0].remote[0], 1000);
  EXPECT_EQ(blocks[0].microphoneFrames, 500u);
  EXPECT_EQ(blocks[0].systemFrames, 500u);
  mixer.queue(Source::system, constant(865, 1000), mixerAt(0.1));
  blocks = takeAll(mixer, mixerAt(0.1));
  EXPECT_EQ(framesOf(blocks), 865u);
  EXPECT_EQ(mixer.pending(Source::microphone), 0u);
  EXPECT_EQ(mixer.counters().framesMixed, 1365);
  EXPECT_EQ(mixer.counters().framesWrittenWithoutMicrophone, 0);
}

TEST(CaptureMixerTest, ASourceThatStallsStopsHoldingTheOtherBack) {
  CaptureMixer mixer;
  mixer.setExpected(Source::microphone, true, mixerAt(0));
  mixer.setExpected(Source::system, true, mixerAt(0));
  // The microphone delivers twice, then nothing; system audio goes on.
  mixer.queue(Source::microphone, constant(1600, 100), mixerAt(0.1));
  mixer.queue(Source::microphone, constant(1600, 100), mixerAt(0.2));
  for (int i = 1; i <= 10; ++i) mixer.queue(Source::system, constant(1600, 1000), mixerAt(0.1 * i));
  EXPECT_EQ(framesOf(takeAll(mixer, mixerAt(0.3))), 3200u);          // in lockstep while the microphone delivers
  EXPECT_FALSE(mixer.isStalled(Source::microphone, mixerAt(0.35)));  // 1.5 × its 0.1 s rhythm, at least 0.6 s
  EXPECT_TRUE(mixer.isStalled(Source::microphone, mixerAt(0.81)));
  const auto alone = takeAll(mixer, mixerAt(1.0));
  EXPECT_EQ(framesOf(alone), 8u * 1600);
  EXPECT_EQ(alone[0].mixed[0], 700);  // system audio alone, at its level
  EXPECT_EQ(alone[0].microphoneFrames, 0u);
  EXPECT_EQ(mixer.counters().framesWrittenWithoutMicrophone, 8 * 1600);
  // Without system audio in the capture the microphone is written as it comes.
  mixer.setExpected(Source::system, false, mixerAt(1.0));
  mixer.queue(Source::microphone, constant(1600, 100), mixerAt(1.1));
  EXPECT_EQ(framesOf(takeAll(mixer, mixerAt(1.1))), 1600u);
}

TEST(CaptureMixerTest, ADeviceThatDeliversInBurstsDoesNotStretchTheTimeline) {
  // A microphone that delivers two seconds at once every two seconds, system audio every 0.1 s:
  // ten seconds of both give ten seconds of recording, not more.
  CaptureMixer mixer;
  mixer.setExpected(Source::microphone, true, mixerAt(0));
  mixer.setExpected(Source::system, true, mixerAt(0));
  std::size_t written = 0;
  std::size_t alone = 0;
  for (int tick = 1; tick <= 100; ++tick) {
    const double now = 0.1 * tick;
    mixer.queue(Source::system, constant(1600, 1000), mixerAt(now));
    if (tick % 20 == 1) mixer.queue(Source::microphone, constant(32000, 100), mixerAt(now));
    for (const auto& block : takeAll(mixer, mixerAt(now))) {
      written += block.size();
      alone += block.size() - block.microphoneFrames;
    }
  }
  written += framesOf(takeAll(mixer, mixerAt(10.0), true));
  EXPECT_EQ(written, 160'000u);
  EXPECT_EQ(alone, 0u);
  EXPECT_GE(mixer.stallThreshold(Source::microphone), 2.9);
}

TEST(CaptureMixerTest, TheEndWritesEverythingPendingAndFullQueuesDropTheOldest) {
  CaptureMixer mixer(CaptureMixer::Options{1000, 0.6, 5, 16000});
  mixer.setExpected(Source::microphone, true, mixerAt(0));
  mixer.setExpected(Source::system, true, mixerAt(0));
  std::vector<std::int16_t> ramp(1500);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i);
  EXPECT_EQ(mixer.queue(Source::system, ramp, mixerAt(0.1)), 500u);
  EXPECT_EQ(mixer.counters().framesDropped, 500);
  mixer.queue(Source::microphone, constant(300, 7), mixerAt(0.1));
  const auto blocks = takeAll(mixer, mixerAt(0.1), true);
  ASSERT_EQ(framesOf(blocks), 1000u);   // the longer source, the other padded with silence
  EXPECT_EQ(blocks[0].remote[0], 500);  // the oldest 500 were overwritten
  EXPECT_EQ(blocks[0].local[299], 7);
  EXPECT_EQ(blocks[0].local[300], 0);
  EXPECT_EQ(mixer.counters().framesWrittenWithoutMicrophone, 700);

  mixer.queue(Source::system, constant(10, 1), mixerAt(0.2));
  mixer.discardPending();
  EXPECT_EQ(mixer.pending(Source::system), 0u);
  mixer.reset();
  EXPECT_EQ(mixer.counters().framesMixed, 0);
  EXPECT_FALSE(mixer.isExpected(Source::microphone));
  EXPECT_FALSE(mixer.lastArrival(Source::system));
}

// A recorder holds the mixer from launch: its queues take their storage with the first samples and
// give it back when a recording ends, and the next recording's samples come through whole, the
// ring's wrap included.
TEST(CaptureMixerTest, QueuesHoldStorageOnlyBetweenTheFirstSamplesAndTheEnd) {
  SystemAudioMixBuffer ring(1000);
  EXPECT_EQ(ring.storage.capacity(), 0u);
  CaptureMixer mixer(CaptureMixer::Options{1000, 0.6, 5, 16000});
  std::vector<std::int16_t> ramp(700);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i + 1);
  for (int recording = 0; recording < 2; ++recording) {
    SCOPED_TRACE(recording);
    EXPECT_EQ(ring.write(ramp), 0u);
    EXPECT_EQ(ring.storage.size(), 1000u);
    ring.read(500);
    EXPECT_EQ(ring.write(ramp), 0u);  // wraps past the end of the storage
    const auto rest = ring.read(2000);
    ASSERT_EQ(rest.size(), 900u);
    EXPECT_EQ(rest[199], 700);
    EXPECT_EQ(rest[200], 1);
    EXPECT_EQ(rest[899], 700);
    ring.release();
    EXPECT_EQ(ring.pendingCount(), 0u);
    EXPECT_EQ(ring.storage.capacity(), 0u);

    mixer.reset();
    mixer.setExpected(Source::microphone, true, mixerAt(0));
    mixer.setExpected(Source::system, true, mixerAt(0));
    mixer.queue(Source::system, ramp, mixerAt(0.1));
    mixer.queue(Source::microphone, constant(700, 3), mixerAt(0.1));
    const auto blocks = takeAll(mixer, mixerAt(0.1), true);
    ASSERT_EQ(framesOf(blocks), 700u);
    EXPECT_EQ(blocks[0].remote[0], 1);
    EXPECT_EQ(blocks[0].remote[699], 700);
    EXPECT_EQ(blocks[0].local[699], 3);
    mixer.queue(Source::system, constant(10, 1), mixerAt(0.2));
    mixer.releasePending();
    EXPECT_EQ(mixer.pending(Source::system), 0u);
    EXPECT_EQ(mixer.counters().framesMixed, 700);  // the counters outlive the storage
  }
}

TEST(CaptureMixerTest, LevelsScaleEachSourceAndZeroLeavesItOut) {
  CaptureMixer mixer;
  mixer.setExpected(Source::microphone, true, mixerAt(0));
  mixer.setExpected(Source::system, true, mixerAt(0));
  mixer.queue(Source::microphone, constant(10, 100), mixerAt(0.1));
  mixer.queue(Source::system, constant(10, 1000), mixerAt(0.1));
  CaptureMixer::Block block;
  ASSERT_TRUE(mixer.take(mixerAt(0.1), MixLevels{0.5f, 0.0f}, block));
  EXPECT_EQ(block.mixed[0], 50);
  EXPECT_EQ(block.remote[0], 1000);  // the sidecar side stays unscaled
}

TEST(MixLevelsTest, AbsentIsTheDefaultAndZeroIsZero) {
  TempDir folder;
  Preferences preferences(Preferences::appDomain, folder.path());
  EXPECT_EQ(MixLevels::fromPreferences(preferences).microphone, 1.0f);
  EXPECT_EQ(MixLevels::fromPreferences(preferences).system, 0.7f);
  preferences.set(MixLevels::systemKey, 0.0);
  preferences.set(MixLevels::microphoneKey, 2.0);
  EXPECT_EQ(MixLevels::fromPreferences(preferences).system, 0.0f);
  EXPECT_EQ(MixLevels::fromPreferences(preferences).microphone, 2.0f);
  preferences.set(MixLevels::systemKey, -1.0);
  preferences.set(MixLevels::microphoneKey, "loud");
  EXPECT_EQ(MixLevels::fromPreferences(preferences).system, 0.7f);
  EXPECT_EQ(MixLevels::fromPreferences(preferences).microphone, 1.0f);
}

}  // namespace
}  // namespace murmelvane::platform
