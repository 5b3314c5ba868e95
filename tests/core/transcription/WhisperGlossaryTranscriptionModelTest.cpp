// The glossary-prompted chunk loop on the real whisper.cpp engine with the tiny fixture model:
// prompt and suppress list from its tokenizer, chunked decoding with token timestamps on the
// recording's timeline, and the first-token guard in a prompted decode.
// label: integration
#include <gtest/gtest.h>

#include <random>

#include "core/transcription/WhisperGlossaryTranscription.h"
#include "platform/speech/WhisperDecoder.h"
#include "support/TestAudio.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane {
namespace {

using platform::WhisperRecognizer;
using platform::WhisperRecognizerDecoder;

class WhisperGlossaryTranscriptionModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    decoder_ =
        std::make_unique<WhisperRecognizerDecoder>(WhisperRecognizer::load(testing::tinyWhisperModelPath()));
  }
  static void TearDownTestSuite() { decoder_.reset(); }

  // One thread, no fallback: the random model's text is arbitrary, and ggml's threads spin on a busy machine.
  static WhisperGlossaryDecodingOptions options() {
    WhisperGlossaryDecodingOptions o;
    o.decode.language = "en";
    o.decode.tokenTimestamps = true;
    o.decode.threadCount = 1;
    o.decode.maxInitialTimestamp = 0;
    o.fallback.temperatureFallbackCount = 0;
    o.maxParallelDecodes = 2;
    return o;
  }

  static std::vector<float> speechLike(double seconds, float amplitude, unsigned seed) {
    auto samples = testing::tone(seconds, amplitude, 220.0);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, amplitude / 4);
    for (auto& s : samples) s += noise(random);
    return samples;
  }

  static std::unique_ptr<WhisperRecognizerDecoder> decoder_;
};

std::unique_ptr<WhisperRecognizerDecoder> WhisperGlossaryTranscriptionModelTest::decoder_;

TEST_F(WhisperGlossaryTranscriptionModelTest, PromptAndSuppressListComeFromTheTokenizer) {
  const auto& tokenizer = *decoder_->tokenizer();
  const auto suppress = WhisperGlossaryTranscription::nonSpeechSuppressTokens(*decoder_);
  ASSERT_FALSE(suppress.empty());
  EXPECT_TRUE(std::is_sorted(suppress.begin(), suppress.end()));
  EXPECT_EQ(std::adjacent_find(suppress.begin(), suppress.end()), suppress.end());
  const auto& texts = WhisperGlossaryTranscription::nonSpeechStrings();
  for (int id : suppress) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), tokenizer.tokenText(id)), texts.end()) << id;
  }
  for (const char* bracket : {"[", "]", " [", " ]"}) {
    EXPECT_NE(std::find(suppress.begin(), suppress.end(), tokenizer.encode(bracket).front()), suppress.end())
        << bracket;
  }

  const auto prompt = WhisperGlossaryTranscription::prompt(*decoder_, {"Acme", "Kubernetes", "Ana Lopez"});
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->text, "Acme, Kubernetes, Ana Lopez");
  std::string spelled;
  for (int id : prompt->tokens) spelled += tokenizer.tokenText(id);
  EXPECT_EQ(spelled, " Acme, Kubernetes, Ana Lopez");
}

TEST_F(WhisperGlossaryTranscriptionModelTest, ChunkedDecodingPutsSegmentsAndWordsOnTheRecordingsTimeline) {
  // Speech 0–12 s, a pause to 40 s, speech 40–52 s, a pause to 60 s: longer than one window.
  std::vector<float> samples = speechLike(12, 0.3f, 1);
  testing::append(samples, testing::silence(28));
  testing::append(samples, speechLike(12, 0.3f, 2));
  testing::append(samples, testing::silence(8));

  const auto outcome =
      WhisperGlossaryTranscription::transcribe(*decoder_, samples, options(), std::nullopt, true);
  // The two stretches, with half a second on either side, are heard as one piece; the pauses are
  // left out.
  EXPECT_EQ(outcome.totalChunks, 3);
  EXPECT_EQ(outcome.skippedSilentChunks, 2);
  EXPECT_EQ(outcome.failedChunks, 0);
  ASSERT_EQ(outcome.results.size(), 1u);
  const auto& result = outcome.results[0];
  EXPECT_DOUBLE_EQ(result.seekTime, 0.0);
  EXPECT_EQ(result.language, "en");
  // Every time lies in the stretch it was heard in, on the recording's timeline.
  const auto inAStretch = [](double t) { return (t >= 0 && t <= 12.5) || (t >= 39.5 && t <= 52.5); };
  for (const auto& segment : result.segments) {
    EXPECT_TRUE(inAStretch(segment.start)) << segment.start;
    EXPECT_TRUE(inAStretch(segment.end)) << segment.end;
    EXPECT_LE(segment.start, segment.end);
    EXPECT_FLOAT_EQ(segment.temperature, 0.0f);
    EXPECT_FLOAT_EQ(segment.compressionRatio, segment.compressionRatio);  // computed, not NaN
    for (const auto& token : segment.tokens) {
      ASSERT_TRUE(token.t0.has_value());
      EXPECT_TRUE(inAStretch(*token.t0)) << *token.t0;
      EXPECT_TRUE(inAStretch(*token.t1)) << *token.t1;
    }
  }
}

TEST_F(WhisperGlossaryTranscriptionModelTest, APromptedDecodeWithTheGuardYieldsText) {
  const auto prompt = WhisperGlossaryTranscription::prompt(*decoder_, {"Acme", "Zed"});
  ASSERT_TRUE(prompt.has_value());
  const auto samples = speechLike(4, 0.3f, 3);
  // The opening timestamp within the first second, so the window cannot end on it.
  auto o = options();
  o.decode.maxInitialTimestamp = 1.0f;
  const auto outcome = WhisperGlossaryTranscription::transcribe(*decoder_, samples, o, prompt, true);
  EXPECT_EQ(outcome.promptedChunks, 1);
  ASSERT_FALSE(outcome.results.empty());
  ASSERT_FALSE(outcome.results[0].segments.empty());
  // Text follows the prompt: the guard keeps the first choice after the header from ending the window.
  const int specialBegin = decoder_->tokenizer()->specialTokens().specialTokenBegin;
  const auto& tokens = outcome.results[0].segments[0].tokens;
  const bool hasText =
      std::any_of(tokens.begin(), tokens.end(), [&](const auto& t) { return t.id < specialBegin; });
  EXPECT_TRUE(hasText);
}

}  // namespace
}  // namespace murmelvane
