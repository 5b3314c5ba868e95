// Audio conditioning, the audible-speech test, the segment and hallucination filters, and the
// terms a session contributes to the glossary prompt.
#include "core/transcription/WhisperAudioHygiene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace murmelvane {
namespace {

constexpr int rate = 16000;
constexpr int frame = 1600;  // 100 ms at 16 kHz
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A frame whose RMS and peak are both `level`: alternating signs, so no DC.
std::vector<float> squareFrame(float level, int length = frame) {
  std::vector<float> samples(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 == 0) ? level : -level;
  return samples;
}

std::vector<float> framesWithRMS(const std::vector<float>& levels) {
  std::vector<float> samples;
  for (const float level : levels) {
    const auto f = squareFrame(level);
    samples.insert(samples.end(), f.begin(), f.end());
  }
  return samples;
}

std::vector<float> sine(double frequency, double amplitude, double seconds, double offset = 0) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<float>(offset + amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
  }
  return samples;
}

double rms(std::span<const float> samples) {
  double sum = 0;
  for (const float x : samples) sum += double(x) * x;
  return std::sqrt(sum / samples.size());
}

double mean(std::span<const float> samples) {
  double sum = 0;
  for (const float x : samples) sum += x;
  return sum / samples.size();
}

// MARK: - High-pass filter

TEST(WhisperAudioPreprocessorTest, HighPassFilterGuardsReturnTheInput) {
  const std::vector<float> one = {0.5f};
  EXPECT_EQ(WhisperAudioPreprocessor::highPassFilter(one, rate), one);
  const std::vector<float> some = {0.1f, 0.4f, -0.3f};
  EXPECT_EQ(WhisperAudioPreprocessor::highPassFilter(some, 0), some);
  EXPECT_EQ(WhisperAudioPreprocessor::highPassFilter(some, rate, 0.0f), some);
  EXPECT_EQ(WhisperAudioPreprocessor::highPassFilter(some, rate, -80.0f), some);
  EXPECT_EQ(WhisperAudioPreprocessor::highPassFilter(some, rate, nan), some);
  EXPECT_TRUE(WhisperAudioPreprocessor::highPassFilter({}, rate).empty());
}

TEST(WhisperAudioPreprocessorTest, HighPassFilterStartsAtZeroAndUsesTheRCCoefficient) {
  EXPECT_EQ(WhisperAudioPreprocessor::highPassFilter(std::vector<float>{1, 1}, rate),
            (std::vector<float>{0, 0}));
  // A unit step after the first sample: y[1] = alpha, then decays by alpha each sample.
  const auto step = WhisperAudioPreprocessor::highPassFilter(std::vector<float>{0, 1, 1, 1}, rate);
  EXPECT_NEAR(step[1], 0.96954, 1e-5);
  EXPECT_NEAR(step[2], 0.96954 * 0.96954, 1e-5);
  EXPECT_NEAR(step[3], 0.96954 * 0.96954 * 0.96954, 1e-5);
}

TEST(WhisperAudioPreprocessorTest, HighPassFilterRemovesOffsetAndRumbleButKeepsSpeechBand) {
  // The speech band passes almost unchanged (about 98 % at 1 kHz); the DC offset goes.
  const auto voice = WhisperAudioPreprocessor::highPassFilter(sine(1000, 0.2, 1.0, 0.3), rate);
  const std::span<const float> settled(voice.begin() + rate / 2, voice.end());
  EXPECT_NEAR(mean(settled), 0.0, 1e-3);
  EXPECT_NEAR(rms(settled) / (0.2 / std::sqrt(2.0)), 0.98, 0.01);
  // 20 Hz rumble is cut to about a quarter (first order: 0.25 / sqrt(1 + 0.0625)).
  const auto rumble = WhisperAudioPreprocessor::highPassFilter(sine(20, 0.2, 2.0), rate);
  const std::span<const float> rumbleSettled(rumble.begin() + rate, rumble.end());
  EXPECT_NEAR(rms(rumbleSettled) / (0.2 / std::sqrt(2.0)), 0.2425, 0.01);
}

// MARK: - Gain normalisation

struct GainCase {
  const char* name;
  std::vector<float> frameLevels;
  float expectedGain;  // 1: unchanged
};

