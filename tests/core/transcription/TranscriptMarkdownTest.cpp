// transcript.md's pieces that both programs share: time stamps, language counts and the entries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/transcription/TranscriptMarkdown.h"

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

}  // namespace
}  // namespace murmelvane
