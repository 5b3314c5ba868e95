// The tool's transcriber over a scripted decoder: the prompt from glossary, people and title, the
// segment filter, language counts and the dominant language, and the glossary usage record.
#include "cli/transcribe/CLIWhisperTranscriber.h"

#include <gtest/gtest.h>

#include "platform/TempDir.h"
#include "support/ScriptedWhisperDecoder.h"
#include "support/TestAudio.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::WhisperChunkResult;
using platform::WhisperTimedSegment;
using testing::ScriptedDecodeCall;
using testing::ScriptedWhisperDecoder;

WhisperTimedSegment segment(double start, const std::string& text, float noSpeech = 0.01f,
                            float logProb = -0.2f) {
  WhisperTimedSegment s;
  s.start = start;
  s.end = start + 1;
  s.text = text;
  s.avgLogProb = logProb;
  s.noSpeechProb = noSpeech;
  s.compressionRatio = platform::WhisperFallbackDecoding::compressionRatio(text);
  return s;
}

WhisperChunkResult chunk(const std::string& language, std::vector<WhisperTimedSegment> segments) {
  WhisperChunkResult result;
  result.language = language;
  result.segments = std::move(segments);
  return result;
}

TEST(CLIWhisperTranscriberTest, KeptSegmentsAndTheirLanguagesMakeTheResult) {
  WhisperTranscriptionOutcome outcome;
  outcome.results = {chunk(" DE ", {segment(0, " Guten Morgen zusammen.\n"), segment(1, " \t ")}),
                     chunk("en", {segment(2, " Thank you for watching!")}),  // a hallucination
                     chunk("en", {segment(3, " Fine, let's start."), segment(4, " The numbers look good.")}),
                     chunk("", {segment(5, " Alles klar.")}),
                     chunk("es", {segment(6, " Hola", 0.9f, -0.9f)})};  // silence that became words
  outcome.promptedChunks = 2;
  outcome.totalChunks = 6;
  WhisperGlossaryPrompt prompt;
  prompt.includedTermCount = 3;
  prompt.totalTermCount = 5;

  const auto result = CLIWhisperTranscriber::assemble(outcome, "auto", prompt);
  ASSERT_EQ(result.segments.size(), 4u);
  EXPECT_EQ(result.segments[0].text, "Guten Morgen zusammen.\n");  // spaces trimmed, line breaks kept
  EXPECT_EQ(result.text, "Guten Morgen zusammen.\n Fine, let's start. The numbers look good. Alles klar.");
  EXPECT_EQ(result.detectedLanguages, (std::map<std::string, int>{{"de", 1}, {"en", 2}, {"unknown", 1}}));
  EXPECT_EQ(result.language, "en");
  EXPECT_EQ(result.detectedLanguage, "en");
  EXPECT_EQ(result.requestedLanguage, "auto");
  ASSERT_TRUE(result.glossaryPrompt.has_value());
  EXPECT_EQ(
      result.glossaryPrompt->jsonObject(),
      (platform::Json{{"includedTerms", 3}, {"totalTerms", 5}, {"promptedChunks", 2}, {"totalChunks", 6}}));
  EXPECT_FALSE(CLIWhisperTranscriber::assemble(outcome, "auto", std::nullopt).glossaryPrompt.has_value());
}

TEST(CLIWhisperTranscriberTest, DominantLanguageRules) {
  EXPECT_EQ(CLIWhisperTranscriber::dominantLanguage({{"de", 2}, {"en", 2}}, std::nullopt), "de");
  EXPECT_EQ(CLIWhisperTranscriber::dominantLanguage({{"unknown", 9}, {"en", 1}}, std::nullopt), "en");
  EXPECT_EQ(CLIWhisperTranscriber::dominantLanguage({{"unknown", 9}}, std::string("es")), "es");
  EXPECT_EQ(CLIWhisperTranscriber::dominantLanguage({}, std::nullopt), "unknown");
  EXPECT_EQ(CLIWhisperTranscriber::normalizedLanguage("  EN "), "en");
  EXPECT_EQ(CLIWhisperTranscriber::normalizedLanguage(" "), "auto");
  EXPECT_EQ(CLIWhisperTranscriber::normalizedDetectedLanguage(""), "unknown");
}

TEST(CLIWhisperTranscriberTest, TranscribesAFileWithThePromptAndTheToolsSettings) {
  platform::TempDir folder;
  const fs::path audio = folder.path() / "recording.wav";
  testing::writeWav(audio, testing::tone(4, 0.3f), 16000);
  ScriptedWhisperDecoder decoder([](const ScriptedDecodeCall&) {
    return ScriptedWhisperDecoder::segmentResult(" Acme budget review.", 0.2, 2.0, -0.2f, 0.01f, "es");
  });
  const auto result =
      CLIWhisperTranscriber::transcribe(decoder, audio, " ES ", {"Acme", "acme", "Zed"},
                                        {"Ben Ode <ben@partner.org>"}, std::string("Budget review"));
  const auto calls = decoder.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].language, "es");
  EXPECT_EQ(calls[0].suppressTokens, (std::vector<int>{'[', ']'}));
  // The prompt is " " + the merged terms, one token per byte with this tokenizer.
  const std::string promptText(calls[0].promptTokens.begin(), calls[0].promptTokens.end());
  EXPECT_TRUE(promptText.starts_with(" Acme, Zed, Ben Ode")) << promptText;
  ASSERT_EQ(result.segments.size(), 1u);
  EXPECT_EQ(result.segments[0].text, "Acme budget review.");
  EXPECT_EQ(result.requestedLanguage, "es");
  EXPECT_EQ(result.language, "es");
  ASSERT_TRUE(result.glossaryPrompt.has_value());
  EXPECT_EQ(result.glossaryPrompt->promptedChunks, 1);
  EXPECT_EQ(result.glossaryPrompt->totalChunks, 1);

  // No terms, people or title: no prompt and no usage record.
  ScriptedWhisperDecoder plain(
      [](const ScriptedDecodeCall&) { return ScriptedWhisperDecoder::segmentResult(" Hello.", 0.2, 2.0); });
  const auto bare = CLIWhisperTranscriber::transcribe(plain, audio, "auto", {}, {}, std::nullopt);
  EXPECT_TRUE(plain.calls()[0].promptTokens.empty());
  EXPECT_EQ(plain.calls()[0].language, "");
  EXPECT_FALSE(bare.glossaryPrompt.has_value());
  EXPECT_EQ(bare.requestedLanguage, "auto");

  // Everything filtered out: the requested language stands, or "unknown" for automatic detection.
  ScriptedWhisperDecoder silent([](const ScriptedDecodeCall&) {
    return ScriptedWhisperDecoder::segmentResult(" Thank you.", 0.2, 2.0, -1.5f, 0.95f);
  });
  auto empty = CLIWhisperTranscriber::transcribe(silent, audio, "de", {}, {}, std::nullopt);
  EXPECT_TRUE(empty.segments.empty());
  EXPECT_TRUE(empty.text.empty());
  EXPECT_TRUE(empty.detectedLanguages.empty());
  EXPECT_EQ(empty.language, "de");
  empty = CLIWhisperTranscriber::transcribe(silent, audio, "auto", {}, {}, std::nullopt);
  EXPECT_EQ(empty.language, "unknown");
}

}  // namespace
}  // namespace murmelvane::cli
