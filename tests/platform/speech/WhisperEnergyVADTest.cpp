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


// The decoding plan leaves out every pause long enough to save more than it costs, and joins what is
// left into as few window-long pieces as hold it.
TEST(WhisperEnergyVADTest, PlansJoinSpeechIntoPiecesAndLeaveLongPausesOut) {
  const WhisperAudioChunker chunker;  // 1 s padding, 0.5 s speech margin: pauses of 2 s are left out
  const std::size_t window = 30 * 16000;
  const auto at = [](double seconds) { return static_cast<std::size_t>(std::llround(seconds * 16000)); };
  using Spans = std::vector<std::pair<double, double>>;
  struct Case {
    const char* name;
    std::vector<float> samples;
    std::vector<Spans> pieces;
    int silentChunks;
  };
  // One side of a call: 4 s of its speech, then the other side's 6 s.
  std::vector<float> oneSide;
  for (int i = 0; i < 6; ++i) {
    append(oneSide, tone(4, 0.3f));
    append(oneSide, silence(6));
  }
  std::vector<float> longStretch = tone(30.5, 0.3f);
  append(longStretch, silence(10));
  append(longStretch, tone(5, 0.3f));
  std::vector<float> threshold = tone(10, 0.3f);
  append(threshold, silence(1.9));
  append(threshold, tone(10, 0.3f));
  append(threshold, silence(2.0));
  append(threshold, tone(10, 0.3f));
  std::vector<float> dense;
  for (int i = 0; i < 9; ++i) {
    append(dense, tone(6.6, 0.3f));
    append(dense, silence(0.4));
  }
  // A turn of 20 s, a pause of 5 s, then four sentences of 3 s with 0.4 s between them.
  std::vector<float> fill = tone(20, 0.3f);
  append(fill, silence(5));
  for (int i = 0; i < 4; ++i) {
    append(fill, tone(3, 0.3f));
    append(fill, silence(0.4));
  }
  const std::vector<Case> cases = {
      {"short audio is one piece", tone(12, 0.3f), {{{0, 12}}}, 0},
      // The second turn does not fit the 9.5 s the first leaves: it is cut in its latest pause that
      // does, keeping 0.2 s of the pause before the speech that follows.
      {"a stretch cut to fill a piece", fill, {{{0, 20.5}, {24.5, 31.6}}, {{31.6, 38.6}}}, 1},
      // Six turns with half a second of quiet on both sides fit one window; the other side's turns
      // are never decoded.
      {"one side of a call",
       oneSide,
       {{{0, 4.5}, {9.5, 14.5}, {19.5, 24.5}, {29.5, 34.5}, {39.5, 44.5}, {49.5, 54.5}}},
       6},
      // Speech without a long pause is cut as chunkAll() cuts it.
      {"dense speech", dense, {{{0, 27.8}}, {{27.8, 55.8}}, {{55.8, 63}}}, 0},
      // A pause of 1.9 s stays; one of 2 s is left out (the 1 s between the margins counts as nothing).
      {"the shortest pause left out", threshold, {{{0, 22.4}}, {{23.4, 33.9}}}, 0},
      // A stretch a little longer than the window: its end is not dropped but takes 1.1 s from the
      // chunk before it, and joins the next stretch.
      {"a stretch just over the window", longStretch, {{{0, 29.9}}, {{29.9, 31}, {40, 45.5}}}, 1},
      {"silence only", silence(40), {}, 2},
  };
  for (const auto& c : cases) {
    const auto plan = chunker.plan(c.samples, window);
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> got, expected;
    for (const auto& piece : plan.pieces) {
      got.emplace_back();
      for (const auto& span : piece.spans)
        got.back().emplace_back(span.seekOffsetIndex, span.seekOffsetIndex + span.sampleCount);
      EXPECT_LE(piece.sampleCount(), window) << c.name;
    }
    for (const auto& piece : c.pieces) {
      expected.emplace_back();
      for (const auto& [from, to] : piece) expected.back().emplace_back(at(from), at(to));
    }
    EXPECT_EQ(got, expected) << c.name;
    EXPECT_EQ(plan.silentChunks, c.silentChunks) << c.name;
  }
  EXPECT_TRUE(chunker.plan({}, window).pieces.empty());
}

// Times of a joined piece go back to the stretch they belong to.
TEST(WhisperEnergyVADTest, AJoinedPieceMapsItsTimesBackOntoTheAudio) {
  const WhisperAudioPiece piece{{{160000, 64000}, {320000, 80000}}};  // 10–14 s and 20–25 s
  EXPECT_EQ(piece.sampleCount(), 144000u);
  EXPECT_EQ(piece.seekOffsetIndex(), 160000u);
  EXPECT_EQ(piece.spanAt(3.9, false, 16000), 0u);
  EXPECT_EQ(piece.spanAt(4.0, false, 16000), 1u);  // where the two meet: the second starts there...
  EXPECT_EQ(piece.spanAt(4.0, true, 16000), 0u);   // ...and the first ends there
  EXPECT_EQ(piece.spanAt(99, false, 16000), 1u);
  EXPECT_DOUBLE_EQ(piece.audioSeconds(0, 1.5, 16000), 11.5);
  EXPECT_DOUBLE_EQ(piece.audioSeconds(1, 4.5, 16000), 20.5);
  EXPECT_DOUBLE_EQ(piece.audioSeconds(0, 4.5, 16000), 14.0);  // held inside its stretch
  EXPECT_DOUBLE_EQ(piece.audioSeconds(1, 3.0, 16000), 20.0);

  std::vector<float> audio(400000, 0.0f);
  audio[160000] = 1.0f;
  audio[320000] = 2.0f;
  std::vector<float> storage;
  const auto joined = piece.samples(audio, storage);
  ASSERT_EQ(joined.size(), 144000u);
  EXPECT_EQ(joined[0], 1.0f);
  EXPECT_EQ(joined[64000], 2.0f);
  const WhisperAudioPiece single{{{320000, 80000}}};
  EXPECT_EQ(single.samples(audio, storage).data(), audio.data() + 320000);  // no copy
}

}  // namespace
}  // namespace murmelvane::platform
