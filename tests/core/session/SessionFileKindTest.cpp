// Session file kinds: the titled-copy match rule, ranking, lookup, slugs, prefixes and renaming.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/session/SessionFileKind.h"
#include "platform/Dates.h"
#include "support/TestEnvironment.h"

using namespace murmelvane;
namespace fs = std::filesystem;
using murmelvane::testing::TemporaryHome;
using murmelvane::testing::ScopedEnvironment;
using murmelvane::testing::readFile;
using murmelvane::testing::writeFile;

namespace {
struct Folder {
  TemporaryHome home;
  fs::path path;
  explicit Folder(const std::string& relative = "data/2026/03/18/10-14-43") : path(home.path() / relative) {
    fs::create_directories(path);
  }
  void add(const std::string& name, const std::string& contents = "x") const { writeFile(path / name, contents); }
  std::optional<std::string> find(SessionFileKind kind) const {
    auto found = sessionFile(path, kind);
    return found ? std::optional<std::string>(found->filename().string()) : std::nullopt;
  }
};
}  // namespace

TEST(SessionFileNaming, MatchRankTable) {
  struct Case {
    const char* name;
    SessionFileKind kind;
    int rank;
  } cases[] = {
      {"recap.md", SessionFileKind::summary, 1},
      {"2026-03-05_14-03_x.recap.md", SessionFileKind::summary, 0},
      {"Client sync - recap.md", SessionFileKind::summary, 0},
      {"summary.md", SessionFileKind::summary, 3},
      {"x.summary.md", SessionFileKind::summary, 2},
      {"Recap.md", SessionFileKind::summary, 9},
      {"myrecap.md", SessionFileKind::summary, 9},
      {"live-transcript.md", SessionFileKind::transcript, 9},
      {"live-transcript.md", SessionFileKind::liveTranscript, 1},
      {".recording-health.json", SessionFileKind::recordingHealth, 0},
      {"x.recording-health.json", SessionFileKind::recordingHealth, 2},
      {"recording-health.json", SessionFileKind::recordingHealth, 3},
      {".recap-input.vtt", SessionFileKind::recapInput, 0},
      {"recording.m4a", SessionFileKind::recordingWAV, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionFileNaming::matchRank(c.name, c.kind), c.rank) << c.name;
    EXPECT_EQ(SessionFileNaming::matches(c.name, c.kind), c.rank != 9) << c.name;
  }
}

TEST(SessionFileNaming, LookupPrefersTitledThenCurrentThenName) {
  Folder folder;
  EXPECT_FALSE(folder.find(SessionFileKind::summary));
  folder.add("summary.md");
  EXPECT_EQ(folder.find(SessionFileKind::summary), "summary.md");
  folder.add("recap.md");
  EXPECT_EQ(folder.find(SessionFileKind::summary), "recap.md");
  folder.add("b.recap.md");
  folder.add("a.recap.md");
  EXPECT_EQ(folder.find(SessionFileKind::summary), "a.recap.md");
  folder.add(".recording-health.json");
  folder.add("x.recording-health.json");
  EXPECT_EQ(folder.find(SessionFileKind::recordingHealth), ".recording-health.json");
  EXPECT_TRUE(sessionFiles(folder.path / "missing", {SessionFileKind::summary}).empty());
  const auto all = sessionFiles(folder.path, {SessionFileKind::summary});
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all.front().filename(), "a.recap.md");
}

TEST(SessionFileNaming, Slugs) {
  struct Case {
    std::string title;
    std::string slug;
  } cases[] = {
      {"", "meeting"},
      {"?!…", "meeting"},
      {"&", "and"},
      {"Q3 Review & Planning: Acme/Beta", "q3-review-and-planning-acme-beta"},
      {"Équipe Ärger", "equipe-arger"},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionFileNaming::slug(c.title, 90), c.slug) << c.title;
  // 120 characters of cleaned text: the first 90, without a trailing "-".
  std::string longTitle;
  for (int i = 0; i < 30; ++i) longTitle += "abc ";
  const std::string cut = SessionFileNaming::slug(longTitle, 90);
  EXPECT_LE(cut.size(), 90u);
  EXPECT_NE(cut.back(), '-');
  EXPECT_EQ(cut.substr(0, 8), "abc-abc-");
}

TEST(SessionFileNaming, PrefixFromTitleAndTime) {
  ScopedEnvironment tz("TZ", "Europe/Berlin");
  const auto recorded = platform::Dates::parseISO8601("2026-03-05T13:03:00Z");
  ASSERT_TRUE(recorded);
  EXPECT_EQ(SessionFileNaming::prefix("Q3 Review & Planning: Acme/Beta", *recorded),
            "2026-03-05_14-03_q3-review-and-planning-acme-beta");
}

