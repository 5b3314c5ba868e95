// label: unit
// The session's outcome files: warnings that accumulate as timestamped lines (also in a titled copy),
// the error report's layout, the completion marker's keys by output kind, and the processed note.
#include "app/pipeline/SessionOutcomeFiles.h"

#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/TempDir.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

std::string outcomeText(const fs::path& file) {
  return platform::AtomicFile::read(file);
}

class SessionOutcomeFilesTest : public ::testing::Test {
 protected:
  fs::path audio() const { return folder_.path() / "recording.m4a"; }
  platform::TempDir folder_;
  platform::FakeClock clock_{platform::TimePoint{std::chrono::seconds(1'797'000'000)}};
};

TEST_F(SessionOutcomeFilesTest, EveryWarningOfARunStaysInTheFileAndInTheRunsText) {
  std::optional<std::string> warnings;
  SessionOutcomeFiles::appendWarning("Calendar match was ambiguous.", warnings, audio(), clock_);
  clock_.advance(std::chrono::seconds(5));
  SessionOutcomeFiles::appendWarning("M4A conversion failed.\nSecond line.", warnings, audio(), clock_);
  EXPECT_EQ(warnings, "Calendar match was ambiguous.\nM4A conversion failed.\nSecond line.");
  EXPECT_EQ(outcomeText(folder_.path() / "warning.txt"),
            "[2026-12-11T14:40:00Z] Calendar match was ambiguous.\n"
            "[2026-12-11T14:40:05Z] M4A conversion failed.\nSecond line.\n");
}

TEST_F(SessionOutcomeFilesTest, ARenamedSessionsWarningsGoToItsTitledCopy) {
  const fs::path titled = folder_.path() / "2026-12-12_08-00_standup.warning.txt";
  platform::AtomicFile::write(titled, "[earlier] first\n");
  SessionOutcomeFiles::writeWarningFile(audio(), "second", clock_);
  EXPECT_EQ(outcomeText(titled), "[earlier] first\n[2026-12-11T14:40:00Z] second\n");
  EXPECT_FALSE(fs::exists(folder_.path() / "warning.txt"));
}

TEST_F(SessionOutcomeFilesTest, TheErrorReportNamesDomainCodeFileSizeAndUnderlyingError) {
  platform::AtomicFile::write(audio(), std::string(5000, 'x'));
  SessionOutcomeFiles::writeErrorFile(audio(), Error("RecorderError", 4, "The conversion failed."), clock_);
  const auto text = outcomeText(folder_.path() / "error.txt");
  EXPECT_EQ(
      text.rfind("Error: The conversion failed.\n\nDomain: RecorderError\nCode: 4\nFile: recording.m4a (4 KB)"
                 "\n\nDetails:\n",
                 0),
      0u);
  EXPECT_NE(text.find("\n\nUnderlying: none\n\nTimestamp: 2026-12-11T14:40:00Z"), std::string::npos);
  EXPECT_EQ(text.back(), 'Z');

  fs::remove(audio());
  auto cause = std::make_shared<Error>("ffmpeg", 1, "exit 1");
  SessionOutcomeFiles::writeErrorFile(audio(), Error("RecorderError", 4, "The conversion failed.", cause),
                                      clock_);
  const auto second = outcomeText(folder_.path() / "error.txt");
  EXPECT_NE(second.find("File: recording.m4a (0 KB)"), std::string::npos);
  EXPECT_NE(second.find("Underlying: ffmpeg 1: exit 1"), std::string::npos);
}

TEST_F(SessionOutcomeFilesTest, TheMarkerNamesTheOutputByItsKind) {
  struct Case {
    std::optional<std::string> output;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"recap.md", {"audioFile", "completedAt", "outputFile", "processingMode", "recapFile", "summaryFile"}},
      {"2026-12-12_08-00_standup.transcript.md",
       {"audioFile", "completedAt", "outputFile", "processingMode", "transcriptFile"}},
      {"notes.txt", {"audioFile", "completedAt", "outputFile", "processingMode"}},
      {std::nullopt, {"audioFile", "completedAt", "processingMode"}},
  };
  for (const auto& c : cases) {
    SessionOutcomeFiles::writeProcessingCompleteMarker(
        folder_.path(), audio(),
        c.output ? std::optional<fs::path>(folder_.path() / *c.output) : std::nullopt, ProcessingMode::hybrid,
        clock_);
    const auto marker = platform::Json::parse(outcomeText(folder_.path() / ".processing-complete.json"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : marker.items()) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.output.value_or("none");
    EXPECT_EQ(marker["processingMode"], "hybrid");
    if (c.output) {
      EXPECT_EQ(marker["outputFile"], *c.output);
    }
  }
  EXPECT_TRUE(SessionOutcomeFiles::isProcessed(folder_.path()));
}

TEST_F(SessionOutcomeFilesTest, ALaterSuccessNotesEachErrorFileOnceAndCreatesNone) {
  SessionOutcomeFiles::markEarlierProblemFilesProcessed(folder_.path(), clock_);
  EXPECT_FALSE(fs::exists(folder_.path() / "error.txt"));

  platform::AtomicFile::write(folder_.path() / "error.txt", "Error: boom");
  SessionOutcomeFiles::markEarlierProblemFilesProcessed(folder_.path(), clock_);
  EXPECT_EQ(
      outcomeText(folder_.path() / "error.txt"),
      "Error: boom\nProcessed afterwards at 2026-12-11T14:40:00Z; this file is kept as the record of the "
      "problem above.\n");
}

}  // namespace
}  // namespace murmelvane::app
