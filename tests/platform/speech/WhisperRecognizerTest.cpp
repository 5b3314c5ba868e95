// The Whisper recognizer on the real engine with the tiny random-weight model: loading and its failures, the
// tokenizer, and the structure of decodes (wording is arbitrary with random weights).
// label: integration
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/speech/WhisperDecoder.h"
#include "platform/speech/WhisperFallbackDecoding.h"
#include "platform/speech/WhisperRecognizer.h"
#include "support/WatchedWhisperDecoder.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace {

using murmelvane::platform::WhisperDecodeOptions;
using murmelvane::platform::WhisperDecodeResult;
using murmelvane::platform::WhisperError;
using murmelvane::platform::WhisperRecognizer;
using murmelvane::testing::TemporaryHome;
using murmelvane::testing::TinyWhisperModelShape;
namespace fs = std::filesystem;

std::shared_ptr<WhisperRecognizer> recognizer() {
  static const std::shared_ptr<WhisperRecognizer> shared =
      WhisperRecognizer::load(murmelvane::testing::tinyWhisperModelPath());
  return shared;
}

// A 440 Hz tone with some noise, 16 kHz mono.
std::vector<float> toneWithNoise(double seconds) {
  std::mt19937 random(7);
  std::vector<float> samples(static_cast<std::size_t>(seconds * WhisperRecognizer::sampleRate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double noise = static_cast<double>(random()) / 4294967295.0 - 0.5;
    samples[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * i / WhisperRecognizer::sampleRate) +
                                    0.1 * noise);
  }
  return samples;
}