TEST(SessionFileNaming, PrefixFromFolderPath) {
  struct Case {
    const char* path;
    std::optional<std::string> prefix;
  } cases[] = {
      {"/d/2026/03/18/10-14-43 - Weekly Sync & Plans", "2026-03-18_10-14_weekly-sync-and-plans"},
      {"/d/2026/03/18/10-14-43 - ", "2026-03-18_10-14_meeting"},
      {"/d/2026/03/18/10-14-43 - A - B", "2026-03-18_10-14_a-b"},
      {"/d/2026/03/18/10-14-43", std::nullopt},
      {"/d/2026/03/18/10h14 - Sync", std::nullopt},
      {"/d/26/03/18/10-14-43 - Sync", std::nullopt},
      {"03/18/10-14-43 - Sync", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionFileNaming::prefixForFolder(c.path), c.prefix) << c.path;
}

TEST(SessionFileNaming, PreferredFileForNewFiles) {
  Folder untitled("data/2026/03/18/10-14-43");
  EXPECT_EQ(preferredSessionFile(untitled.path, SessionFileKind::summary).filename(), "recap.md");
  Folder titled("data/2026/03/18/10-14-43 - Sync");
  EXPECT_EQ(preferredSessionFile(titled.path, SessionFileKind::summary).filename(), "2026-03-18_10-14_sync.recap.md");
  EXPECT_EQ(preferredSessionFile(titled.path, SessionFileKind::recordingHealth).filename(), ".recording-health.json");
  titled.add("recap.md");
  EXPECT_EQ(preferredSessionFile(titled.path, SessionFileKind::summary).filename(), "recap.md");
}

TEST(SessionFileNaming, ToolRenameMovesBestFileOfEachKind) {
  Folder folder("data/2026/03/18/10-14-43");
  folder.add("summary.md", "recap text");
  folder.add("recording.m4a");
  folder.add("recording-health.json");
  EXPECT_EQ(SessionFileNaming::renameFiles(folder.path, std::optional<std::string>("Q3 Review")),
            "2026-03-18_10-14_q3-review");
  EXPECT_EQ(readFile(folder.path / "2026-03-18_10-14_q3-review.recap.md"), "recap text");
  EXPECT_TRUE(fs::exists(folder.path / "2026-03-18_10-14_q3-review.recording.m4a"));
  EXPECT_TRUE(fs::exists(folder.path / ".recording-health.json"));
  EXPECT_FALSE(fs::exists(folder.path / "summary.md"));

  // Again with the same title: nothing moves. With another title: every prefixed file moves.
  EXPECT_EQ(SessionFileNaming::renameFiles(folder.path, std::optional<std::string>("Q3 Review")),
            "2026-03-18_10-14_q3-review");
  SessionFileNaming::renameFiles(folder.path, std::optional<std::string>("Budget"));
  EXPECT_TRUE(fs::exists(folder.path / "2026-03-18_10-14_budget.recap.md"));
  EXPECT_TRUE(fs::exists(folder.path / "2026-03-18_10-14_budget.recording.m4a"));
  EXPECT_FALSE(SessionFileNaming::renameFiles(folder.home.path() / "x", std::nullopt));
}

TEST(SessionFileNaming, AppRenameSendsAFileInTheWayToTheTrash) {
  ScopedEnvironment tz("TZ", "UTC");
  Folder folder;
  const auto recorded = *platform::Dates::parseISO8601("2026-03-05T14:03:00Z");
  const std::string stem = "2026-03-05_14-03_sync";
  folder.add("transcript.md", "current");
  folder.add(".recap-input.vtt");
  // The target name is taken by an older, different file with a worse rank (legacy form).
  folder.add(stem + ".summary.md", "old");
  folder.add("recap.md", "new");
  EXPECT_EQ(SessionFileNaming::renameFiles(folder.path, recorded, "Sync"), stem);
  EXPECT_EQ(readFile(folder.path / (stem + ".transcript.md")), "current");
  EXPECT_EQ(readFile(folder.path / (stem + ".recap.md")), "new");
  EXPECT_TRUE(fs::exists(folder.path / ".recap-input.vtt"));

  // A different file holding the target name is moved to the Trash, not deleted.
  folder.add("1 - transcript.md", "best");  // rank 0 and sorts before the stem's file
  SessionFileNaming::renameFiles(folder.path, recorded, "Sync");
  EXPECT_EQ(readFile(folder.path / (stem + ".transcript.md")), "best");
  EXPECT_FALSE(fs::exists(folder.path / "1 - transcript.md"));
  EXPECT_EQ(readFile(folder.home.path() / ".local/share/Trash/files" / (stem + ".transcript.md")), "current");
}
