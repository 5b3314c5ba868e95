// Energy voice activity and the pause-aligned chunker.
#include "platform/speech/WhisperEnergyVAD.h"

#include <gtest/gtest.h>

#include "support/TestAudio.h"

namespace murmelvane::platform {
namespace {

using testing::append;
using testing::silence;
using testing::tone;

TEST(WhisperEnergyVADTest, FramesAboveTheThresholdAreVoiced) {
  const WhisperEnergyVAD vad;                    // 0.1 s frames, threshold 0.02
  std::vector<float> samples = tone(0.3, 0.1f);  // RMS 0.07
  append(samples, tone(0.2, 0.02f));             // RMS 0.014: below
  append(samples, tone(0.05, 0.1f));             // a short last frame still counts
  EXPECT_EQ(vad.voiceActivity(samples), (std::vector<bool>{true, true, true, false, false, true}));
  EXPECT_TRUE(vad.voiceActivity({}).empty());
}

TEST(WhisperEnergyVADTest, TheLongestSilenceIsTheFirstOfEqualRuns) {
  using Run = WhisperEnergyVAD::Run;
  const auto run = [](std::vector<bool> activity) { return WhisperEnergyVAD::findLongestSilence(activity); };
  EXPECT_FALSE(run({true, true}).has_value());
  EXPECT_FALSE(run({}).has_value());
  const auto found = run({true, false, false, true, false, false, true, false, false, false});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->startIndex, 7u);
  EXPECT_EQ(found->endIndex, 10u);
  const auto first = run({false, false, true, false, false});
  EXPECT_EQ(first->startIndex, 0u);
  EXPECT_EQ(first->endIndex, 2u);
  (void)Run{};
}

TEST(WhisperEnergyVADTest, ChunksEndInTheMiddleOfTheLongestPauseOfTheirSecondHalf) {
  const WhisperAudioChunker chunker;
  const std::size_t window = 30 * 16000;

  // Short audio is one chunk.
  auto chunks = chunker.chunkAll(tone(12, 0.3f), window);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].sampleCount, 12u * 16000u);

  // Speech 0–20 s, pause 20–30 s, speech 30–50 s: the first chunk ends at 25 s.
  std::vector<float> samples = tone(20, 0.3f);
  append(samples, silence(10));
  append(samples, tone(20, 0.3f));
  chunks = chunker.chunkAll(samples, window);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].seekOffsetIndex, 0u);
  EXPECT_EQ(chunks[0].sampleCount, 25u * 16000u);
  EXPECT_EQ(chunks[1].seekOffsetIndex, 25u * 16000u);
  EXPECT_EQ(chunks[1].seekOffsetIndex + chunks[1].sampleCount, samples.size());

  // Without a pause, chunks are as long as allowed.
  chunks = chunker.chunkAll(tone(70, 0.3f), window);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].sampleCount, window);
  EXPECT_EQ(chunks[1].sampleCount, window);
  EXPECT_EQ(chunks[2].sampleCount, 10u * 16000u);

  // A remainder no longer than the padding (1 s) is left out.
  chunks = chunker.chunkAll(tone(60.5, 0.3f), window);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[1].seekOffsetIndex + chunks[1].sampleCount, 60u * 16000u);
}

}  // namespace
}  // namespace murmelvane::platform