bool isValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte < 0x80             ? 1
                               : (byte & 0xE0) == 0xC0 ? 2
                               : (byte & 0xF0) == 0xE0 ? 3
                               : (byte & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

WhisperDecodeOptions englishOptions() {
  WhisperDecodeOptions options;
  options.language = "en";
  options.threadCount = 1;  // ggml spins while it waits for its threads: slow on a busy machine
  return options;
}

std::vector<int> tokenIds(const WhisperDecodeResult& result) {
  std::vector<int> ids;
  for (const auto& segment : result.segments) {
    for (const auto& token : segment.tokens) ids.push_back(token.id);
  }
  return ids;
}

// Every segment and token lies inside [from, to] seconds and carries finite probabilities.
void expectWellFormed(const WhisperDecodeResult& result, double from, double to, bool tokenTimes) {
  std::string joined;
  for (const auto& segment : result.segments) {
    SCOPED_TRACE(segment.text);
    EXPECT_GE(segment.start, from);
    EXPECT_LE(segment.start, segment.end);
    EXPECT_LE(segment.end, to);
    EXPECT_TRUE(isValidUtf8(segment.text));
    EXPECT_TRUE(std::isfinite(segment.avgLogProb));
    EXPECT_LE(segment.avgLogProb, 0.0f);
    EXPECT_GE(segment.noSpeechProb, 0.0f);
    EXPECT_LE(segment.noSpeechProb, 1.0f);
    EXPECT_FALSE(segment.tokens.empty());
    for (const auto& token : segment.tokens) {
      EXPECT_TRUE(std::isfinite(token.p) && token.p >= 0.0f && token.p <= 1.0f) << token.p;
      EXPECT_TRUE(std::isfinite(token.plog) && token.plog <= 0.0f) << token.plog;
      EXPECT_GE(token.id, 0);
      EXPECT_LT(token.id, TinyWhisperModelShape::vocabularySize);
      ASSERT_EQ(token.t0.has_value(), tokenTimes);
      ASSERT_EQ(token.t1.has_value(), tokenTimes);
      if (tokenTimes) {
        EXPECT_GE(*token.t0, from);
        EXPECT_LE(*token.t0, *token.t1);
        EXPECT_LE(*token.t1, to);
      }
    }
    joined += segment.text;
  }
  EXPECT_EQ(result.text, joined);
}

TEST(WhisperRecognizer, ReportsTheModelAndItsSpecialTokens) {
  const auto model = recognizer();
  EXPECT_TRUE(model->isMultilingual());
  EXPECT_EQ(model->audioLayerCount(), TinyWhisperModelShape::audioLayers);
  EXPECT_EQ(model->textLayerCount(), TinyWhisperModelShape::textLayers);
  EXPECT_EQ(model->audioContextSize(), 1500);
  EXPECT_EQ(model->typeName(), "unknown");  // the engine knows types by their encoder layer count
  EXPECT_EQ(model->textContextSize(), 448);
  EXPECT_EQ(model->vocabularySize(), 51865);
  EXPECT_EQ(model->path(), murmelvane::testing::tinyWhisperModelPath());

  // The multilingual vocabulary's ids, as every released multilingual model except large-v3 has them.
  const auto ids = model->specialTokens();
  EXPECT_EQ(ids.endOfText, 50257);
  EXPECT_EQ(ids.specialTokenBegin, 50257);
  EXPECT_EQ(ids.startOfTranscript, 50258);
  EXPECT_EQ(ids.translate, 50358);
  EXPECT_EQ(ids.transcribe, 50359);
  EXPECT_EQ(ids.startOfPrevious, 50361);
  EXPECT_EQ(ids.noSpeech, 50362);
  EXPECT_EQ(ids.noTimestamps, 50363);
  EXPECT_EQ(ids.timestampBegin, 50364);
}

TEST(WhisperRecognizer, EncodesTextIntoTextTokensThatSpellItAgain) {
  const auto model = recognizer();
  const int specialBegin = model->specialTokens().specialTokenBegin;

  const auto meeting = model->encode(" the meeting");
  ASSERT_EQ(meeting.size(), 2u);
  EXPECT_EQ(model->tokenText(meeting[0]), " the");
  EXPECT_EQ(model->tokenText(meeting[1]), " meeting");

  const struct {
    std::string text;
    std::size_t maxTokens;
  } cases[] = {
      {" the meeting", 2},
      {"Hello, everyone! Let's review the budget.", 12},
      {" Grüße aus Köln", 20},  // bytes outside ASCII fall back to byte tokens
      {"♪", 1},                 // the non-speech symbols are single tokens, as in the real vocabulary
      {" [", 1},
      {"Murmelvane", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ids = model->encode(c.text);
    EXPECT_FALSE(ids.empty());
    EXPECT_LE(ids.size(), c.maxTokens);
    std::string spelled;
    for (int id : ids) {
      EXPECT_GE(id, 0);
      EXPECT_LT(id, specialBegin);
      spelled += model->tokenText(id);
    }
    EXPECT_EQ(spelled, c.text);
  }
  EXPECT_TRUE(model->encode("").empty());

  for (int id : {specialBegin, model->specialTokens().timestampBegin + 10, -1, model->vocabularySize()}) {
    EXPECT_EQ(model->tokenText(id), "") << id;
  }
}

TEST(WhisperRecognizer, DecodesAudioIntoTimedSegments) {
  const auto model = recognizer();
  const auto audio = toneWithNoise(2.0);

  auto options = englishOptions();
  options.tokenTimestamps = true;
  const auto timed = model->decode(audio, options);
  EXPECT_EQ(timed.language, "en");
  EXPECT_FALSE(timed.languageDetected);
  ASSERT_FALSE(timed.segments.empty());
  expectWellFormed(timed, 0.0, 2.0, true);
  for (const auto& segment : timed.segments) EXPECT_EQ(segment.temperature, 0.0f);

  options.tokenTimestamps = false;
  const auto plain = model->decode(audio, options);
  expectWellFormed(plain, 0.0, 2.0, false);
  EXPECT_EQ(tokenIds(plain), tokenIds(timed));  // greedy decoding is deterministic

  // A stretch of the audio: every time stays inside it.
  options.offsetMs = 500;
  options.durationMs = 1000;
  expectWellFormed(model->decode(audio, options), 0.5, 1.5, false);

  // A sampled decode reports its temperature.
  options = englishOptions();
  options.temperature = 0.6f;
  options.bestOf = 2;
  const auto sampled = model->decode(audio, options);
  expectWellFormed(sampled, 0.0, 2.0, false);
  for (const auto& segment : sampled.segments) EXPECT_FLOAT_EQ(segment.temperature, 0.6f);

  EXPECT_TRUE(model->decode(std::vector<float>{}, englishOptions()).segments.empty());
}

TEST(WhisperRecognizer, DetectsTheLanguageWhenNoneIsGiven) {
  const auto model = recognizer();
  for (const std::string language : {"", "auto", "AUTO"}) {
    auto options = englishOptions();
    options.language = language;
    const auto result = model->decode(toneWithNoise(1.0), options);
    EXPECT_TRUE(result.languageDetected);
    EXPECT_GE(result.language.size(), 2u);
    EXPECT_LE(result.language.size(), 3u);
  }
  auto german = englishOptions();
  german.language = "de";
  const auto result = model->decode(toneWithNoise(1.0), german);
  EXPECT_EQ(result.language, "de");
  EXPECT_FALSE(result.languageDetected);
}

TEST(WhisperRecognizer, RejectsOptionsOutsideTheModel) {
  const auto model = recognizer();
  const auto audio = toneWithNoise(0.5);
  std::vector<std::function<void(WhisperDecodeOptions&)>> changes = {
      [](auto& o) { o.language = "xx"; },     [](auto& o) { o.promptTokens = {1, 51865}; },
      [](auto& o) { o.promptTokens = {-3}; }, [](auto& o) { o.suppressTokens = {60000}; },
      [](auto& o) { o.temperature = -0.1f; }, [](auto& o) { o.temperature = NAN; },
      [](auto& o) { o.bestOf = 9; },          [](auto& o) { o.beamSize = 0; },
      [](auto& o) { o.offsetMs = -1; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    auto options = englishOptions();
    changes[i](options);
    try {
      model->decode(audio, options);
      ADD_FAILURE() << "case " << i << " was accepted";
    } catch (const WhisperError& error) {
      EXPECT_EQ(error.kind(), WhisperError::Code::invalidOptions) << i;
      EXPECT_EQ(error.domain(), "Whisper");
      EXPECT_FALSE(error.description().empty());
    }
  }
}

// The logits the decoder sees for its first token, through the filter hook.
std::vector<float> firstLogits(const WhisperRecognizer& model, const std::vector<float>& audio,
                               std::vector<int> prompt, bool noContext = true) {
  std::vector<float> first;
  auto options = englishOptions();
  options.promptTokens = std::move(prompt);
  options.noContext = noContext;
  options.logitsFilter = [&](const std::vector<int>& soFar, float* logits, int size) {
    if (soFar.empty() && first.empty()) first.assign(logits, logits + size);
  };
  const auto result = model.decode(audio, options);
  expectWellFormed(result, 0.0, 2.0, false);
  return first;
}

TEST(WhisperRecognizer, PromptTokensConditionTheDecoder) {
  const auto model = recognizer();
  const auto audio = toneWithNoise(2.0);
  const auto plain = firstLogits(*model, audio, {});
  const auto prompted = firstLogits(*model, audio, model->encode(" the meeting agenda"));
  ASSERT_EQ(plain.size(), 51865u);
  ASSERT_EQ(prompted.size(), 51865u);
  EXPECT_NE(plain, prompted);
  EXPECT_EQ(firstLogits(*model, audio, {}), plain);
  // Keeping context means the text of earlier windows of the same call, never that of an earlier call:
  // this first window starts as if without context, although earlier decodes left text behind.
  EXPECT_EQ(firstLogits(*model, audio, {}, false), plain);
}

TEST(WhisperRecognizer, LogitsFilterCanForceTheOutput) {
  const auto model = recognizer();
  const int meeting = model->encode(" meeting").at(0);
  const int end = model->specialTokens().endOfText;

  std::vector<std::vector<int>> seen;
  auto options = englishOptions();
  options.logitsFilter = [&](const std::vector<int>& soFar, float* logits, int size) {
    seen.push_back(soFar);
    const int chosen = soFar.size() < 3 ? meeting : end;
    for (int i = 0; i < size; ++i) {
      if (i != chosen) logits[i] = -INFINITY;
    }
  };
  const auto result = model->decode(toneWithNoise(2.0), options);

  ASSERT_EQ(result.segments.size(), 1u);
  const auto& segment = result.segments[0];
  EXPECT_EQ(segment.text, " meeting meeting meeting");
  EXPECT_EQ(result.text, " meeting meeting meeting");
  EXPECT_EQ(tokenIds(result), (std::vector<int>{meeting, meeting, meeting, end}));
  for (const auto& token : segment.tokens) {
    EXPECT_FLOAT_EQ(token.p, 1.0f);
    EXPECT_FLOAT_EQ(token.plog, 0.0f);
  }
  EXPECT_EQ(segment.tokens[0].text, " meeting");
  EXPECT_EQ(segment.tokens[3].text, "");
  EXPECT_FLOAT_EQ(segment.avgLogProb, 0.0f);
  // Without a closing timestamp the segment runs to the end of the audio, not of the 30-s window.
  EXPECT_DOUBLE_EQ(segment.end, 2.0);
  // The hook saw the decoded tokens only, growing one at a time.
  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], std::vector<int>(i, meeting));
  }
}

