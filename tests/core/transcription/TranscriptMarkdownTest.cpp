// transcript.md and the recap cues: time stamps, language counts, entries, the application's document
// with its speaker labels, and the cue groups a recap reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/transcription/TranscriptMarkdown.h"
#include "platform/Dates.h"

namespace murmelvane {
namespace {

TEST(TranscriptMarkdownTest, TimeStampsAndLanguageCounts) {
  const std::vector<std::pair<double, std::string>> stamps = {
      {0, "00:00"},        {59.9, "00:59"},
      {61, "01:01"},       {3599.99, "59:59"},
      {3600, "1:00:00"},   {3725.4, "1:02:05"},
      {-3, "00:00"},       {std::nan(""), "00:00"},
      {36000, "10:00:00"}, {std::numeric_limits<double>::infinity(), "00:00"}};
  for (const auto& [seconds, text] : stamps)
    EXPECT_EQ(TranscriptMarkdown::timestamp(seconds), text) << seconds;

  EXPECT_EQ(TranscriptMarkdown::detectedLanguagesSummary({}), "unknown");
  EXPECT_EQ(TranscriptMarkdown::detectedLanguagesSummary({{"en", 3}, {"es", 3}, {"de", 5}}),
            "de (5), en (3), es (3)");
  EXPECT_EQ(TranscriptMarkdown::detectedLanguagesSummary({{"unknown", 1}}), "unknown (1)");
}

TEST(TranscriptMarkdownTest, EntriesSkipBlankTextAndCarryTheirLabels) {
  const std::vector<TranscriptMarkdown::Entry> entries = {
      {3725.4, std::string("Dana"), "  Budget first.\n"},
      {10, std::nullopt, " \n\t "},
      {61, std::nullopt, "Then hiring."},
  };
  EXPECT_EQ(TranscriptMarkdown::entries(entries),
            "[1:02:05] Dana: Budget first.\n\n[01:01] Then hiring.\n\n");
  EXPECT_EQ(TranscriptMarkdown::entries({}), "");
}

WhisperTranscriptionResult meeting() {
  WhisperTranscriptionResult result;
  result.language = "en";
  result.requestedLanguage = "auto";
  result.detectedLanguage = "en";
  result.detectedLanguages = {{"en", 3}, {"es", 1}};
  result.segments = {{0.5, 2.0, "Hello team.", {}, std::nullopt},
                     {2.0, 3.5, "Budget first.", {}, std::nullopt},
                     {4.0, 6.0, " ", {}, std::nullopt},
                     {6.0, 8.0, "Thanks, Dana.", {}, std::nullopt},
                     {70.0, 72.0, "Any questions?", {}, std::nullopt}};
  return result;
}

SpeakerAttributionContext speakers() {
  SpeakerAttributionContext context;
  context.headerMarkdown = "\n**Speakers:** Dana, Lee\n  \n**Note:** two voices\n";
  context.labelForSegment = [](double start, double) -> std::optional<std::string> {
    if (start < 4) return "Dana";
    if (start < 10) return "Lee";
    return std::nullopt;
  };
  return context;
}

TEST(TranscriptMarkdownTest, TheApplicationsTranscriptCarriesItsHeaderAndLabelledPieces) {
  const auto generated = platform::Dates::parseISO8601("2026-03-04T09:05:07Z").value();
  const std::string plain = TranscriptMarkdown::applicationDocument(meeting(), "Weekly sync", "base",
                                                                    std::nullopt, generated, "UTC");
  EXPECT_EQ(plain,
            "# Transcript - Weekly sync\n\n**Generated:** 2026-03-04 09:05:07\n**Model:** Whisper base "
            "(local)\n**Language:** en\n**Requested Language:** auto\n**Detected Languages:** en (3), es (1)"
            "\n\n---\n[00:00] Hello team.\n\n[00:02] Budget first.\n\n[00:06] Thanks, Dana.\n\n[01:10] Any "
            "questions?\n\n");

  // A context that splits a segment into pieces is asked instead of the per-segment label.
  auto split = speakers();
  split.resolveSegment = [](const WhisperTranscriptionResult::Segment& segment) {
    std::vector<AttributedSegment> pieces;
    if (segment.text == "Thanks, Dana.") {
      pieces.push_back({{6.0, 6.5, "Thanks,", {}, std::nullopt}, std::string("Lee")});
      pieces.push_back({{6.5, 8.0, "Dana.", {}, std::nullopt}, std::nullopt});
    }
    return pieces;
  };
  const std::string labelled =
      TranscriptMarkdown::applicationDocument(meeting(), "Weekly sync", "base", speakers(), generated, "UTC");
  EXPECT_NE(
      labelled.find("\n\n---\n**Speakers:** Dana, Lee\n  \n**Note:** two voices\n\n---\n\n[00:00] Dana: "
                    "Hello team.\n\n[00:02] Dana: Budget first.\n\n[00:06] Lee: Thanks, Dana.\n\n[01:10] "
                    "Any questions?\n\n"),
      std::string::npos)
      << labelled;
  const std::string pieces =
      TranscriptMarkdown::applicationDocument(meeting(), "Weekly sync", "base", split, generated, "UTC");
  EXPECT_NE(pieces.find("---\n\n[00:06] Lee: Thanks,\n\n[00:06] Dana.\n\n"), std::string::npos) << pieces;
}

TEST(TranscriptMarkdownTest, RecapCuesGroupOneSpeakersLinesWithinTheBudgets) {
  EXPECT_EQ(TranscriptMarkdown::recapInputCues({}, 500, std::nullopt, 30), "WEBVTT\n");

  EXPECT_EQ(
      TranscriptMarkdown::recapInputCues(meeting(), 500, speakers(), 30),
      "WEBVTT\n\nNOTE\n**Speakers:** Dana, Lee\n**Note:** two voices\n**Detected spoken language(s):** en "
      "primary [en (3), es (1)]\n\n00:00:00.500 --> 00:00:03.500\nDana: Hello team. Budget first.\n\n"
      "00:00:06.000 --> 00:00:08.000\nLee: Thanks, Dana.\n\n00:01:10.000 --> 00:01:12.000\nAny "
      "questions?\n\n");

  // A tight character budget keeps every line a cue of its own; the first of a group is always taken.
  const auto tight = TranscriptMarkdown::recapInputCues(meeting(), 5, std::nullopt, 30);
  EXPECT_NE(tight.find("00:00:00.500 --> 00:00:02.000\nHello team.\n\n00:00:02.000 --> 00:00:03.500\nBudget "
                       "first.\n\n"),
            std::string::npos)
      << tight;
}

TEST(TranscriptMarkdownTest, TheSpokenLanguageLine) {
  auto result = meeting();
  EXPECT_EQ(TranscriptMarkdown::spokenLanguageLine(result),
            "**Detected spoken language(s):** en primary [en (3), es (1)]");
  result.detectedLanguages = {{"en", 3}, {"unknown", 2}, {"es", 0}};
  EXPECT_EQ(TranscriptMarkdown::spokenLanguageLine(result), "**Detected spoken language:** en");
  result.detectedLanguage = "unknown";
  EXPECT_FALSE(TranscriptMarkdown::spokenLanguageLine(result));
  result.detectedLanguage = " ";
  EXPECT_FALSE(TranscriptMarkdown::spokenLanguageLine(result));
}

}  // namespace
}  // namespace murmelvane
