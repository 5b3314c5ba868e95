// From decoded chunks to a transcription result: the segment filter, language counts, the language vote,
// word timings and the glossary usage record.
#include "core/transcription/WhisperResultAssembler.h"

#include <gtest/gtest.h>

#include "support/ScriptedWhisperDecoder.h"

namespace murmelvane {
namespace {

using platform::WhisperChunkResult;
using platform::WhisperTimedSegment;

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

TEST(WhisperResultAssemblerTest, KeptSegmentsAndTheirLanguagesMakeTheResult) {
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

  const auto result = WhisperResultAssembler::assemble(outcome, "auto", prompt);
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
  EXPECT_FALSE(WhisperResultAssembler::assemble(outcome, "auto", std::nullopt).glossaryPrompt.has_value());
  // The hallucination and the words made of silence count as filtered; the blank segment does not.
  EXPECT_EQ(result.filteredHallucinationSegments, 2);
  EXPECT_TRUE(result.segments[0].words.empty());
}

TEST(WhisperResultAssemblerTest, WordsComeFromTokenTimingsWhenAsked) {
  const auto token = testing::ScriptedWhisperDecoder::timedToken;
  auto timed = segment(0, " Roadmap review today");
  timed.tokens = {token("", 0, 0),                      // a special token
                  token(" Road", -0.1, 0.4),            // a start before 0 is stored as 0
                  token("map", 0.4, 0.7),               // continues the word
                  token(" review", 0.9, 0.8),           // an end before its start is raised to it
                  token(" today", std::nullopt, 1.5)};  // no start: left out
  WhisperTranscriptionOutcome outcome;
  outcome.results = {chunk("en", {timed})};
  const auto result = WhisperResultAssembler::assemble(outcome, "en", std::nullopt, true);
  ASSERT_EQ(result.segments.size(), 1u);
  EXPECT_EQ(result.segments[0].words,
            (std::vector<TimedTranscriptWord>{{"Roadmap", 0, 0.7}, {"review", 0.9, 0.9}}));
}

TEST(WhisperResultAssemblerTest, DominantLanguageRules) {
  EXPECT_EQ(WhisperResultAssembler::dominantLanguage({{"de", 2}, {"en", 2}}, std::nullopt), "de");
  EXPECT_EQ(WhisperResultAssembler::dominantLanguage({{"unknown", 9}, {"en", 1}}, std::nullopt), "en");
  EXPECT_EQ(WhisperResultAssembler::dominantLanguage({{"unknown", 9}}, std::string("es")), "es");
  EXPECT_EQ(WhisperResultAssembler::dominantLanguage({}, std::nullopt), "unknown");
  EXPECT_EQ(WhisperResultAssembler::normalizedLanguage("  EN "), "en");
  EXPECT_EQ(WhisperResultAssembler::normalizedLanguage(" "), "auto");
  EXPECT_EQ(WhisperResultAssembler::normalizedDetectedLanguage(""), "unknown");
}

}  // namespace
}  // namespace murmelvane
