// The glossary-prompted chunk loop against a scripted decoder: silence, one-piece and chunked paths,
// the per-chunk prompt gate, batches, retries, failures, cancellation, long files in windows.
#include "core/transcription/WhisperGlossaryTranscription.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "platform/TempDir.h"
#include "support/ScriptedWhisperDecoder.h"
#include "support/TestAudio.h"

namespace murmelvane {
namespace {

using platform::WhisperDecodeResult;
using platform::WhisperError;
using testing::ScriptedDecodeCall;
using testing::ScriptedWhisperDecoder;
using testing::silence;
using testing::tone;

WhisperGlossaryPrompt samplePrompt() {
  WhisperGlossaryPrompt prompt;
  prompt.text = "Acme, Zed";
  prompt.tokens = {32, 65, 99, 109, 101};
  prompt.includedTermCount = 2;
  prompt.totalTermCount = 3;
  return prompt;
}

WhisperGlossaryDecodingOptions options() {
  WhisperGlossaryDecodingOptions o;
  o.decode.language = "en";
  o.decode.tokenTimestamps = true;
  return o;
}

ScriptedWhisperDecoder::Script echoPeak() {
  // Names each decoded piece by its loudness, so a result can be traced to its chunk.
  return [](const ScriptedDecodeCall& call) {
    const int tag = static_cast<int>(std::lround(call.peak() * 100));
    return ScriptedWhisperDecoder::segmentResult(" piece " + std::to_string(tag), 1.0, 2.0);
  };
}

// Speech of distinct loudness separated by long pauses: 0–20 s at 0.3, 50–70 s at 0.5, 100–110 s at
// 0.7. Cut into five chunks, of which two hold only silence.
std::vector<float> threeUtterances() {
  std::vector<float> samples = tone(20, 0.3f);
  testing::append(samples, silence(30));
  testing::append(samples, tone(20, 0.5f));
  testing::append(samples, silence(30));
  testing::append(samples, tone(10, 0.7f));
  testing::append(samples, silence(5));
  return samples;
}

TEST(WhisperGlossaryTranscriptionTest, SilentAudioIsNeverDecoded) {
  ScriptedWhisperDecoder decoder(echoPeak());
  const auto quiet = silence(50);
  const auto outcome =
      WhisperGlossaryTranscription::transcribe(decoder, quiet, options(), samplePrompt(), false);
  EXPECT_TRUE(outcome.results.empty());
  EXPECT_EQ(outcome.skippedSilentChunks, 1);
  EXPECT_EQ(outcome.totalChunks, 1);
  EXPECT_EQ(outcome.promptedChunks, 0);
  EXPECT_TRUE(decoder.calls().empty());
}

TEST(WhisperGlossaryTranscriptionTest, ShortAudioIsOnePieceAndUsesThePromptWhenTheGateAllows) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    bool prompt;
    int expectedPrompted;
  };
  const std::vector<Case> cases = {
      {"loud speech, prompt", tone(5, 0.3f), true, 1},
      // Audible, but below the gate's speech level: decoded without the prompt.
      {"murmur, prompt", tone(5, 0.005f), true, 0},
      {"loud speech, no prompt", tone(5, 0.3f), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWhisperDecoder decoder(echoPeak());
    const auto prompt = c.prompt ? std::optional(samplePrompt()) : std::nullopt;
    const auto outcome =
        WhisperGlossaryTranscription::transcribe(decoder, c.samples, options(), prompt, true);
    ASSERT_EQ(decoder.calls().size(), 1u);
    const auto call = decoder.calls().front();
    EXPECT_EQ(call.samples.size(), c.samples.size());
    EXPECT_EQ(outcome.promptedChunks, c.expectedPrompted);
    EXPECT_EQ(outcome.totalChunks, 1);
    EXPECT_EQ(call.promptTokens.empty(), c.expectedPrompted == 0);
    // The first-token guard goes with the prompt.
    EXPECT_EQ(call.hasLogitsFilter, c.expectedPrompted == 1);
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_DOUBLE_EQ(outcome.results[0].segments[0].start, 1.0);
  }
}

TEST(WhisperGlossaryTranscriptionTest, AudioUnderASecondAndAHalfIsPaddedSoTheEngineDecodesIt) {
  ScriptedWhisperDecoder decoder(echoPeak());
  const auto samples = tone(0.8, 0.3f);
  WhisperGlossaryTranscription::transcribe(decoder, samples, options(), std::nullopt, true);
  ASSERT_EQ(decoder.calls().size(), 1u);
  EXPECT_EQ(decoder.calls()[0].samples.size(), 17600u);
  EXPECT_FLOAT_EQ(decoder.calls()[0].samples.back(), 0.0f);

  ScriptedWhisperDecoder longer(echoPeak());
  const auto twoSeconds = tone(2.0, 0.3f);
  WhisperGlossaryTranscription::transcribe(longer, twoSeconds, options(), std::nullopt, true);
  EXPECT_EQ(longer.calls()[0].samples.size(), twoSeconds.size());
}

TEST(WhisperGlossaryTranscriptionTest, LongAudioIsCutAtPausesAndTimesAreMovedOntoTheRecording) {
  ScriptedWhisperDecoder decoder(echoPeak());
  const auto samples = threeUtterances();
  const auto outcome =
      WhisperGlossaryTranscription::transcribe(decoder, samples, options(), std::nullopt, true);

  // Three stretches of speech; the two pauses and the silence at the end are chunks of their own.
  EXPECT_EQ(outcome.totalChunks, 6);
  EXPECT_EQ(outcome.skippedSilentChunks, 3);
  EXPECT_EQ(outcome.failedChunks, 0);
  EXPECT_EQ(decoder.calls().size(), 3u);
  for (const auto& call : decoder.calls()) EXPECT_LE(call.samples.size(), 480000u);

  // Every utterance is decoded, and each result's times sit at its chunk's offset.
  std::vector<std::string> texts;
  for (const auto& result : outcome.results) {
    ASSERT_EQ(result.segments.size(), 1u);
    EXPECT_DOUBLE_EQ(result.segments[0].start, result.seekTime + 1.0);
    texts.push_back(result.segments[0].text);
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), " piece 30"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), " piece 50"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), " piece 70"), texts.end());
  // The last utterance starts at 100 s; its chunk starts in the pause before it.
  const auto last = std::find_if(outcome.results.begin(), outcome.results.end(),
                                 [](const auto& r) { return r.segments[0].text == " piece 70"; });
  EXPECT_GT(last->seekTime, 70.0);
  EXPECT_LE(last->seekTime, 100.0);
}

