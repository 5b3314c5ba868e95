// The application's transcription: the settings it decodes with, a recording or samples through the
// chunk loop with progress, and the two capture channels transcribed apart and merged; on a scripted
// decoder, so the rules around the engine can be checked exactly.
// label: integration
#include "core/transcription/WhisperTranscription.h"

#include <gtest/gtest.h>

#include "platform/TempDir.h"
#include "support/ScriptedWhisperDecoder.h"
#include "support/TestAudio.h"

namespace murmelvane {
namespace {

using testing::ScriptedDecodeCall;
using testing::ScriptedWhisperDecoder;

TEST(WhisperTranscriptionTest, DecodingSettings) {
  const auto options = WhisperTranscription::decodingOptions(std::string("de"), {5, 7}, true, 3);
  EXPECT_EQ(options.decode.language, "de");
  EXPECT_TRUE(options.decode.tokenTimestamps);
  EXPECT_FALSE(options.decode.suppressBlank);
  EXPECT_EQ(options.decode.suppressTokens, (std::vector<int>{5, 7}));
  EXPECT_EQ(options.fallback.temperatureFallbackCount, 5);
  EXPECT_FLOAT_EQ(options.fallback.temperatureIncrementOnFallback, 0.2f);
  EXPECT_FLOAT_EQ(options.fallback.compressionRatioThreshold.value_or(0), 2.4f);
  EXPECT_FLOAT_EQ(options.fallback.noSpeechThreshold.value_or(0), 0.6f);
  EXPECT_FLOAT_EQ(options.windowClipTime, 0.5f);
  EXPECT_EQ(options.concurrentWorkerCount, 3);
  EXPECT_EQ(options.chunkingStrategy, WhisperChunkingStrategy::voiceActivity);
  EXPECT_EQ(WhisperTranscription::decodingOptions(std::nullopt, {}, false, 0).decode.language, "");
}

TEST(WhisperTranscriptionTest, SamplesAreTranscribedWithProgressAndWithoutAudioItIsAnError) {
  ScriptedWhisperDecoder decoder([](const ScriptedDecodeCall&) {
    return ScriptedWhisperDecoder::segmentResult("Welcome to the planning meeting.", 0, 3);
  });
  WhisperTranscription::Request request;
  request.audioArray = testing::tone(4, 0.4f);
  request.language = "en";
  std::vector<double> progress;
  std::vector<std::string> lines;
  WhisperTranscription::Observer observer{[&](double value) { progress.push_back(value); },
                                          [&](const std::string& line) { lines.push_back(line); }};
  const auto result = WhisperTranscription::transcribe(decoder, request, {"Murmelvane"}, observer);
  ASSERT_EQ(result.segments.size(), 1u);
  EXPECT_EQ(result.segments[0].text, "Welcome to the planning meeting.");
  EXPECT_EQ(result.requestedLanguage, "en");
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_LE(progress.back(), 0.99);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "🎙️ Starting Whisper transcription...");
  EXPECT_EQ(lines.back().rfind("✅ Whisper transcription complete in ", 0), 0u);
  // The glossary went into the prompt of the decode.
  ASSERT_EQ(decoder.calls().size(), 1u);
  EXPECT_FALSE(decoder.calls()[0].promptTokens.empty());