// A model that closes every window a timestamp in (as the random fixture model may) made the engine
// move on by 20 ms a window: a 4-s recording took 200 windows of up to 220 tokens each, at every
// temperature. A decode makes at most four windows per 30 s of audio (and two more), and no window
// writes more than the 224 tokens of a sample.
TEST(WhisperRecognizer, EveryDecodeIsBoundedInWindowsAndTokens) {
  const auto model = recognizer();
  const auto special = model->specialTokens();
  const int meeting = model->encode(" meeting").at(0);
  int windows = 0;
  std::size_t longest = 0;
  auto options = englishOptions();
  options.logitsFilter = [&](const std::vector<int>& soFar, float* logits, int size) {
    if (soFar.empty()) ++windows;
    longest = std::max(longest, soFar.size());
    // "<|0.00|> meeting <|0.02|><|0.02|>" and the end: the engine looks next 20 ms on.
    const int script[] = {special.timestampBegin, meeting, special.timestampBegin + 1,
                          special.timestampBegin + 1};
    const int chosen = soFar.size() < std::size(script) ? script[soFar.size()] : special.endOfText;
    for (int i = 0; i < size; ++i) {
      if (i != chosen) logits[i] = -INFINITY;
    }
  };
  const auto result = model->decode(toneWithNoise(4.0), options);
  EXPECT_EQ(windows, 6) << "4 s of audio: four windows for its one 30-s stretch, and two more";
  EXPECT_EQ(result.windowCount, 6);
  EXPECT_FALSE(result.segments.empty()) << "the windows decoded are kept";

  // A window that never ends its text stops at the engine's sample length.
  windows = 0;
  longest = 0;
  options.logitsFilter = [&](const std::vector<int>& soFar, float* logits, int size) {
    if (soFar.empty()) ++windows;
    longest = std::max(longest, soFar.size());
    const int chosen = soFar.empty() ? special.timestampBegin : meeting;
    for (int i = 0; i < size; ++i) {
      if (i != chosen) logits[i] = -INFINITY;
    }
  };
  model->decode(toneWithNoise(4.0), options);
  EXPECT_LE(longest, 224u);
  EXPECT_LE(windows, 6);
}