// One side of a call: turns of 4 s, each louder than the one before, and the other side's 6 s between.
std::vector<float> oneSideOfACall(int turns) {
  std::vector<float> samples;
  for (int i = 0; i < turns; ++i) {
    testing::append(samples, tone(4, 0.2f + 0.1f * static_cast<float>(i)));
    testing::append(samples, silence(6));
  }
  return samples;
}

TEST(WhisperGlossaryTranscriptionTest, OneSideOfACallIsDecodedWithoutTheOtherSidesTurns) {
  // A segment for every loud stretch of what the decoder hears, named by its loudness.
  ScriptedWhisperDecoder decoder([](const ScriptedDecodeCall& call) {
    WhisperDecodeResult result;
    result.language = "en";
    std::size_t i = 0;
    while (i < call.samples.size()) {
      if (std::fabs(call.samples[i]) < 0.05f) {
        ++i;
        continue;
      }
      const std::size_t from = i;
      float peak = 0;
      std::size_t quiet = 0;
      for (; i < call.samples.size() && quiet < 1600; ++i) {
        quiet = std::fabs(call.samples[i]) < 0.05f ? quiet + 1 : 0;
        peak = std::max(peak, std::fabs(call.samples[i]));
      }
      auto one = ScriptedWhisperDecoder::segmentResult(" turn " + std::to_string(std::lround(peak * 10)),
                                                       static_cast<double>(from) / 16000 + 0.1,
                                                       static_cast<double>(i - quiet) / 16000 - 0.1);
      result.segments.push_back(one.segments[0]);
    }
    return result;
  });
  const auto samples = oneSideOfACall(6);
  const auto outcome = WhisperGlossaryTranscription::transcribe(decoder, samples, options(), std::nullopt, true);

  // Six turns and half a second of quiet around each fit one window: one encoder pass, where
  // pieces of the recording as it runs would need two and carry 36 s of the other side's turns.
  ASSERT_EQ(decoder.calls().size(), 1u);
  EXPECT_EQ(decoder.calls()[0].samples.size(), 29u * 16000u + 8000u);
  EXPECT_EQ(outcome.totalChunks, 7);
  EXPECT_EQ(outcome.skippedSilentChunks, 6);
  ASSERT_EQ(outcome.results.size(), 1u);
  EXPECT_DOUBLE_EQ(outcome.results[0].seekTime, 0.0);
  const auto& segments = outcome.results[0].segments;
  ASSERT_EQ(segments.size(), 6u);
  for (std::size_t k = 0; k < segments.size(); ++k) {
    EXPECT_EQ(segments[k].text, " turn " + std::to_string(2 + k));
    EXPECT_NEAR(segments[k].start, 10.0 * static_cast<double>(k) + 0.1, 0.01) << k;
    EXPECT_NEAR(segments[k].end, 10.0 * static_cast<double>(k) + 3.9, 0.01) << k;
  }
}

