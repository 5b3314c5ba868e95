// A session's summary, the human duration, the total processing time, and the session files as the
// tool finds, names and renames them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "cli/CLIFormat.h"
#include "cli/MetadataTiming.h"
#include "cli/SessionInfo.h"
#include "core/session/SessionFileKind.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::TemporaryHome;

fs::path makeFolder(const TemporaryHome& home, const std::string& relative) {
  const fs::path folder = home.path() / "data" / relative;
  fs::create_directories(folder);
  return folder;
}

TEST(SessionInfoTest, SummaryOfAFullFolder) {
  TemporaryHome home;
  const fs::path folder = makeFolder(home, "2026/03/18/10-14-43 - X");
  testing::writeFile(folder / "recording.wav", std::string(5242880, 'w'));
  testing::writeFile(folder / "2026-03-18_10-14_x.recording.m4a", std::string(1048576, 'm'));
  testing::writeFile(folder / "summary.md", "# recap");
  testing::writeFile(folder / "notes - transcript.md", "text");
  testing::writeFile(folder / "tags.txt", "alpha\n  beta  \n\n\tgamma\r\n");
  testing::writeFile(folder / "metadata.json", R"({"durationSeconds": "12.5", "title": "X"})");

  const SessionInfo info("2026/03/18/10-14-43 - X", folder);
  EXPECT_EQ(info.path, "2026/03/18/10-14-43 - X");
  EXPECT_EQ(info.url, folder);
  EXPECT_EQ(info.audioFile, "2026-03-18_10-14_x.recording.m4a");
  EXPECT_DOUBLE_EQ(info.audioSizeMB, 1.0);
  EXPECT_TRUE(info.hasSummary);
  EXPECT_TRUE(info.hasTranscript);
  // Only spaces and tabs are trimmed: the carriage return stays with its tag.
  EXPECT_EQ(info.tags, (std::vector<std::string>{"alpha", "beta", "gamma\r"}));
  ASSERT_TRUE(info.metadata.has_value());
  EXPECT_EQ((*info.metadata)["title"], "X");
  EXPECT_EQ(info.durationSeconds, 12.5);
}

TEST(SessionInfoTest, AnEmptyOrBrokenFolderLeavesFieldsEmpty) {
  TemporaryHome home;
  const fs::path folder = makeFolder(home, "2026/03/18/10-14-43");
  const SessionInfo empty("p", folder);
  EXPECT_EQ(empty.audioFile, std::nullopt);
  EXPECT_EQ(empty.audioSizeMB, 0);
  EXPECT_FALSE(empty.hasSummary);
  EXPECT_FALSE(empty.hasTranscript);
  EXPECT_TRUE(empty.tags.empty());
  EXPECT_EQ(empty.metadata, std::nullopt);
  EXPECT_EQ(empty.durationSeconds, std::nullopt);

  testing::writeFile(folder / "recording.wav", "");
  testing::writeFile(folder / "metadata.json", "[1, 2]");
  testing::writeFile(folder / "tags.txt", std::string("ok\n\xff\xfe\n"));
  const SessionInfo broken("p", folder);
  EXPECT_EQ(broken.audioFile, "recording.wav");
  EXPECT_EQ(broken.audioSizeMB, 0);
  EXPECT_EQ(broken.metadata, std::nullopt);
  EXPECT_TRUE(broken.tags.empty()) << "a tags file that is not UTF-8 cannot be read";

  const SessionInfo missing("p", folder / "gone");
  EXPECT_EQ(missing.audioFile, std::nullopt);
}

TEST(SessionInfoTest, NumbersFromJsonValues) {
  const struct {
    Json value;
    std::optional<double> expected;
  } cases[] = {
      {12.5, 12.5},
      {7, 7.0},
      {true, 1.0},
      {false, 0.0},
      {"12.5", 12.5},
      {"1e3", 1000.0},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {" 4", std::nullopt},
      {"4 ", std::nullopt},
      {Json::array(), std::nullopt},
      {Json::object(), std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionInfo::doubleValue(&c.value), c.expected) << c.value.dump();
  }
  EXPECT_EQ(SessionInfo::doubleValue(nullptr), std::nullopt);
}

