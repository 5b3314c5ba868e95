// Packing the glossary prompt into its token budget, the audio gate and trailing-silence trim, and
// the token rules of prompted decoding, over a tokenizer of the test's own.
#include "core/transcription/WhisperGlossaryPrompt.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "platform/speech/WhisperTokenizer.h"

namespace murmelvane {
namespace {

constexpr int promptRate = 16000;
constexpr int promptFrame = 1600;

// MARK: - Prompt packing

// An encoder that answers from a table and records what it was asked.
struct TableEncoder {
  std::map<std::string, std::size_t> tokenCounts;
  std::vector<std::string> calls;

  WhisperTextEncoder function() {
    return [this](std::string_view text) {
      calls.emplace_back(text);
      const auto found = tokenCounts.find(std::string(text));
      return std::vector<int>(found == tokenCounts.end() ? 0 : found->second, 7);
    };
  }
};

TEST(WhisperGlossaryPromptTest, PacksLeadingTermsUntilTheFirstCandidateThatDoesNotFit) {
  TableEncoder encoder{{{" Acme", 30}, {" Acme, Zoë", 60}, {" Acme, Zoë, Kubernetes", 70}}, {}};
  const auto prompt = WhisperGlossaryPrompt::make({"Acme", "Zoë", "Kubernetes"}, 64, encoder.function());
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->text, "Acme, Zoë");
  EXPECT_EQ(prompt->tokens, std::vector<int>(60, 7));
  EXPECT_EQ(prompt->includedTermCount, 2);
  EXPECT_EQ(prompt->totalTermCount, 3);
  EXPECT_TRUE(prompt->isTruncated());
  // Each candidate is encoded once, with a single leading space.
  EXPECT_EQ(encoder.calls, (std::vector<std::string>{" Acme", " Acme, Zoë", " Acme, Zoë, Kubernetes"}));
}

TEST(WhisperGlossaryPromptTest, PromptPackingCases) {
  struct Case {
    const char* name;
    std::vector<std::string> terms;
    int maxTokens;
    std::map<std::string, std::size_t> tokenCounts;
    std::optional<int> included;  // absent: no prompt
  };
  const std::vector<Case> cases = {
      {"the first term alone is over budget", {"A", "B"}, 64, {{" A", 65}, {" A, B", 10}}, std::nullopt},
      {"the first term encodes to nothing", {"A", "B"}, 64, {{" A, B", 10}}, std::nullopt},
      {"everything fits", {"A", "B"}, 64, {{" A", 10}, {" A, B", 64}}, 2},
      {"exactly the budget fits", {"A"}, 64, {{" A", 64}}, 1},
      {"growth stops at the first misfit even if a later candidate is shorter",
       {"A", "B", "C"},
       64,
       {{" A", 10}, {" A, B", 70}, {" A, B, C", 40}},
       1},
      {"an empty encoding stops growth", {"A", "B", "C"}, 64, {{" A", 10}, {" A, B, C", 20}}, 1},
      {"no terms", {}, 64, {}, std::nullopt},
      {"no budget", {"A"}, 0, {{" A", 1}}, std::nullopt},
      {"negative budget", {"A"}, -5, {{" A", 1}}, std::nullopt},
  };
  for (const auto& c : cases) {
    TableEncoder encoder{c.tokenCounts, {}};
    const auto prompt = WhisperGlossaryPrompt::make(c.terms, c.maxTokens, encoder.function());
    ASSERT_EQ(prompt.has_value(), c.included.has_value()) << c.name;
    if (!prompt) continue;
    EXPECT_EQ(prompt->includedTermCount, *c.included) << c.name;
    EXPECT_EQ(prompt->totalTermCount, static_cast<int>(c.terms.size())) << c.name;
    EXPECT_EQ(prompt->isTruncated(), *c.included < static_cast<int>(c.terms.size())) << c.name;
  }
}

TEST(WhisperGlossaryPromptTest, StaticSettings) {
  EXPECT_TRUE(WhisperGlossaryPrompt::isEnabledForLocalWhisper);
  EXPECT_EQ(WhisperGlossaryPrompt::maxTokens, 64);
}

// A tokenizer of the test's own: one token per byte, with a special token after every comma, so
// that the text-token filter has something to remove.
class ByteTokenizer : public platform::WhisperTokenizer {
 public:
  std::vector<int> encode(std::string_view text) const override {
    std::vector<int> tokens;
    for (const unsigned char c : text) {
      tokens.push_back(c);
      if (c == ',') tokens.push_back(ids_.specialTokenBegin + 3);
    }
    return tokens;
  }
  std::string tokenText(int token) const override { return token < 256 ? std::string(1, char(token)) : ""; }
  platform::WhisperSpecialTokenIds specialTokens() const override { return ids_; }
  int textContextSize() const override { return 448; }
  int vocabularySize() const override { return 51865; }

