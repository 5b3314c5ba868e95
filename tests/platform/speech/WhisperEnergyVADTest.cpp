// Energy voice activity and the chunk plan of long audio.
#include "platform/speech/WhisperEnergyVAD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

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

// Each decoded chunk costs one encoder pass over a whole window: the plan packs speech into as few
// chunks as fit, cuts late, and leaves long silence to chunks of its own, which are never decoded.
TEST(WhisperEnergyVADTest, ChunksHoldAsMuchSpeechAsFitsAndLeaveSilenceToChunksOfTheirOwn) {
  const WhisperAudioChunker chunker;  // 1 s padding, 0.5 s speech margin, pauses of 0.3 s to cut in
  const std::size_t window = 30 * 16000;
  const auto at = [](double seconds) { return static_cast<std::size_t>(std::llround(seconds * 16000)); };
  // Speech of `speech` seconds, then `pause` seconds of silence, `times` times over.
  const auto pattern = [](double speech, double pause, int times) {
    std::vector<float> samples;
    for (int i = 0; i < times; ++i) {
      append(samples, tone(speech, 0.3f));
      append(samples, silence(pause));
    }
    return samples;
  };
  std::vector<float> twoStretches = tone(20, 0.3f);
  append(twoStretches, silence(10));
  append(twoStretches, tone(20, 0.3f));

  struct Case {
    const char* name;
    std::vector<float> samples;
    std::vector<std::pair<double, double>> chunks;  // start, end in seconds
  };
  const std::vector<Case> cases = {
      {"short audio is one chunk", tone(12, 0.3f), {{0, 12}}},
      // The first stretch ends half a second into the pause; the pause is a chunk of its own; the
      // second stretch starts half a second before its speech.
      {"two stretches apart", twoStretches, {{0, 20.5}, {20.5, 29.5}, {29.5, 50}}},
      {"no pause: full windows", tone(70, 0.3f), {{0, 30}, {30, 60}, {60, 70}}},
      {"a remainder within the padding is left out", tone(60.5, 0.3f), {{0, 30}, {30, 60}}},
      // Sentences of 6.6 s with pauses of 0.4 s: each chunk ends in the latest pause before its
      // window is full, not in the first of equal pauses of its second half.
      {"dense speech", pattern(6.6, 0.4, 9), {{0, 27.8}, {27.8, 55.8}, {55.8, 63}}},
      // Pauses of 0.8 s: the next chunk keeps only 0.2 s of the pause before its speech.
      {"longer pauses", pattern(6.2, 0.8, 5), {{0, 27.8}, {27.8, 34.7}}},
      // The window ends in a pause of 1.9 s: the chunk ends half a second into it, and the next starts
      // half a second before its speech; the 0.9 s between is too short to be a chunk and left out.
      {"a short gap left out",
       [] {
         std::vector<float> samples = tone(29, 0.3f);
         append(samples, silence(1.9));
         append(samples, tone(19.1, 0.3f));
         return samples;
       }(),
       {{0, 29.5}, {30.4, 50}}},
      // 8 s of speech in every 20 s: two bursts share a window, and the silence after them is skipped.
      {"half silent", pattern(8, 12, 4), {{0, 28.5}, {28.5, 39.5}, {39.5, 68.5}, {68.5, 80}}},
      // Speech only at the start and the end: the long silence between is cut into window-long pieces.
      {"long silence",
       [] {
         std::vector<float> samples = tone(5, 0.3f);
         append(samples, silence(70));
         append(samples, tone(5, 0.3f));
         return samples;
       }(),
       {{0, 5.5}, {5.5, 35.5}, {35.5, 65.5}, {65.5, 74.5}, {74.5, 80}}},
  };
  for (const auto& c : cases) {
    const auto chunks = chunker.chunkAll(c.samples, window);
    std::vector<std::pair<std::size_t, std::size_t>> got, expected;
    for (const auto& chunk : chunks)
      got.emplace_back(chunk.seekOffsetIndex, chunk.seekOffsetIndex + chunk.sampleCount);
    for (const auto& [from, to] : c.chunks) expected.emplace_back(at(from), at(to));
    EXPECT_EQ(got, expected) << c.name;
    for (const auto& chunk : chunks) EXPECT_LE(chunk.sampleCount, window) << c.name;
  }
  EXPECT_TRUE(chunker.chunkAll({}, window).empty());
}

}  // namespace
}  // namespace murmelvane::platform