TEST(WhisperAudioPreprocessorTest, NormalizeSpeechGainLiftsTheNinetiethPercentileActiveFrame) {
  const std::vector<GainCase> cases = {
      {"reference 0.05 gives gain 1.6", std::vector<float>(10, 0.05f), 1.6f},
      {"reference 0.07 would need only 1.14: unchanged", std::vector<float>(10, 0.07f), 1.0f},
      {"reference 0.005 is capped at 6", std::vector<float>(10, 0.005f), 6.0f},
      {"loud audio is never attenuated", std::vector<float>(10, 0.3f), 1.0f},
      // Sorted: eight at 0.02, then 0.04, then 0.05; index trunc(9 * 0.9) = 8 is 0.04.
      {"90th percentile without interpolation",
       {0.02f, 0.05f, 0.02f, 0.02f, 0.04f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f},
       2.0f},
      // Frames of room noise below 0.004 are not speech and do not drag the reference down.
      {"quiet frames are not active", {0.003f, 0.003f, 0.003f, 0.04f, 0.04f, 0.003f, 0.003f}, 2.0f},
      {"a single active frame is not enough", {0.05f, 0.003f, 0.003f, 0.003f, 0.003f, 0.003f}, 1.0f},
  };
  for (const auto& c : cases) {
    const auto input = framesWithRMS(c.frameLevels);
    const auto output = WhisperAudioPreprocessor::normalizeSpeechGain(input, rate);
    ASSERT_EQ(output.size(), input.size()) << c.name;
    if (c.expectedGain == 1.0f) {
      EXPECT_EQ(output, input) << c.name;
    } else {
      for (std::size_t i = 0; i < input.size(); i += 397) {
        EXPECT_NEAR(output[i], input[i] * c.expectedGain, 1e-6) << c.name << " at " << i;
      }
    }
  }
}

TEST(WhisperAudioPreprocessorTest, NormalizeSpeechGainUsesTheActiveFloorEvenBelowIt) {
  // Ten frames at 0.003: all active if the caller's 0.002 were used, none with the 0.004 floor.
  const auto input = framesWithRMS(std::vector<float>(10, 0.003f));
  EXPECT_EQ(WhisperAudioPreprocessor::normalizeSpeechGain(input, rate, 0.08f, 6.0f, 0.002f), input);
  // A higher minimum is honoured: only the two 0.02 frames are active, and their reference is 0.02
  // (with the default floor the reference would be 0.005 and the gain capped at 6).
  std::vector<float> levels(18, 0.005f);
  levels.insert(levels.begin() + 4, {0.02f, 0.02f});
  const auto mixed = framesWithRMS(levels);
  EXPECT_NEAR(WhisperAudioPreprocessor::normalizeSpeechGain(mixed, rate)[0], mixed[0] * 6.0f, 1e-6);
  const auto output = WhisperAudioPreprocessor::normalizeSpeechGain(mixed, rate, 0.08f, 6.0f, 0.01f);
  EXPECT_NEAR(output[0], mixed[0] * 4.0f, 1e-6);
}

TEST(WhisperAudioPreprocessorTest, NormalizeSpeechGainSoftClipsLoudPeaksBelowOne) {
  auto input = framesWithRMS(std::vector<float>(10, 0.005f));
  input[5000] = 0.5f;    // becomes 3.0 at gain 6
  input[9000] = -0.2f;   // becomes -1.2
  input[12000] = 0.15f;  // becomes 0.9: not above the knee
  const auto output = WhisperAudioPreprocessor::normalizeSpeechGain(input, rate);
  EXPECT_NEAR(output[0], 0.03f, 1e-6);
  EXPECT_GT(output[5000], 0.99f);
  EXPECT_LT(output[5000], 1.0f);
  EXPECT_NEAR(output[9000], -(0.9f + 0.1f * std::tanh(3.0f)), 1e-5);
  EXPECT_NEAR(output[12000], 0.9f, 1e-6);
  for (const float y : output) EXPECT_LT(std::fabs(y), 1.0f);
}

TEST(WhisperAudioPreprocessorTest, NormalizeSpeechGainScalesTheTrailingPartialFrameToo) {
  auto input = framesWithRMS(std::vector<float>(4, 0.01f));
  const auto tail = squareFrame(0.01f, 700);
  input.insert(input.end(), tail.begin(), tail.end());
  const auto output = WhisperAudioPreprocessor::normalizeSpeechGain(input, rate);
  EXPECT_NEAR(output.back(), input.back() * 6.0f, 1e-6);
}