TEST(WhisperGlossaryTranscriptionTest, ASegmentAcrossTheOtherSidesTurnIsSplitBeforeAWord) {
  // Two turns (0–4 s and 10–14 s) heard as one piece: 0–4.5 s, then 4.5–9.5 s from 9.5 s on.
  std::vector<float> samples = oneSideOfACall(2);
  testing::append(samples, silence(14));
  const auto token = ScriptedWhisperDecoder::timedToken;
  ScriptedWhisperDecoder decoder([&](const ScriptedDecodeCall&) {
    auto result = ScriptedWhisperDecoder::segmentResult(" Good morning. See you", 0.5, 9.0);
    // A word's last piece heard after the join stays with its word.
    result.segments[0].tokens = {token("", 0.5, 0.5),        token(" Good", 0.5, 1.0), token(" morn", 1.0, 1.5),
                                 token("ing.", 4.4, 4.8),    token(" See", 5.0, 5.4),  token(" you", 5.4, 6.0),
                                 token("", 9.0, 9.0)};
    return result;
  });
  for (const bool tokenTimes : {true, false}) {
    SCOPED_TRACE(tokenTimes ? "token times asked for" : "no token times");
    auto o = options();
    o.decode.tokenTimestamps = tokenTimes;
    const auto outcome = WhisperGlossaryTranscription::transcribe(decoder, samples, o, std::nullopt, true);
    EXPECT_TRUE(decoder.calls().back().tokenTimestamps);
    ASSERT_EQ(outcome.results.size(), 1u);
    const auto& segments = outcome.results[0].segments;
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].text, " Good morning.");
    EXPECT_DOUBLE_EQ(segments[0].start, 0.5);
    EXPECT_DOUBLE_EQ(segments[0].end, 4.5);  // "ing." was heard up to the end of the first turn
    EXPECT_EQ(segments[1].text, " See you");
    EXPECT_DOUBLE_EQ(segments[1].start, 10.0);
    EXPECT_DOUBLE_EQ(segments[1].end, 14.0);
    ASSERT_EQ(segments[1].tokens.size(), 3u);
    if (tokenTimes) {
      EXPECT_DOUBLE_EQ(*segments[1].tokens[0].t0, 10.0);
      EXPECT_DOUBLE_EQ(*segments[1].tokens[1].t1, 11.0);
    } else {
      for (const auto& segment : segments) {
        for (const auto& t : segment.tokens) EXPECT_FALSE(t.t0.has_value());
      }
    }
  }
}

TEST(WhisperGlossaryTranscriptionTest, APromptLimitsChunksToTwentySeconds) {
  const auto speech = tone(25, 0.3f);
  ScriptedWhisperDecoder plain(echoPeak());
  auto outcome = WhisperGlossaryTranscription::transcribe(plain, speech, options(), std::nullopt, true);
  EXPECT_EQ(plain.calls().size(), 1u);
  EXPECT_EQ(outcome.totalChunks, 1);

  ScriptedWhisperDecoder prompted(echoPeak());
  outcome = WhisperGlossaryTranscription::transcribe(prompted, speech, options(), samplePrompt(), true);
  EXPECT_EQ(outcome.totalChunks, 2);
  EXPECT_EQ(outcome.promptedChunks, 2);
  for (const auto& call : prompted.calls()) {
    EXPECT_LE(call.samples.size(), 320000u);
    EXPECT_EQ(call.promptTokens, samplePrompt().tokens);
  }
}