// The engine repeats a window's decoder at the next temperature when the judge asks, on the window's one
// encoder pass, and each segment carries the temperature its window was kept at.
TEST(WhisperRecognizer, TheEngineFallsBackOnTheEncodedWindowWhenTheJudgeAsks) {
  if (!WhisperRecognizer::fallsBackInEngine()) GTEST_SKIP() << "a system whisper.cpp without the fallback hook";
  const auto model = recognizer();
  const auto special = model->specialTokens();
  const int meeting = model->encode(" meeting").at(0);
  int attempts = 0;
  auto options = englishOptions();
  options.logitsFilter = [&](const std::vector<int>& soFar, float* logits, int size) {
    if (soFar.empty()) ++attempts;
    const int chosen = soFar.size() < 3 ? meeting : special.endOfText;
    for (int i = 0; i < size; ++i) {
      if (i != chosen) logits[i] = -INFINITY;
    }
  };
  std::vector<std::string> judged;
  options.fallback = WhisperDecodeOptions::Fallback{0.2f, 5, [&](const WhisperDecodeResult& window) {
                                                      judged.push_back(window.text);
                                                      EXPECT_EQ(window.segments.at(0).tokens.size(), 4u) << "three words and the end";
                                                      return judged.size() < 3;
                                                    }};
  const auto result = model->decode(toneWithNoise(2.0), options);
  EXPECT_EQ(result.windowCount, 1) << "one encoder pass for four decodes";
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(judged, (std::vector<std::string>(3, " meeting meeting meeting")));
  EXPECT_EQ(result.fallbackCount, 2);
  ASSERT_EQ(result.segments.size(), 1u);
  EXPECT_NEAR(result.segments[0].temperature, 0.4f, 1e-6);
  EXPECT_EQ(result.segments[0].text, " meeting meeting meeting");

  // At most `count` fallbacks, and the last temperature is kept without asking.
  judged.clear();
  attempts = 0;
  options.fallback->count = 2;
  options.fallback->needsFallback = [&](const WhisperDecodeResult& window) {
    judged.push_back(window.text);
    return true;
  };
  const auto hottest = model->decode(toneWithNoise(2.0), options);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(judged.size(), 2u);
  EXPECT_NEAR(hottest.segments.at(0).temperature, 0.4f, 1e-6);
  EXPECT_EQ(hottest.fallbackCount, 2);

  options.fallback->count = 6;
  EXPECT_THROW(model->decode(toneWithNoise(2.0), options), WhisperError) << "the engine's ladder ends at 1.0";
}