TEST(WhisperAudioPreprocessorTest, NormalizeSpeechGainGuardsReturnTheInput) {
  const auto input = framesWithRMS(std::vector<float>(10, 0.01f));
  EXPECT_EQ(WhisperAudioPreprocessor::normalizeSpeechGain(input, 0), input);
  EXPECT_EQ(WhisperAudioPreprocessor::normalizeSpeechGain(input, rate, 0.0f), input);
  EXPECT_EQ(WhisperAudioPreprocessor::normalizeSpeechGain(input, rate, nan), input);
  EXPECT_EQ(WhisperAudioPreprocessor::normalizeSpeechGain(input, rate, 0.08f, 1.0f), input);
  EXPECT_TRUE(WhisperAudioPreprocessor::normalizeSpeechGain({}, rate).empty());
  // Shorter than one frame: nothing to measure.
  const auto shortClip = squareFrame(0.01f, frame - 1);
  EXPECT_EQ(WhisperAudioPreprocessor::normalizeSpeechGain(shortClip, rate), shortClip);
}

TEST(WhisperAudioPreprocessorTest, PrepareForTranscriptionFiltersThenLiftsQuietSpeech) {
  // Quiet 1 kHz tone on a DC offset: the offset is removed and the tone lifted by the capped gain.
  const auto input = sine(1000, 0.01, 2.0, 0.05);
  const auto output = WhisperAudioPreprocessor::prepareForTranscription(input, rate);
  ASSERT_EQ(output.size(), input.size());
  const std::span<const float> settled(output.begin() + rate, output.end());
  EXPECT_NEAR(mean(settled), 0.0, 1e-3);
  EXPECT_NEAR(rms(settled), 6 * 0.01 / std::sqrt(2.0), 0.002);
  EXPECT_TRUE(WhisperAudioPreprocessor::prepareForTranscription({}, rate).empty());
  EXPECT_EQ(WhisperAudioPreprocessor::prepareForTranscription(input, 0), input);
}

// MARK: - Audible speech

std::vector<float> clipWithBurst(std::size_t total, std::size_t burstLength, float level,
                                 std::size_t burstStart = 0) {
  std::vector<float> samples(total, 0.0f);
  for (std::size_t i = 0; i < burstLength; ++i) samples[burstStart + i] = (i % 2 == 0) ? level : -level;
  return samples;
}

std::vector<float> silenceWithBurst(std::size_t burstStart, std::size_t burstLength, float level) {
  return clipWithBurst(10 * rate, burstLength, level, burstStart);
}

TEST(WhisperSegmentFilterTest, HasAudibleSpeech) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    int sampleRate;
    bool expected;
  };
  // 178 samples at 0.003 give a frame RMS of about 0.0010; split over two frames, about 0.0007 each.
  const std::vector<Case> cases = {
      {"empty", {}, rate, false},
      {"sample rate 0", squareFrame(0.5f), 0, false},
      {"long clip with peak 0.0019", std::vector<float>(30 * rate, 0.0019f), rate, false},
      {"constant 0.001", std::vector<float>(10 * rate, 0.001f), rate, false},
      {"burst filling one frame", silenceWithBurst(5 * frame, 178, 0.003f), rate, true},
      {"the same burst straddling two frames", silenceWithBurst(5 * frame - 89, 178, 0.003f), rate, false},
      // 100 samples at 0.003 in 800 give RMS 0.00106; over a 1,600-sample frame they would not count.
      {"50 ms clip measured as one frame", clipWithBurst(800, 100, 0.003f), rate, true},
      {"50 ms clip too quiet", clipWithBurst(800, 40, 0.003f), rate, false},
      {"peak exactly at the limit with loud enough frame", squareFrame(0.002f), rate, true},
      {"tiny rate: frame length at least 1", std::vector<float>{0.0f, 0.003f}, 5, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WhisperSegmentFilter::hasAudibleSpeech(c.samples, c.sampleRate), c.expected) << c.name;
  }
}

// MARK: - Hallucinations and repetition