TEST(WhisperGlossaryTranscriptionTest, EachChunkPassesThePromptGateOnItsOwn) {
  // Loud speech, a pause, then a long murmur: only the loud chunk is prompted.
  std::vector<float> samples = tone(15, 0.3f);
  testing::append(samples, silence(10));
  testing::append(samples, tone(15, 0.005f));
  ScriptedWhisperDecoder decoder(echoPeak());
  const auto outcome =
      WhisperGlossaryTranscription::transcribe(decoder, samples, options(), samplePrompt(), true);
  EXPECT_EQ(outcome.promptedChunks, 1);
  for (const auto& call : decoder.calls()) {
    const bool loud = call.peak() > 0.1f;
    EXPECT_EQ(call.promptTokens.empty(), !loud) << call.peak();
  }
}

TEST(WhisperGlossaryTranscriptionTest, AFailedChunkIsRetriedAloneWithoutThePromptAndCounted) {
  for (const bool failsTwice : {false, true}) {
    SCOPED_TRACE(failsTwice ? "fails twice" : "recovers");
    std::atomic<int> failures{0};
    ScriptedWhisperDecoder decoder([&](const ScriptedDecodeCall& call) -> WhisperDecodeResult {
      if (std::lround(call.peak() * 100) == 70 && (failsTwice || failures.load() == 0)) {
        ++failures;
        throw WhisperError(WhisperError::Code::decodeFailed,
                           "engine hiccup " + std::to_string(failures.load()));
      }
      return echoPeak()(call);
    });
    std::vector<std::string> log;
    auto o = options();
    o.retryLog = [&](const std::string& line) { log.push_back(line); };
    const auto samples = threeUtterances();
    const auto outcome = WhisperGlossaryTranscription::transcribe(decoder, samples, o, samplePrompt(), true);

    ASSERT_EQ(log.size(), 1u);
    const auto retry = decoder.calls().back();
    EXPECT_TRUE(retry.promptTokens.empty());
    EXPECT_FALSE(retry.hasLogitsFilter);
    bool found = false;
    for (const auto& result : outcome.results) found = found || result.segments[0].text == " piece 70";
    if (failsTwice) {
      EXPECT_EQ(outcome.failedChunks, 1);
      EXPECT_FALSE(found);
      EXPECT_TRUE(log[0].starts_with("\u26A0\uFE0F Whisper VAD chunk 4/4 ")) << log[0];
      EXPECT_NE(log[0].find(" failed after retry: engine hiccup 2"), std::string::npos) << log[0];
    } else {
      EXPECT_EQ(outcome.failedChunks, 0);
      EXPECT_TRUE(found);
      EXPECT_NE(log[0].find("Recovered failed Whisper VAD chunk 4/4 "), std::string::npos) << log[0];
      EXPECT_NE(log[0].find("via sequential retry (initial: engine hiccup 1)"), std::string::npos) << log[0];
    }
    // With the prompt, pieces are at most 20 s: the middle utterance spans two. The prompted count
    // stays with the first decision.
    EXPECT_EQ(outcome.promptedChunks, 4);
  }
}

TEST(WhisperGlossaryTranscriptionTest, FailuresThatARetryCannotMendEndTheTranscription) {
  const auto samples = threeUtterances();
  {
    SCOPED_TRACE("every chunk fails");
    ScriptedWhisperDecoder decoder([](const ScriptedDecodeCall&) -> WhisperDecodeResult {
      throw WhisperError(WhisperError::Code::decodeFailed, "broken");
    });
    EXPECT_THROW(WhisperGlossaryTranscription::transcribe(decoder, samples, options(), std::nullopt, true),
                 WhisperError);
  }
  {
    SCOPED_TRACE("bad options are not retried");
    ScriptedWhisperDecoder decoder([](const ScriptedDecodeCall&) -> WhisperDecodeResult {
      throw WhisperError(WhisperError::Code::invalidOptions, "unknown language");
    });
    try {
      WhisperGlossaryTranscription::transcribe(decoder, samples, options(), std::nullopt, true);
      FAIL() << "no error";
    } catch (const WhisperError& error) {
      EXPECT_EQ(error.kind(), WhisperError::Code::invalidOptions);
    }
    // One batch, no retries.
    EXPECT_LE(decoder.calls().size(), 3u);
  }
}