// The chunk loop's fallback on the real engine: a decode that keeps failing the judgement is decoded at
// every temperature of the ladder in one call, its audio encoded once.
TEST(WhisperRecognizer, FallbackDecodingAsksTheEngineOnceForTheWholeLadder) {
  if (!WhisperRecognizer::fallsBackInEngine()) GTEST_SKIP() << "a system whisper.cpp without the fallback hook";
  const auto watched = std::make_shared<murmelvane::testing::WatchedWhisperDecoder>(
      std::make_shared<murmelvane::platform::WhisperRecognizerDecoder>(recognizer()));
  const int thanks = recognizer()->encode(" thanks").at(0);
  const int end = recognizer()->specialTokens().endOfText;
  auto options = englishOptions();
  // Twenty times the same word: a compression ratio far above 2.4 at every temperature.
  options.logitsFilter = [&](const std::vector<int>& soFar, float* logits, int size) {
    const int chosen = soFar.size() < 20 ? thanks : end;
    for (int i = 0; i < size; ++i) {
      if (i != chosen) logits[i] = -INFINITY;
    }
  };
  murmelvane::platform::WhisperFallbackOptions fallback;
  fallback.noSpeechThreshold.reset();  // the random model's silence verdict is not the point here
  const auto chunk =
      murmelvane::platform::WhisperFallbackDecoding::decode(*watched, toneWithNoise(2.0), options, fallback);
  EXPECT_EQ(watched->started(), 1);
  EXPECT_EQ(chunk.fallbackCount, 5);
  ASSERT_FALSE(chunk.segments.empty());
  EXPECT_NEAR(chunk.segments[0].temperature, 1.0f, 1e-5);
  EXPECT_NEAR(chunk.temperature, 1.0f, 1e-5);
  EXPECT_GT(chunk.segments[0].compressionRatio, 2.4f);
}

TEST(WhisperRecognizer, SuppressedTokensAreNeverChosen) {
  const auto model = recognizer();
  const auto audio = toneWithNoise(2.0);
  const int specialBegin = model->specialTokens().specialTokenBegin;

  const auto free = model->decode(audio, englishOptions());
  std::vector<int> chosenText;
  for (int id : tokenIds(free)) {
    if (id < specialBegin) chosenText.push_back(id);
  }
  ASSERT_FALSE(chosenText.empty());

  auto options = englishOptions();
  options.suppressTokens = chosenText;
  bool suppressedBeforeHook = true;
  options.logitsFilter = [&](const std::vector<int>&, float* logits, int) {
    for (int id : chosenText)
      suppressedBeforeHook = suppressedBeforeHook && std::isinf(logits[id]) && logits[id] < 0;
  };
  const auto suppressed = model->decode(audio, options);
  EXPECT_TRUE(suppressedBeforeHook);
  for (int id : tokenIds(suppressed)) {
    EXPECT_EQ(std::find(chosenText.begin(), chosenText.end(), id), chosenText.end()) << id;
  }
  expectWellFormed(suppressed, 0.0, 2.0, false);
}

TEST(WhisperRecognizer, DecodesOnSeveralThreadsAtOnce) {
  const auto model = recognizer();
  const auto audio = toneWithNoise(2.0);
  auto options = englishOptions();
  options.tokenTimestamps = true;
  options.threadCount = 1;
  const auto reference = model->decode(audio, options);

  std::vector<WhisperDecodeResult> results(3);
  std::vector<std::exception_ptr> errors(results.size());
  std::atomic<int> ready{0};
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
      threads.emplace_back([&, i] {
        ready.fetch_add(1);
        while (ready.load() < static_cast<int>(results.size())) std::this_thread::yield();
        try {
          results[i] = model->decode(audio, options);
        } catch (...) {
          errors[i] = std::current_exception();
        }
      });
    }
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_FALSE(errors[i]) << "thread " << i << " failed";
    EXPECT_EQ(results[i].text, reference.text) << i;
    EXPECT_EQ(tokenIds(results[i]), tokenIds(reference)) << i;
  }
}