TEST(SessionInfoTest, HumanDurations) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {-3, "0s"},      {0, "0s"},         {42, "42s"},       {59.4, "59s"},
      {59.5, "1m 0s"}, {200, "3m 20s"},   {3599, "59m 59s"}, {3600, "1h 0m"},
      {3900, "1h 5m"}, {90061, "25h 1m"}, {-0.4, "0s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CLIFormat::duration(c.seconds), c.text) << c.seconds;
  }
  // Values no clock could give still produce some text.
  EXPECT_EQ(CLIFormat::duration(std::nan("")), "0s");
  EXPECT_EQ(CLIFormat::duration(-std::numeric_limits<double>::infinity()), "0s");
  EXPECT_FALSE(CLIFormat::duration(std::numeric_limits<double>::infinity()).empty());
  EXPECT_FALSE(CLIFormat::duration(1e300).empty());
}

// A few seconds of audio are kilobytes, and say so: "0.0 MB" reads as an empty file.
TEST(SessionInfoTest, HumanSizesAndCounts) {
  const struct {
    double megabytes;
    const char* text;
  } sizes[] = {
      {0, "0 kB"},
      {-1, "0 kB"},
      {std::nan(""), "0 kB"},
      {1.0 / 1048576, "1 kB"},
      {27943.0 / 1048576, "28 kB"},
      {0.5, "512 kB"},
      {1023.2 / 1024, "1.0 MB"},
      {1, "1.0 MB"},
      {12.34, "12.3 MB"},
  };
  for (const auto& c : sizes) EXPECT_EQ(CLIFormat::fileSize(c.megabytes), c.text) << c.megabytes;
  EXPECT_EQ(CLIFormat::characters(0), "0 chars");
  EXPECT_EQ(CLIFormat::characters(63), "63 chars");
  EXPECT_EQ(CLIFormat::characters(63, false), "63 chars");
  EXPECT_EQ(CLIFormat::characters(1000), "1K chars");
  EXPECT_EQ(CLIFormat::characters(12999, false), "12K");
}

TEST(SessionInfoTest, TotalProcessingTime) {
  const struct {
    const char* metadata;
    std::optional<double> total;  // nullopt: "processingTimeSeconds" as before
  } cases[] = {
      {R"({"whisper": {"commandProcessingTimeSeconds": 12.34, "processingTimeSeconds": 99},
           "ai": {"processingTimeSeconds": 20}, "gemini": {"processingTimeSeconds": 7},
           "fileNamingProcessingTimeSeconds": 1.07})",
       33.4},
      {R"({"gemini": {"processingTimeSeconds": 5}})", 5.0},
      {R"({"whisper": {"processingTimeSeconds": "2.25"}, "ai": {"processingTimeSeconds": "n/a"},
           "gemini": {"processingTimeSeconds": 1}})",
       3.3},
      {R"({"processingTimeSeconds": 8, "whisper": "fast", "ai": [1]})", std::nullopt},
      {R"({"processingTimeSeconds": 8})", std::nullopt},
      {R"({"fileNamingProcessingTimeSeconds": 0.05})", 0.1},
  };
  for (const auto& c : cases) {
    Json metadata = Json::parse(c.metadata);
    const Json before = metadata;
    MetadataTiming::updateKnownTotal(metadata);
    if (c.total) {
      ASSERT_TRUE(metadata["processingTimeSeconds"].is_number()) << c.metadata;
      EXPECT_DOUBLE_EQ(metadata["processingTimeSeconds"].get<double>(), *c.total) << c.metadata;
      Json rest = metadata;
      rest.erase("processingTimeSeconds");
      Json restBefore = before;
      restBefore.erase("processingTimeSeconds");
      EXPECT_EQ(rest, restBefore) << "only the total changes";
    } else {
      EXPECT_EQ(metadata, before) << c.metadata;
    }
  }
}