TEST(WhisperSegmentFilterTest, StandaloneHallucinations) {
  struct Case {
    std::string text;
    bool expected;
  };
  const std::vector<Case> cases = {
      // Credit prefixes need at least one more word.
      {"Subtítulos realizados por Juan Pérez", true},
      {"SUBTÍTULOS REALIZADOS POR", false},
      {"subtitulos realizados por", false},
      {"Subtitles by Somebody", true},
      {"Sous-titres par Léa", true},
      {"Sous-titres réalisés par la communauté d'Amara.org", true},
      {"Subtitulado por:", false},
      // Exact phrases, matched in any case, with accents and punctuation.
      {"Gracias por ver el vídeo.", true},
      {"¡Suscríbete al canal!", true},
      {"Thanks for watching!", true},
      {"Thank you so much for watching.", true},
      {"I'll see you next time.", true},
      {"And I'll see you next time!", true},
      {"dont forget to subscribe", true},
      {"Inscreva-se no canal", true},
      {"Merci d'avoir regardé cette vidéo !", true},
      {"Subtítulos por la comunidad de Amara.org", true},
      {"Legendas pela comunidade Amara org", true},
      {"Subtitles by the Amara.org community", true},
      {"Amara.org", true},
      {"MBC 뉴스", true},
      {"ご視聴ありがとうございました", true},
      // No letters or digits at all: the key is empty.
      {"♪♪♪", true},
      {"...", true},
      {"…", true},
      {"", true},
      // Real speech.
      {"Gracias por ver el informe de ventas", false},
      {"Thank you.", false},
      {"We will see you next time in Berlin", false},
      {"See you next time", true},
      {"The rate went from 2.5 to 3", false},
      {"Inscreva", true},
      {"Inscrevam todos no curso", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WhisperSegmentFilter::isStandaloneHallucination(c.text), c.expected) << c.text;
  }
}

TEST(WhisperSegmentFilterTest, RepetitiveSpam) {
  struct Case {
    std::string text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"go go go go go go", true},
      {"go go go go go", false},
      {"Sí, si. SI si sí si", true},               // the same word after folding
      {"no no no no no yes no no", false},         // eight words, two distinct (0.25), longest run five
      {"ya no ya no ya no ya no ya no", false},    // two alternate: ratio 0.2 is not below it
      {"ya no ya no ya no ya no ya no ya", true},  // eleven words, two distinct
      {"aaaaaaaa", true},
      {"A-a-A-a-a-a-a-a!", true},
      {"aaaaaaa", false},
      {"jajajajajajaja", false},  // a laugh alternating two letters
      {"11111111", true},
      {"Hello everyone, welcome to the quarterly planning meeting", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WhisperSegmentFilter::isRepetitiveSpam(c.text), c.expected) << c.text;
  }
}

// MARK: - Segment decision

struct SegmentCase {
  const char* name;
  std::string text;
  float compressionRatio, avgLogprob, temperature, noSpeechProb;
  std::optional<std::string> language;
  bool keep;
};

TEST(WhisperSegmentFilterTest, ShouldKeepSegment) {
  const std::optional<std::string> none;
  const std::vector<SegmentCase> cases = {
      {"spaces only", "   ", 1, -0.2f, 0, 0.1f, none, false},
      {"a lone newline", "\n", 1, -0.2f, 0, 0.1f, none, false},
      {"ordinary speech", "  Let's look at the numbers.  ", 1.3f, -0.2f, 0, 0.1f, none, true},
      {"NaN compression ratio alone does not drop", "Let's begin.", nan, -0.2f, 0, 0.1f, none, true},
      {"compression ratio above 2.4", "Let's begin.", 2.41f, -0.2f, 0, 0.1f, none, false},
      {"compression ratio exactly 2.4", "Let's begin.", 2.4f, -0.2f, 0, 0.1f, none, true},
      {"fallback temperature with poor log-probability", "Let's begin.", 1, -1.01f, 0.8f, 0.1f, none, false},
      {"fallback temperature, log-probability exactly -1", "Let's begin.", 1, -1.0f, 0.8f, 0.1f, none, true},
      {"poor log-probability at low temperature", "Let's begin.", 1, -1.5f, 0.6f, 0.1f, none, true},
      {"NaN temperature disables the fallback rule", "Let's begin.", 1, -1.5f, nan, 0.1f, none, true},
      {"probably silence", "Let's begin.", 1, -0.81f, 0, 0.86f, none, false},
      {"no-speech exactly 0.85", "Let's begin.", 1, -0.9f, 0, 0.85f, none, true},
      {"infinite no-speech disables the silence rule", "Let's begin.", 1, -0.9f, 0,
       std::numeric_limits<float>::infinity(), none, true},
      {"hallucinated sign-off phrase", "Thanks for watching!", 1, -0.1f, 0, 0.0f, none, false},
      {"repetition", "no no no no no no", 1, -0.1f, 0, 0.0f, none, false},
      // The English sign-off in a session in another language.
      {"sign-off at raised temperature", "Thank you.", 1, -0.3f, 0.2f, 0.1f, "es", false},
      {"sign-off with poor log-probability", "Thanks everyone!", 1, -0.46f, 0, 0.1f, "es", false},
      {"sign-off with raised no-speech", "Thank you very much", 1, -0.3f, 0, 0.36f, "es", false},
      {"confident sign-off is kept", "Thank you.", 1, -0.3f, 0, 0.1f, "es", true},
      {"sign-off with NaN values is kept", "Thank you.", 1, nan, 0, nan, "es", true},
      {"language is trimmed and lower-cased", "Thank you.", 1, -0.3f, 0.2f, 0.1f, "  ES ", false},
      {"no language", "Thank you.", 1, -0.3f, 0.2f, 0.1f, none, true},
      {"automatic language", "Thank you.", 1, -0.3f, 0.2f, 0.1f, "AUTO", true},
      {"English", "Thank you.", 1, -0.3f, 0.2f, 0.1f, "en", true},
      {"English variant in any case", "Thank you.", 1, -0.3f, 0.2f, 0.1f, "EN-gb", true},
      {"blank language", "Thank you.", 1, -0.3f, 0.2f, 0.1f, "  ", true},
      {"not a sign-off", "Thank you for the update", 1, -0.9f, 0.2f, 0.5f, "es", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WhisperSegmentFilter::shouldKeepSegment(c.text, c.compressionRatio, c.avgLogprob, c.temperature,
                                                      c.noSpeechProb, c.language),
              c.keep)
        << c.name;
  }
}