 private:
  platform::WhisperSpecialTokenIds ids_{50257, 50258, 50361, 50362, 50363, 50364, 50257, 50359, 50358};
};

TEST(WhisperGlossaryPromptTest, TokenizerPromptKeepsOnlyTextTokens) {
  const ByteTokenizer tokenizer;
  const std::vector<std::string> terms = {"Acme",    "Zoe",        "Kubernetes", "PostgreSQL",
                                          "Grafana", "Prometheus", "Terraform"};
  const auto prompt = WhisperGlossaryPrompt::make(terms, WhisperGlossaryPrompt::maxTokens, tokenizer);
  ASSERT_TRUE(prompt.has_value());
  // " Acme, Zoe, Kubernetes, PostgreSQL, Grafana, Prometheus" is 55 bytes; with ", Terraform", 66.
  EXPECT_EQ(prompt->text, "Acme, Zoe, Kubernetes, PostgreSQL, Grafana, Prometheus");
  EXPECT_EQ(prompt->includedTermCount, 6);
  EXPECT_EQ(prompt->tokens.size(), 1 + prompt->text.size());
  EXPECT_EQ(prompt->tokens.front(), ' ');
  for (const int token : prompt->tokens) EXPECT_LT(token, tokenizer.specialTokens().specialTokenBegin);
}

TEST(WhisperGlossaryPromptTest, SpecialTokensComeFromTheTokenizer) {
  const ByteTokenizer tokenizer;
  const auto special = WhisperPromptedDecoding::SpecialTokens::from(tokenizer);
  EXPECT_EQ(special, (WhisperPromptedDecoding::SpecialTokens{50361, 50258, 50363, 50364}));
}

// MARK: - Frame RMS, audio gate and trim

TEST(WhisperGlossaryAudioGateTest, FrameRMS) {
  EXPECT_TRUE(WhisperGlossaryAudioGate::frameRMS(std::vector<float>(100, 0.5f), 0).empty());
  EXPECT_TRUE(WhisperGlossaryAudioGate::frameRMS(std::vector<float>(100, 0.5f), -1).empty());
  EXPECT_TRUE(WhisperGlossaryAudioGate::frameRMS(std::vector<float>(99, 0.5f), 100).empty());
  std::vector<float> samples(250, 0.5f);
  for (std::size_t i = 100; i < 200; ++i) samples[i] = (i % 2 == 0) ? 0.3f : -0.3f;
  for (std::size_t i = 200; i < 250; ++i) samples[i] = 1.0f;  // partial frame: ignored
  const auto rms = WhisperGlossaryAudioGate::frameRMS(samples, 100);
  ASSERT_EQ(rms.size(), 2u);
  EXPECT_NEAR(rms[0], 0.5f, 1e-6);
  EXPECT_NEAR(rms[1], 0.3f, 1e-6);
}

// Silence with loud 100 ms frames at the given frame indexes.
std::vector<float> speechFrames(double seconds, const std::vector<int>& loudFrames, float level = 0.1f) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * promptRate), 0.0f);
  for (const int f : loudFrames) {
    for (int i = f * promptFrame; i < (f + 1) * promptFrame && i < static_cast<int>(samples.size()); ++i) {
      samples[static_cast<std::size_t>(i)] = (i % 2 == 0) ? level : -level;
    }
  }
  return samples;
}

std::vector<int> range(int first, int count) {
  std::vector<int> r;
  for (int i = first; i < first + count; ++i) r.push_back(i);
  return r;
}

TEST(WhisperGlossaryAudioGateTest, AllowsPromptOnlyWithEnoughSpeech) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    int sampleRate;
    bool expected;
  };
  std::vector<float> almostOneSecond = speechFrames(1.0, range(0, 10));
  almostOneSecond.resize(static_cast<std::size_t>(0.99 * promptRate));
  const std::vector<Case> cases = {
      {"0.99 s of loud speech is too short", almostOneSecond, promptRate, false},
      {"10 s with 0.4 s of speech", speechFrames(10, range(30, 4)), promptRate, false},
      {"10 s with 1.2 s of speech is 12 % of the frames", speechFrames(10, range(30, 12)), promptRate, false},
      {"10 s with 1.5 s of speech", speechFrames(10, range(30, 15)), promptRate, true},
      {"2 s with 0.6 s of speech", speechFrames(2, range(5, 6)), promptRate, true},
      {"1 s with exactly 0.5 s of speech", speechFrames(1, range(0, 5)), promptRate, true},
      {"speech just under the floor", speechFrames(2, range(0, 20), 0.0099f), promptRate, false},
      {"speech at the floor", speechFrames(2, range(0, 20), 0.01f), promptRate, true},
      {"silence", std::vector<float>(3 * promptRate, 0.0f), promptRate, false},
      {"sample rate 0", speechFrames(2, range(0, 20)), 0, false},
      {"empty", {}, promptRate, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WhisperGlossaryAudioGate::allowsPrompt(c.samples, c.sampleRate), c.expected) << c.name;
  }
}