TEST(WhisperGlossaryTranscriptionTest, StopRequestsAndProgressRefusalsCancel) {
  const auto samples = threeUtterances();
  {
    std::stop_source stop;
    stop.request_stop();
    ScriptedWhisperDecoder decoder(echoPeak());
    EXPECT_THROW(WhisperGlossaryTranscription::transcribe(decoder, samples, options(), std::nullopt, true, {},
                                                          stop.get_token()),
                 WhisperError);
    EXPECT_TRUE(decoder.calls().empty());
  }
  {
    ScriptedWhisperDecoder decoder(echoPeak());
    auto o = options();
    o.concurrentWorkerCount = 1;
    std::vector<WhisperProgress> reports;
    EXPECT_THROW(WhisperGlossaryTranscription::transcribe(decoder, samples, o, std::nullopt, true,
                                                          [&](const WhisperProgress& p) {
                                                            reports.push_back(p);
                                                            return false;
                                                          }),
                 WhisperError);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].completedUnits, 1);
    EXPECT_EQ(decoder.calls().size(), 1u);
  }
}

TEST(WhisperGlossaryTranscriptionTest, OneWorkerDecodesTheChunksInOrderAndReportsEach) {
  ScriptedWhisperDecoder decoder(echoPeak());
  auto o = options();
  o.concurrentWorkerCount = 1;
  std::vector<int> windows;
  const auto samples = threeUtterances();
  const auto outcome = WhisperGlossaryTranscription::transcribe(decoder, samples, o, std::nullopt, true,
                                                                [&](const WhisperProgress& p) {
                                                                  windows.push_back(p.windowId);
                                                                  EXPECT_EQ(p.totalUnits, 3);
                                                                  return true;
                                                                });
  EXPECT_EQ(windows, (std::vector<int>{0, 1, 2}));
  const auto calls = decoder.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NEAR(calls[0].peak(), 0.3f, 0.01f);
  EXPECT_NEAR(calls[1].peak(), 0.5f, 0.01f);
  EXPECT_NEAR(calls[2].peak(), 0.7f, 0.01f);
  ASSERT_EQ(outcome.results.size(), 3u);
  EXPECT_LT(outcome.results[0].seekTime, outcome.results[1].seekTime);
}

TEST(WhisperGlossaryTranscriptionTest, ConcurrencyNeverAsksForMoreThreadsThanCores) {
  struct Case {
    int cores, chunks, cap, parallel, threads;
  };
  for (const auto& c : std::vector<Case>{{2, 16, 0, 1, 2},
                                         {1, 16, 0, 1, 1},
                                         {8, 16, 0, 2, 4},
                                         {8, 1, 0, 1, 4},
                                         {3, 1, 0, 1, 3},
                                         {16, 3, 0, 3, 4},
                                         {64, 40, 0, 4, 4},
                                         {16, 40, 1, 1, 4}}) {
    const auto plan = WhisperGlossaryTranscription::concurrency(c.cores, c.chunks, c.cap);
    EXPECT_EQ(plan.parallelDecodes, c.parallel) << c.cores << " cores, " << c.chunks << " chunks";
    EXPECT_EQ(plan.threadsPerDecode, c.threads) << c.cores << " cores, " << c.chunks << " chunks";
    EXPECT_LE(plan.parallelDecodes * plan.threadsPerDecode, c.cores);
  }
}

TEST(WhisperGlossaryTranscriptionTest, FallbackTemperatureReachesTheSegments) {
  // Repetitive text at temperature 0 compresses too well; the next temperature gives real text.
  ScriptedWhisperDecoder decoder([](const ScriptedDecodeCall& call) {
    if (call.temperature < 0.1f) {
      return ScriptedWhisperDecoder::segmentResult(" la la la la la la la la la la la la la la la la la la",
                                                   0, 2);
    }
    return ScriptedWhisperDecoder::segmentResult(" a real sentence about the budget", 0, 2);
  });
  const auto samples = tone(5, 0.3f);
  const auto outcome =
      WhisperGlossaryTranscription::transcribe(decoder, samples, options(), std::nullopt, true);
  ASSERT_EQ(decoder.calls().size(), 2u);
  EXPECT_FLOAT_EQ(decoder.calls()[1].temperature, 0.2f);
  ASSERT_EQ(outcome.results.size(), 1u);
  EXPECT_FLOAT_EQ(outcome.results[0].segments[0].temperature, 0.2f);
  EXPECT_LT(outcome.results[0].segments[0].compressionRatio, 2.4f);
}