TEST(WhisperSegmentFilterTest, TablesAreSafeToBuildFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> results(8, -1);
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, i] {
      results[i] = WhisperSegmentFilter::shouldKeepSegment("Thank you.", 1, -0.3f, 0.2f, 0.1f, "es") ? 1 : 0;
      results[i] += WhisperSegmentFilter::isStandaloneHallucination("Thanks for watching") ? 0 : 10;
    });
  }
  for (auto& t : threads) t.join();
  for (const int r : results) EXPECT_EQ(r, 0);
}

// MARK: - Session glossary

struct MergeCase {
  const char* name;
  std::vector<std::string> staticTerms;
  std::vector<std::string> participants;
  std::optional<std::string> title;
  std::vector<std::string> expected;
};

TEST(WhisperSessionGlossaryTest, MergedTerms) {
  const std::vector<MergeCase> cases = {
      {"title word with the same key as a glossary term", {"Acme"}, {}, "ACME weekly sync", {"Acme"}},
      {"accented glossary term and unaccented participant are different terms",
       {"José"},
       {"Jose Perez <jose.perez@example.com>"},
       std::nullopt,
       {"José", "Jose Perez"}},
      {"placeholders, short names and bare addresses give no names",
       {},
       {"Local", "Remote 2", "Tú", "Al", "ana@example.com", "Ana <ana@example.com>"},
       std::nullopt,
       {"Ana"}},
      {"more placeholders",
       {},
       {"REMOTE SPEAKER", "Speaker", "Unknown", "guest", "Host", "You", "Overlap"},
       std::nullopt,
       {}},
      {"a name that only starts like a placeholder",
       {},
       {"Remoteworks Ltd", "Hostess Cakes"},
       std::nullopt,
       {"Remoteworks Ltd", "Hostess Cakes"}},
      {"distinctive title words only", {}, {}, "Q3 planning – Project Atlas (2025)", {"Project", "Atlas"}},
      {"title separators, inner capitals and end punctuation",
       {},
       {},
       "iOS release: Acme/Beta | “Zoë’s” demo+Kubernetes [draft]{x}•Grafana—Loki",
       {"iOS", "Acme", "Beta", "Zoë’s", "Kubernetes", "Grafana", "Loki"}},
      {"generic words are never terms, accents folded",
       {},
       {},
       "Weekly Sync, Monday: Planificación del Equipo",
       {}},
      {"digits with a letter are not all numeric", {}, {}, "Roadmap 2025 v2 2025Q3", {"Roadmap", "2025Q3"}},
      {"one-character terms are never added", {"X", "AI", " ", ""}, {}, std::nullopt, {"AI"}},
      {"line breaks inside terms become spaces",
       {"Acme\nCloud"},
       {"Ana\r\nMaría <am@example.com>"},
       "Roadmap\nReview",
       {"Acme Cloud", "Ana  María", "Roadmap"}},
      {"the first spelling wins across sources",
       {"ana"},
       {"Ana <ana@example.com>", "ANA"},
       "Ana sync",
       {"ana"}},
      {"participants come before title words", {"Zeta"}, {"Atlas"}, "Atlas Beta", {"Zeta", "Atlas", "Beta"}},
      {"an address in angle brackets with no name", {}, {"<ana@example.com>", "  "}, std::nullopt, {}},
      {"no title", {"Acme"}, {}, std::nullopt, {"Acme"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WhisperSessionGlossary::mergedTerms(c.staticTerms, c.participants, c.title), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace murmelvane
