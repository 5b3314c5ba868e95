// Mixing system audio into microphone blocks: levels and clamping, the ring's order and overflow,
// the copy for the sidecar, preferences that set the levels, and the drain without a microphone.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "platform/audio/CaptureMixer.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::platform {
namespace {

const TimePoint origin{std::chrono::seconds(1'800'000'000)};
TimePoint at(double seconds) {
  return addingSeconds(origin, seconds);
}

TEST(CaptureMixerTest, SamplesMixWithLevelsAndClamp) {
  EXPECT_EQ(CaptureMixer::mixSample(30000, 1.0f, 10000, 0.7f), 32767);
  EXPECT_EQ(CaptureMixer::mixSample(-20000, 1.0f, -20000, 0.7f), -32768);
  EXPECT_EQ(CaptureMixer::mixSample(100, 1.0f, 100, 0.7f), 170);
  EXPECT_EQ(CaptureMixer::mixSample(-100, 1.0f, -3, 0.7f), -102);  // -102.1 truncated toward zero
  EXPECT_EQ(CaptureMixer::mixSample(1000, 2.0f, 0, 0.7f), 2000);
  EXPECT_EQ(CaptureMixer::scaleSample(20000, 2.0f), 32767);
}

TEST(CaptureMixerTest, PendingSystemFramesFillTheFrontOfTheBlock) {
  CaptureMixer mixer;
  const std::vector<std::int16_t> system(500, 1000);
  mixer.queueSystemAudio(system);
  std::vector<std::int16_t> block(1365, 100);
  std::vector<std::int16_t> copy(block.size(), 7);
  EXPECT_EQ(mixer.mixIntoMicrophoneBlock(block, MixLevels{}, at(0), copy), 500u);
  EXPECT_EQ(block[0], 800);  // 0.7 × 1000 + 100
  EXPECT_EQ(block[499], 800);
  EXPECT_EQ(block[500], 100);  // microphone alone, level 1.0 leaves it untouched
  EXPECT_EQ(copy[499], 1000);
  EXPECT_EQ(copy[500], 0);
  EXPECT_EQ(copy[1364], 0);
  EXPECT_EQ(mixer.pendingFrames(), 0u);
  EXPECT_EQ(mixer.counters().framesMixed, 500);

  // A microphone level other than 1 scales the unmixed rest too; a level of 0 is silence.
  mixer.queueSystemAudio(std::vector<std::int16_t>(10, 1000));
  std::vector<std::int16_t> second(20, 100);
  mixer.mixIntoMicrophoneBlock(second, MixLevels{0.5f, 0.0f}, at(0.1));
  EXPECT_EQ(second[0], 50);
  EXPECT_EQ(second[19], 50);
}

TEST(CaptureMixerTest, UnmixedSystemAudioWaitsInOrderAndOverflowIsCounted) {
  CaptureMixer mixer(1000);
  std::vector<std::int16_t> ramp(1500);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i);
  EXPECT_EQ(mixer.queueSystemAudio(ramp), 500u);
  EXPECT_EQ(mixer.counters().framesDropped, 500);
  std::vector<std::int16_t> block(300, 0);
  std::vector<std::int16_t> copy(300);
  mixer.mixIntoMicrophoneBlock(block, MixLevels{1.0f, 1.0f}, at(0), copy);
  EXPECT_EQ(copy.front(), 500);  // the oldest 500 were overwritten
  EXPECT_EQ(copy.back(), 799);
  mixer.mixIntoMicrophoneBlock(block, MixLevels{1.0f, 1.0f}, at(0.1), copy);
  EXPECT_EQ(copy.front(), 800);
}

TEST(CaptureMixerTest, DrainsWhenTheMicrophoneIsIdleOrTheBacklogIsLong) {
  CaptureMixer mixer;
  mixer.queueSystemAudio(std::vector<std::int16_t>(7999, 1000));  // just under 0.5 s
  EXPECT_FALSE(mixer.shouldDrain(at(10), at(0)));
  mixer.queueSystemAudio(std::vector<std::int16_t>(1, 1000));  // 0.5 s
  EXPECT_TRUE(mixer.shouldDrain(at(0.6), at(0)));              // microphone expected, silent 0.6 s
  EXPECT_FALSE(mixer.shouldDrain(at(0.59), at(0)));
  std::vector<std::int16_t> block(10, 0);
  mixer.mixIntoMicrophoneBlock(block, MixLevels{}, at(5));
  mixer.queueSystemAudio(std::vector<std::int16_t>(100, 1000));   // 8090 pending, over 0.5 s
  EXPECT_FALSE(mixer.shouldDrain(at(5.5), at(0)));                // the microphone mixed 0.5 s ago
  mixer.queueSystemAudio(std::vector<std::int16_t>(8010, 1000));  // 1.0 s pending
  EXPECT_TRUE(mixer.shouldDrain(at(5.5), at(0)));

  std::vector<std::int16_t> output;
  std::vector<std::int16_t> remote;
  EXPECT_EQ(mixer.drain(100000, MixLevels{}, output, &remote), 16100u);
  EXPECT_EQ(output[0], 700);
  EXPECT_EQ(remote[0], 1000);
  EXPECT_EQ(mixer.counters().framesWrittenWithoutMicrophone, 16100);
  EXPECT_FALSE(mixer.shouldDrain(at(20), std::nullopt));  // nothing pending

  mixer.queueSystemAudio(std::vector<std::int16_t>(4800, 5));  // 0.3 s at the stop
  EXPECT_EQ(mixer.drain(100000, MixLevels{}, output, nullptr), 4800u);
  mixer.reset();
  EXPECT_EQ(mixer.counters().framesMixed, 0);
  EXPECT_FALSE(mixer.lastMicrophoneMixAt());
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
