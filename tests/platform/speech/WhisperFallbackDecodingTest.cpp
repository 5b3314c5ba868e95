// Temperature fallback: Whisper's compression ratio, the judgement of a decode, and the decodes a
// scripted decoder sees.
#include "platform/speech/WhisperFallbackDecoding.h"

#include <gtest/gtest.h>

#include "support/ScriptedWhisperDecoder.h"

namespace murmelvane::platform {
namespace {

using testing::ScriptedDecodeCall;
using testing::ScriptedWhisperDecoder;

TEST(WhisperFallbackDecodingTest, CompressionRatioIsTextBytesOverZlibBytes) {
  EXPECT_FLOAT_EQ(WhisperFallbackDecoding::compressionRatio(""), 0.0f);
  // Python's zlib.compress gives these sizes at its default level.
  EXPECT_NEAR(WhisperFallbackDecoding::compressionRatio("hello"), 5.0f / 13.0f, 1e-6);
  const std::string repeated(200, 'a');
  EXPECT_NEAR(WhisperFallbackDecoding::compressionRatio(repeated), 200.0f / 12.0f, 1e-5);
  EXPECT_LT(WhisperFallbackDecoding::compressionRatio(" We agreed to ship the release on Friday."), 2.4f);
  EXPECT_GT(WhisperFallbackDecoding::compressionRatio(
                " thank you thank you thank you thank you thank you thank you"),
            2.4f);
}

TEST(WhisperFallbackDecodingTest, TheJudgementFollowsTheThresholdsInOrder) {
  const WhisperFallbackOptions options;
  struct Case {
    const char* name;
    WhisperDecodeResult result;
    bool fallback;
    const char* reason;
  };
  const std::string loop = " no no no no no no no no no no no no no no no no no no no no no no";
  const std::vector<Case> cases = {
      {"good", ScriptedWhisperDecoder::segmentResult(" fine words here", 0, 1, -0.2f), false, ""},
      {"repetitive", ScriptedWhisperDecoder::segmentResult(loop, 0, 1, -0.2f), true,
       "compressionRatioThreshold"},
      {"unsure", ScriptedWhisperDecoder::segmentResult(" fine words here", 0, 1, -1.2f), true,
       "logProbThreshold"},
      {"silent window wins over everything", ScriptedWhisperDecoder::segmentResult(loop, 0, 1, -3.0f, 0.7f),
       false, "silence"},
      {"empty", WhisperDecodeResult{}, false, ""},
  };
  for (const auto& c : cases) {
    const auto judgement = WhisperFallbackDecoding::judge(c.result, options);
    EXPECT_EQ(judgement.needsFallback, c.fallback) << c.name;
    EXPECT_EQ(judgement.reason, c.reason) << c.name;
  }
  // The first token alone can ask for a fallback.
  auto shaky = ScriptedWhisperDecoder::segmentResult(" fine words here", 0, 1, -0.2f);
  shaky.segments[0].tokens[0].plog = -2.0f;
  EXPECT_EQ(WhisperFallbackDecoding::judge(shaky, options).reason, "firstTokenLogProbThreshold");
  WhisperFallbackOptions withoutFirstToken;
  withoutFirstToken.firstTokenLogProbThreshold.reset();
  EXPECT_FALSE(WhisperFallbackDecoding::judge(shaky, withoutFirstToken).needsFallback);
}

TEST(WhisperFallbackDecodingTest, DecodesHotterUntilAResultPassesOrTheLastTemperature) {
  ScriptedWhisperDecoder stubborn([](const ScriptedDecodeCall&) {
    return ScriptedWhisperDecoder::segmentResult(" unsure", 0, 1, -2.0f);
  });
  WhisperDecodeOptions base;
  base.promptTokens = {1, 2};
  const std::vector<float> samples(16000, 0.1f);
  const auto result = WhisperFallbackDecoding::decode(stubborn, samples, base, WhisperFallbackOptions());
  std::vector<float> temperatures;
  for (const auto& call : stubborn.calls()) {
    temperatures.push_back(call.temperature);
    EXPECT_EQ(call.promptTokens, base.promptTokens);
  }
  ASSERT_EQ(temperatures.size(), 6u);
  for (std::size_t i = 0; i < temperatures.size(); ++i)
    EXPECT_NEAR(temperatures[i], 0.2f * static_cast<float>(i), 1e-6);
  EXPECT_EQ(result.fallbackCount, 5);
  ASSERT_EQ(result.segments.size(), 1u);
  EXPECT_NEAR(result.segments[0].temperature, 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(result.segments[0].avgLogProb, -2.0f);

  ScriptedWhisperDecoder good([](const ScriptedDecodeCall&) {
    return ScriptedWhisperDecoder::segmentResult(" all good", 0.5, 1, -0.1f, 0.2f, "de");
  });
  const auto first = WhisperFallbackDecoding::decode(good, samples, base, WhisperFallbackOptions());
  EXPECT_EQ(good.calls().size(), 1u);
  EXPECT_EQ(first.language, "de");
  EXPECT_FLOAT_EQ(first.segments[0].temperature, 0.0f);
  EXPECT_FLOAT_EQ(first.segments[0].noSpeechProb, 0.2f);
  EXPECT_FLOAT_EQ(first.segments[0].compressionRatio, WhisperFallbackDecoding::compressionRatio(" all good"));
}

}  // namespace
}  // namespace murmelvane::platform