TEST(WhisperGlossaryTranscriptionTest, TheSuppressListHoldsSingleTokenNonSpeechTexts) {
  ScriptedWhisperDecoder decoder(echoPeak());
  // One byte, one token: only "[" and "]" are single tokens; the music signs are several bytes.
  EXPECT_EQ(WhisperGlossaryTranscription::nonSpeechSuppressTokens(decoder), (std::vector<int>{'[', ']'}));
  ScriptedWhisperDecoder withoutTokenizer(echoPeak(), false);
  EXPECT_TRUE(WhisperGlossaryTranscription::nonSpeechSuppressTokens(withoutTokenizer).empty());
  EXPECT_FALSE(WhisperGlossaryTranscription::prompt(withoutTokenizer, {"Acme"}).has_value());
  EXPECT_FALSE(WhisperGlossaryTranscription::prompt(decoder, {}).has_value());
  const auto prompt = WhisperGlossaryTranscription::prompt(decoder, {"Acme", "Zed"});
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->text, "Acme, Zed");
}

TEST(WhisperGlossaryTranscriptionTest, TheFirstTokenGuardForbidsEndOfTextOnlyRightAfterTheHeader) {
  testing::ByteTokenizer tokenizer;
  const auto guard = WhisperGlossaryTranscription::firstTokenGuard(tokenizer, {65, 66});
  const int endOfText = tokenizer.specialTokens().endOfText;
  const int timestamp = tokenizer.specialTokens().timestampBegin;
  struct Case {
    std::vector<int> soFar;
    bool forbidden;
  };
  for (const auto& c : std::vector<Case>{{{}, true},
                                         {{timestamp}, true},
                                         {{tokenizer.specialTokens().noTimestamps}, true},
                                         {{timestamp, 70}, false},
                                         {{timestamp, 70, timestamp + 5}, false}}) {
    std::vector<float> logits(static_cast<std::size_t>(tokenizer.vocabularySize()), 0.0f);
    guard(c.soFar, logits.data(), tokenizer.vocabularySize());
    EXPECT_EQ(std::isinf(logits[static_cast<std::size_t>(endOfText)]), c.forbidden) << c.soFar.size();
  }
}

TEST(WhisperGlossaryTranscriptionTest, RecordingsOfTwentyMinutesAreDecodedInWindowsOfTwoMinutes) {
  platform::TempDir folder;
  // A burst of speech 10 s into every other minute.
  auto makeFile = [&](double seconds) {
    std::vector<float> samples = silence(seconds);
    for (double at = 10; at + 3 < seconds; at += 60) {
      const auto burst = tone(3, 0.4f);
      std::copy(burst.begin(), burst.end(), samples.begin() + static_cast<std::ptrdiff_t>(at * 16000));
    }
    const auto path = folder.path() / ("audio-" + std::to_string(static_cast<int>(seconds)) + ".wav");
    testing::writeWav(path, samples, 16000);
    return path;
  };

  const auto longFile = makeFile(1200);
  ScriptedWhisperDecoder decoder(echoPeak());
  const auto outcome =
      WhisperGlossaryTranscription::transcribe(decoder, longFile, options(), std::nullopt, false);
  // Ten windows, each with two bursts that one piece holds; each window is checked for silence and
  // cut on its own.
  EXPECT_EQ(outcome.results.size(), 10u);
  EXPECT_EQ(decoder.calls().size(), 10u);
  EXPECT_GE(outcome.totalChunks, 10);
  for (std::size_t i = 1; i < outcome.results.size(); ++i) {
    EXPECT_LE(outcome.results[i - 1].seekTime, outcome.results[i].seekTime);
  }
  // The burst at 10 s past minute 19 (1150 s) lies in the tenth window; its time is on the recording.
  const auto& last = outcome.results.back();
  EXPECT_GE(last.seekTime, 1080.0);
  EXPECT_DOUBLE_EQ(last.segments[0].start, last.seekTime + 1.0);
  for (const auto& call : decoder.calls()) EXPECT_LE(call.samples.size(), 120u * 16000u);

  const auto shorterFile = makeFile(1199);
  ScriptedWhisperDecoder whole(echoPeak());
  const auto single =
      WhisperGlossaryTranscription::transcribe(whole, shorterFile, options(), std::nullopt, false);
  // Loaded whole: twenty bursts of 4 s with their margins, seven to a piece; the chunk count is that
  // of one plan for the whole file (the silence between the pieces in 30-s chunks).
  EXPECT_EQ(single.results.size(), 3u);
  EXPECT_GE(single.totalChunks, 40);
}

}  // namespace
}  // namespace murmelvane
