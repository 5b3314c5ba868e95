// label: integration
// The diarization engine on generated conversations (espeak-ng voices with known turns, overlaps and
// the local voice leaking into the remote channel): error rate against the known answer, voice
// count, silence, cancellation, and the parameter file's checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/Paths.h"
#include "platform/TempDir.h"
#include "platform/speech/CepstralDiarizationEngine.h"
#include "support/SyntheticConversation.h"
#include "support/TestAudio.h"

namespace murmelvane::platform {
namespace {

using testing::HypothesisSegment;
using testing::SyntheticConversation;
using testing::SyntheticTurn;

DiarizationParameters shippedParameters() {
  return DiarizationParameters::load(std::filesystem::path(MURMELVANE_SOURCE_DIR) /
                                     "resources/diarization/parameters.json");
}

std::vector<HypothesisSegment> hypothesis(const DiarizationResult& result) {
  std::vector<HypothesisSegment> out;
  for (const auto& s : result.segments) {
    if (s.speakers.size() == 1) out.push_back({s.start, s.end, s.speakers.front()});
  }
  return out;
}

testing::DiarizationScore run(const SyntheticConversation& conversation, const char* name) {
  CepstralDiarizationEngine engine(shippedParameters());
  const auto result = engine.diarize(conversation.remote);
  const auto score = testing::scoreDiarization(conversation.reference, hypothesis(result));
  std::printf(
      "[diarization] %s: DER %.1f%% (missed %.1fs, false alarm %.1fs, confusion %.1fs of %.1fs), %zu voices "
      "for %zu speakers\n",
      name, 100 * score.errorRate, score.missed, score.falseAlarm, score.confusion, score.referenceSpeech,
      score.hypothesisClusters, score.referenceSpeakers);
  return score;
}

TEST(CepstralDiarizationEngine, TellsTwoRemoteVoicesApartWithLocalEchoOnTheRemoteChannel) {
  const auto& voices = testing::syntheticVoices();
  std::vector<SyntheticTurn> turns = {
      {0, true, 0.5, "Let us go through the budget for the next quarter.", std::nullopt},
      {1, true, 0, "I think the numbers from last month look a bit too optimistic.", 0.6},
      {2, false, 0, "Could you share the slides with the rest of the team after the call?", 0.5},
      {0, true, 0, "We still have three open questions about the release date.", 0.4},
      {1, true, 0, "That sounds reasonable to me, as long as the tests pass.", 0.7},
      {0, true, 0, "Does anyone have concerns about moving the deadline?", -0.5},
      {1, true, 0, "The new server costs less than we expected in March.", 0.5},
  };
  // The local voice (speaker 2) leaks into the remote channel 34 dB down, a far-end canceller's residue.
  const auto conversation =
      SyntheticConversation::make({voices[0], voices[1], voices[2]}, turns, SyntheticConversation::sharedCacheFolder(), 0.02);
  const auto score = run(conversation, "two remote voices, local echo");
  EXPECT_EQ(score.hypothesisClusters, 2u);
  EXPECT_LT(score.errorRate, 0.1);
}

TEST(CepstralDiarizationEngine, ScriptedMeetingsOfThreeRemoteVoices) {
  const auto& voices = testing::syntheticVoices();
  for (const std::uint32_t seed : {1u, 2u}) {
    const auto turns = SyntheticConversation::scriptedMeeting(60, 3, seed);
    const auto conversation = SyntheticConversation::make(voices, turns, SyntheticConversation::sharedCacheFolder(), 0.02);
    const auto score = run(conversation, ("three remote voices, seed " + std::to_string(seed)).c_str());
    EXPECT_EQ(score.hypothesisClusters, 3u) << "seed " << seed;
    EXPECT_LT(score.errorRate, 0.15) << "seed " << seed;
  }
}

TEST(CepstralDiarizationEngine, OneVoiceStaysOneCluster) {
  const auto& voices = testing::syntheticVoices();
  std::vector<SyntheticTurn> turns;
  for (const char* text :
       {"Let us go through the budget for the next quarter.", "Please send me the report when it is ready.",
        "Our support queue doubled after the last update.",
        "The first prototype already handles most of the cases."}) {
    turns.push_back({1, true, 0, text, 0.8});
  }
  const auto conversation = SyntheticConversation::make({voices[0], voices[1]}, turns, SyntheticConversation::sharedCacheFolder());
  const auto score = run(conversation, "one remote voice");
  EXPECT_EQ(score.hypothesisClusters, 1u);
  EXPECT_LT(score.errorRate, 0.1);
}

TEST(CepstralDiarizationEngine, SilenceAndNoiseGiveNoSegments) {
  CepstralDiarizationEngine engine(shippedParameters());
  EXPECT_TRUE(engine.diarize({}).segments.empty());
  EXPECT_TRUE(engine.diarize(testing::silence(0.01)).segments.empty());
  const auto quiet = engine.diarize(testing::silence(20));
  EXPECT_TRUE(quiet.segments.empty());
  EXPECT_EQ(quiet.speakerCount, 0);
}

TEST(CepstralDiarizationEngine, StopsWhenCancelled) {
  CepstralDiarizationEngine engine(shippedParameters());
  std::stop_source source;
  source.request_stop();
  const auto samples = testing::tone(5, 0.3f, 180);
  try {
    engine.diarize(samples, source.get_token());
    FAIL() << "expected a cancellation";
  } catch (const DiarizationEngineError& error) {
    EXPECT_EQ(error.code(), DiarizationEngineError::cancelled);
  }
}

TEST(DiarizationParameters, RefusesOtherFormatsAndValuesOutOfRange) {
  const auto good =
      Json::parse(R"({"format":"murmelvane-voice-clusters","version":1,"frameSeconds":0.025,"hopSeconds":0.01,
    "fftSize":512,"melBands":40,"cepstra":20,"minFrequency":60,"maxFrequency":7600,"floorPercentile":0.1,"marginDb":12,
    "absoluteFloorDb":-50,"speechRangeDb":30,"minSpeechSeconds":0.3,"maxGapSeconds":0.3,"windowSeconds":1.5,"stepSeconds":0.75,
    "pitchWeight":2,"minPitchHz":60,"maxPitchHz":400,"clusteringThreshold":0.5,"minClusterSeconds":2})");
  EXPECT_NO_THROW(DiarizationParameters::fromJson(good));
  const std::vector<std::pair<const char*, Json>> bad = {
      {"format", "another"},
      {"version", 2},
      {"fftSize", 500},
      {"fftSize", 256},
      {"hopSeconds", 0.05},
      {"cepstra", 41},
      {"clusteringThreshold", -1},
      {"windowSeconds", "long"},
      {"stepSeconds", 2.0},
      {"maxPitchHz", 50},
  };
  for (const auto& [key, value] : bad) {
    auto json = good;
    json[key] = value;
    EXPECT_THROW(DiarizationParameters::fromJson(json), DiarizationEngineError) << key;
  }
  auto missing = good;
  missing.erase("marginDb");
  EXPECT_THROW(DiarizationParameters::fromJson(missing), DiarizationEngineError);

  TempDir dir;
  std::ofstream(dir.path() / "parameters.json") << "{not json";
  try {
    CepstralDiarizationEngine::load(dir.path());
    FAIL() << "expected an error";
  } catch (const DiarizationEngineError& error) {
    EXPECT_EQ(error.code(), DiarizationEngineError::parametersUnreadable);
  }
}

}  // namespace
}  // namespace murmelvane::platform