TEST(WhisperGlossaryAudioGateTest, AllowsPromptFromFrameValues) {
  const std::vector<float> sixOfTwenty = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0, 0, 0, 0,
                                          0,    0,    0,    0,    0,    0,    0, 0, 0, 0};
  EXPECT_TRUE(WhisperGlossaryAudioGate::allowsPrompt(sixOfTwenty, 0.1, 2.0));
  EXPECT_FALSE(WhisperGlossaryAudioGate::allowsPrompt(sixOfTwenty, 0.08, 2.0));  // 0.48 s of speech
  EXPECT_FALSE(WhisperGlossaryAudioGate::allowsPrompt(sixOfTwenty, 0.1, 0.999));
  EXPECT_FALSE(
      WhisperGlossaryAudioGate::allowsPrompt(sixOfTwenty, 0.1, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(WhisperGlossaryAudioGate::allowsPrompt(std::vector<float>{}, 0.1, 5.0));
}

TEST(WhisperGlossaryAudioGateTest, TrimmingTrailingSilence) {
  // 3 s whose last loud frame ends at 1.0 s.
  const auto samples = speechFrames(3, range(2, 8));
  struct Case {
    const char* name;
    double pad;
    std::size_t expectedSize;
  };
  const std::vector<Case> cases = {
      {"pad 0.25 s", 0.25, 20000},
      {"no pad", 0.0, 16000},
      {"negative pad counts as none", -1.0, 16000},
      {"NaN pad counts as none", std::numeric_limits<double>::quiet_NaN(), 16000},
      {"pad reaching the end keeps everything", 2.0, 48000},
      {"pad 5 s keeps everything", 5.0, 48000},
      {"an enormous pad keeps everything", 1e300, 48000},
  };
  for (const auto& c : cases) {
    const auto trimmed = WhisperGlossaryAudioGate::trimmingTrailingSilence(samples, promptRate, c.pad);
    ASSERT_EQ(trimmed.size(), c.expectedSize) << c.name;
    EXPECT_TRUE(std::equal(trimmed.begin(), trimmed.end(), samples.begin())) << c.name;
  }
  // At 8 Hz a frame is one sample; a pad of 1/16 s is half a sample and rounds away from zero.
  const std::vector<float> eightHertz = {0.5f, 0, 0, 0, 0, 0};
  EXPECT_EQ(WhisperGlossaryAudioGate::trimmingTrailingSilence(eightHertz, 8, 0.0625).size(), 2u);

  const auto silence = std::vector<float>(3 * promptRate, 0.001f);
  EXPECT_EQ(WhisperGlossaryAudioGate::trimmingTrailingSilence(silence, promptRate, 0.25), silence);
  EXPECT_EQ(WhisperGlossaryAudioGate::trimmingTrailingSilence(samples, 0, 0.25), samples);
  EXPECT_TRUE(WhisperGlossaryAudioGate::trimmingTrailingSilence({}, promptRate, 0.25).empty());
}

// MARK: - Prompted decoding

// Ids as in the multilingual models.
constexpr int sop = 50361, sot = 50258, noTs = 50363, ts0 = 50364, english = 50259, transcribe = 50359;
const WhisperPromptedDecoding::SpecialTokens special{sop, sot, noTs, ts0};

TEST(WhisperPromptedDecodingTest, IsAwaitingFirstToken) {
  struct Case {
    const char* name;
    std::vector<int> tokens;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"header complete after a prompt, no timestamps", {sop, 11, 12, sot, english, transcribe, noTs}, true},
      {"header complete after a prompt, first timestamp", {sop, 11, 12, sot, english, transcribe, ts0}, true},
      {"a later timestamp counts too", {sop, 11, sot, english, transcribe, ts0 + 150}, true},
      {"no prompt", {sot, english, transcribe, noTs}, false},
      {"a text token follows the timestamp", {sop, 11, sot, english, transcribe, ts0, 440}, false},
      {"header not finished", {sop, 11, sot, english, transcribe}, false},
      {"start-of-transcript is the final token", {sop, 11, sot}, false},
      {"no start-of-transcript", {sop, 11, 12, noTs}, false},
      {"decoding under way with timestamps", {sop, 11, sot, english, transcribe, ts0, 440, ts0 + 20}, false},
      {"the last start-of-transcript counts", {sop, sot, 11, ts0, sot, english, noTs}, true},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WhisperPromptedDecoding::isAwaitingFirstToken(c.tokens, special), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace murmelvane