TEST(SessionInfoTest, FindingAndNamingSessionFiles) {
  TemporaryHome home;
  const fs::path plain = makeFolder(home, "2026/03/18/10-14-43");
  testing::writeFile(plain / "recap.md", "");
  testing::writeFile(plain / "2026-03-18_10-14_sync.recap.md", "");
  EXPECT_EQ(sessionFile(plain, SessionFileKind::summary), plain / "2026-03-18_10-14_sync.recap.md");
  fs::remove(plain / "2026-03-18_10-14_sync.recap.md");
  testing::writeFile(plain / "summary.md", "");
  EXPECT_EQ(sessionFile(plain, SessionFileKind::summary), plain / "recap.md");
  fs::remove(plain / "recap.md");
  fs::remove(plain / "summary.md");
  testing::writeFile(plain / "myrecap.md", "");
  EXPECT_EQ(sessionFile(plain, SessionFileKind::summary), std::nullopt);
  testing::writeFile(plain / "notes - recap.md", "");
  EXPECT_EQ(sessionFile(plain, SessionFileKind::summary), plain / "notes - recap.md");
  fs::remove(plain / "notes - recap.md");

  const fs::path titled = makeFolder(home, "2026/03/18/10-14-43 - Sync");
  EXPECT_EQ(preferredSessionFile(plain, SessionFileKind::summary), plain / "recap.md");
  EXPECT_EQ(preferredSessionFile(titled, SessionFileKind::summary),
            titled / "2026-03-18_10-14_sync.recap.md");
  EXPECT_EQ(preferredSessionFile(plain, SessionFileKind::recordingHealth), plain / ".recording-health.json");
  EXPECT_EQ(preferredSessionFile(titled, SessionFileKind::recordingHealth),
            titled / ".recording-health.json");
  EXPECT_EQ(SessionFileNaming::prefixForFolder(makeFolder(home, "2026/03/18/10-14-43 - ")),
            "2026-03-18_10-14_meeting");
  EXPECT_EQ(SessionFileNaming::prefixForFolder(makeFolder(home, "2026/03/18/10h14 - Sync")), std::nullopt);

  // The tool's kinds leave out the application's recap input.
  const auto& kinds = SessionFileKinds::tool();
  EXPECT_EQ(kinds.size(), 10u);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), SessionFileKind::recapInput), 0);
}

TEST(SessionInfoTest, RenamingFilesAfterATitle) {
  TemporaryHome home;
  const fs::path folder = makeFolder(home, "2026/03/18/10-14-43");
  testing::writeFile(folder / "summary.md", "recap");
  testing::writeFile(folder / "recording.m4a", "audio");
  testing::writeFile(folder / "recording-health.json", "{}");

  EXPECT_EQ(SessionFileNaming::renameFiles(folder, std::optional<std::string>("Q3 Review")),
            "2026-03-18_10-14_q3-review");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".recording-health.json", "2026-03-18_10-14_q3-review.recap.md",
                                             "2026-03-18_10-14_q3-review.recording.m4a"}));
  EXPECT_EQ(testing::readFile(folder / "2026-03-18_10-14_q3-review.recap.md"), "recap");

  // Again with the same title: nothing changes. With another: every prefixed file moves.
  EXPECT_EQ(SessionFileNaming::renameFiles(folder, std::optional<std::string>("Q3 Review")),
            "2026-03-18_10-14_q3-review");
  EXPECT_EQ(SessionFileNaming::renameFiles(folder, std::optional<std::string>("Budget")),
            "2026-03-18_10-14_budget");
  EXPECT_TRUE(fs::exists(folder / "2026-03-18_10-14_budget.recap.md"));
  EXPECT_TRUE(fs::exists(folder / "2026-03-18_10-14_budget.recording.m4a"));
  EXPECT_FALSE(fs::exists(folder / "2026-03-18_10-14_q3-review.recap.md"));

  // Without a title an untitled folder gives no prefix and nothing moves.
  EXPECT_EQ(SessionFileNaming::renameFiles(folder, std::nullopt), std::nullopt);
  EXPECT_TRUE(fs::exists(folder / "2026-03-18_10-14_budget.recap.md"));

  // A long title is cut to 90 characters without a trailing "-".
  const std::string longTitle = std::string(89, 'a') + " b" + std::string(100, 'c');
  const auto prefix = SessionFileNaming::renameFiles(folder, longTitle);
  ASSERT_TRUE(prefix.has_value());
  EXPECT_EQ(*prefix, "2026-03-18_10-14_" + std::string(89, 'a'));
}

}  // namespace
}  // namespace murmelvane::cli