  try {
    WhisperTranscription::transcribe(decoder, WhisperTranscription::Request{}, {});
    FAIL() << "no audio was accepted";
  } catch (const WhisperTranscriptionError& error) {
    EXPECT_EQ(error.code(), WhisperTranscriptionError::noAudioInput);
  }
}

TEST(WhisperTranscriptionTest, ChannelsAreTranscribedApartSilentOnesSkippedAndBleedDropped) {
  // The remote side is the quieter tone: the decoder answers by what it hears.
  ScriptedWhisperDecoder decoder([](const ScriptedDecodeCall& call) {
    if (call.peak() < 0.35f)
      return ScriptedWhisperDecoder::segmentResult("Please review the hiring budget tomorrow.", 0.2, 3.5);
    return ScriptedWhisperDecoder::segmentResult("I will review it after lunch, thanks.", 4.0, 5.5);
  });
  const auto remote = testing::tone(6, 0.3f);
  const auto local = testing::tone(6, 0.6f);
  std::vector<std::string> lines;
  WhisperTranscription::Observer observer{{}, [&](const std::string& line) { lines.push_back(line); }};
  const auto result = WhisperTranscription::transcribeSeparatedChannels(decoder, local, remote, std::nullopt,
                                                                        true, {}, std::nullopt, {}, observer);
  ASSERT_EQ(result.segments.size(), 2u);
  EXPECT_EQ(result.segments[0].channelSource, "Remote");
  EXPECT_EQ(result.segments[1].channelSource, "Local");
  EXPECT_EQ(result.text, "Please review the hiring budget tomorrow. I will review it after lunch, thanks.");
  EXPECT_EQ(result.requestedLanguage, "auto");
  // Remote first; the local side never asks for word timings.
  const auto calls = decoder.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_LT(calls[0].peak(), 0.35f);
  EXPECT_GT(calls[1].peak(), 0.35f);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "🎧 Transcribing isolated Remote channel..."), lines.end());

  // A silent side is not decoded at all.
  ScriptedWhisperDecoder remoteOnly([](const ScriptedDecodeCall&) {
    return ScriptedWhisperDecoder::segmentResult("Please review the hiring budget tomorrow.", 0.2, 3.5);
  });
  const auto one = WhisperTranscription::transcribeSeparatedChannels(
      remoteOnly, testing::silence(6), remote, std::string("en"), false, {}, std::nullopt, {});
  EXPECT_EQ(remoteOnly.calls().size(), 1u);
  ASSERT_EQ(one.segments.size(), 1u);
  EXPECT_EQ(one.segments[0].channelSource, "Remote");

  // The microphone hearing the speakers: the local copy of the remote sentence is left out.
  ScriptedWhisperDecoder bleeding([](const ScriptedDecodeCall&) {
    return ScriptedWhisperDecoder::segmentResult("Please review the hiring budget tomorrow.", 0.2, 3.5);
  });
  const auto merged = WhisperTranscription::transcribeSeparatedChannels(bleeding, local, remote, std::nullopt,
                                                                        false, {}, std::nullopt, {});
  EXPECT_EQ(bleeding.calls().size(), 2u);
  ASSERT_EQ(merged.segments.size(), 1u);
  EXPECT_EQ(merged.segments[0].channelSource, "Remote");
}

TEST(WhisperTranscriptionTest, ARecordingIsReadFromItsFile) {
  ScriptedWhisperDecoder decoder([](const ScriptedDecodeCall&) {
    return ScriptedWhisperDecoder::segmentResult("Recorded words here.", 0.5, 2.5, -0.1f, 0.01f, "de");
  });
  platform::TempDir folder;
  const auto file = folder.path() / "meeting.wav";
  testing::writeWav(file, testing::tone(3, 0.4f, 220, 48000), 48000, 1);
  WhisperTranscription::Request request;
  request.audioPath = file;
  const auto result = WhisperTranscription::transcribe(decoder, request, {});
  ASSERT_EQ(result.segments.size(), 1u);
  EXPECT_EQ(result.segments[0].text, "Recorded words here.");
  EXPECT_EQ(result.requestedLanguage, "auto");
  EXPECT_EQ(result.detectedLanguage, "de");
  // The file reached the decoder as 16 kHz samples.
  ASSERT_EQ(decoder.calls().size(), 1u);
  EXPECT_NEAR(static_cast<double>(decoder.calls()[0].samples.size()), 48000.0, 16000.0);
  EXPECT_NEAR(decoder.calls()[0].peak(), 0.4f, 0.05f);
}

}  // namespace
}  // namespace murmelvane