TEST(WhisperRecognizer, StopTokenCancelsTheDecode) {
  const auto model = recognizer();
  const auto audio = toneWithNoise(2.0);

  std::stop_source before;
  before.request_stop();
  try {
    model->decode(audio, englishOptions(), before.get_token());
    ADD_FAILURE() << "a stopped decode returned";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.kind(), WhisperError::Code::cancelled);
  }

  // A stop request while the decoder runs (here: as it picks its first token).
  std::stop_source during;
  int calls = 0;
  auto options = englishOptions();
  options.logitsFilter = [&](const std::vector<int>&, float*, int) {
    ++calls;
    during.request_stop();
  };
  try {
    model->decode(audio, options, during.get_token());
    ADD_FAILURE() << "a stopped decode returned";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.kind(), WhisperError::Code::cancelled);
  }
  EXPECT_LE(calls, 2);  // the engine stops at its next step

  // The recognizer is still usable.
  EXPECT_FALSE(model->decode(audio, englishOptions()).segments.empty());
}

TEST(WhisperRecognizer, ErrorOfTheLogitsFilterEndsTheDecode) {
  const auto model = recognizer();
  auto options = englishOptions();
  options.logitsFilter = [](const std::vector<int>&, float*, int) {
    throw std::runtime_error("filter broke");
  };
  EXPECT_THROW(
      {
        try {
          model->decode(toneWithNoise(1.0), options);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "filter broke");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_FALSE(model->decode(toneWithNoise(1.0), englishOptions()).segments.empty());
}

TEST(WhisperRecognizer, LoadingFailsClearlyForFilesThatAreNoModel) {
  TemporaryHome folder;
  const std::string model = murmelvane::testing::readFile(murmelvane::testing::tinyWhisperModelPath());
  ASSERT_EQ(model.size(), murmelvane::testing::tinyWhisperModelSize());
  const std::size_t firstTensor = model.find("encoder.positional_embedding") - 5 * 4;

  std::string renamed = model;
  const std::size_t last = renamed.rfind("decoder.ln.bias");
  renamed.replace(last, 15, "decoder.ln.bxas");

  const struct {
    std::string name;
    std::optional<std::string> contents;  // none: the file does not exist
    WhisperError::Code code;
  } cases[] = {
      {"missing.bin", std::nullopt, WhisperError::Code::modelMissing},
      {"empty.bin", "", WhisperError::Code::notAModel},
      {"text.bin", "This is a text file, not a model.\n", WhisperError::Code::notAModel},
      {"header-only.bin", model.substr(0, 20), WhisperError::Code::modelDamaged},
      {"no-weights.bin", model.substr(0, firstTensor), WhisperError::Code::modelDamaged},
      {"half.bin", model.substr(0, model.size() / 2), WhisperError::Code::modelDamaged},
      {"last-bytes-cut.bin", model.substr(0, model.size() - 10), WhisperError::Code::modelDamaged},
      {"renamed-tensor.bin", renamed, WhisperError::Code::modelDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder.path() / c.name;
    if (c.contents) murmelvane::testing::writeFile(path, *c.contents);
    try {
      WhisperRecognizer::load(path);
      ADD_FAILURE() << "loaded";
    } catch (const WhisperError& error) {
      EXPECT_EQ(error.kind(), c.code) << error.description();
      EXPECT_EQ(error.domain(), "Whisper");
      EXPECT_NE(error.description().find(path.string()), std::string::npos) << error.description();
    }
  }

  try {
    WhisperRecognizer::load(folder.path());
    ADD_FAILURE() << "loaded a folder";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.kind(), WhisperError::Code::notAModel);
  }

  // The intact copy loads, also without flash attention.
  murmelvane::testing::writeFile(folder.path() / "copy.bin", model);
  murmelvane::platform::WhisperLoadOptions options;
  options.flashAttention = false;
  const auto copy = WhisperRecognizer::load(folder.path() / "copy.bin", options);
  EXPECT_EQ(copy->vocabularySize(), 51865);
  expectWellFormed(copy->decode(toneWithNoise(1.0), englishOptions()), 0.0, 1.0, false);
}

}  // namespace
