// The Recaps library's folder and name rules: year names, roots, relative hints compared by whole
// path components, folder keys, and the titles read back from titled folder and file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/sessions/RecapFolderRules.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

TEST(RecapFolderRulesTest, YearNamesAndRoots) {
  for (const char* year : {"2024", "٢٠٢٤"}) EXPECT_TRUE(RecapFolderRules::isYearFolderName(year)) << year;
  for (const char* other : {"202", "20245", "20a4", "Team", ""}) {
    EXPECT_FALSE(RecapFolderRules::isYearFolderName(other)) << other;
  }

  platform::TempDir data("recap-roots-");
  for (const char* name : {"2024", "2025", "team-sync", ".hidden", "2024a"}) {
    fs::create_directories(data.path() / name);
  }
  writeFile(data.path() / "notes.txt", "a plain file");
  fs::create_directory_symlink(data.path() / "team-sync", data.path() / "linked");
  std::vector<std::string> roots;
  for (const auto& root : RecapFolderRules::libraryRoots(data.path())) roots.push_back(root.filename().string());
  std::sort(roots.begin() + 1, roots.end());
  EXPECT_EQ(roots, (std::vector<std::string>{data.path().filename().string(), "2024a", "linked", "team-sync"}));
  EXPECT_EQ(RecapFolderRules::libraryRoots(data.path() / "missing").size(), 1u)
      << "a data directory that cannot be listed is its own only root";
}

TEST(RecapFolderRulesTest, HintsCompareWholePathComponents) {
  const fs::path data = "/home/ana/Murmelvane-App";
  struct Case {
    fs::path folder;
    std::optional<std::string> hint;
    std::string folderName;
  };
  const std::vector<Case> cases = {
      {data / "2024/05/01/10-30-15", "2024/05/01/10-30-15", "Recordings"},
      {data / "team-sync/2024/05/01/10-30-15", "team-sync/2024/05/01/10-30-15", "team-sync"},
      {data / "2024x/05/01/10-30", "2024x/05/01/10-30", "2024x"},
      {data, std::nullopt, "Recordings"},
      {fs::path("/home/ana/Murmelvane-App/") / "Work/2025/03/14/09-30-00/", "Work/2025/03/14/09-30-00", "Work"},
      {data / "x/../2024/05/01/10-30-15", "2024/05/01/10-30-15", "Recordings"},
      // A sibling whose name only begins like the data directory lies outside it.
      {"/home/ana/Murmelvane-App2/2024/05/01/10-30-15", "/home/ana/Murmelvane-App2/2024/05/01/10-30-15", "home"},
      {"/tmp/elsewhere/s", "/tmp/elsewhere/s", "tmp"},
  };
  for (const Case& c : cases) {
    const auto hint = RecapFolderRules::folderHint(c.folder, data);
    EXPECT_EQ(hint, c.hint) << c.folder;
    EXPECT_EQ(RecapFolderRules::folderName(hint), c.folderName) << c.folder;
  }

  std::vector<RecapSession> sessions(4);
  sessions[0].id = "a", sessions[0].folderHint = "2024/05/01/10-30-15";
  sessions[1].id = "b";
  sessions[2].id = "c", sessions[2].folderHint = "team-sync/2024/05/01/10-30-15";
  sessions[3].id = "d", sessions[3].folderHint = "/2024/05";
  const auto groups = RecapFolderRules::sessionsByFolder(sessions);
  ASSERT_EQ(groups.size(), 2u);
  std::vector<std::string> recordings;
  for (const auto& s : groups.at("Recordings")) recordings.push_back(s.id);
  EXPECT_EQ(recordings, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(groups.at("team-sync").size(), 1u);
}

TEST(RecapFolderRulesTest, TitlesFromFolderAndFileNames) {
  struct FolderCase {
    std::string name;
    std::optional<std::string> title;
  };
  for (const FolderCase& c : std::vector<FolderCase>{
           {"10-30 - Weekly sync", "Weekly sync"},
           {"14-05 -  Planning\t", "Planning"},
           {"10-30-15", std::nullopt},
           {"10-30-15 - Weekly sync", std::nullopt},  // the tool's titled form keeps the seconds
           {"Team - Weekly", std::nullopt},
           {"10-30 -    ", std::nullopt},
           {"1a-30 - X", std::nullopt},
       }) {
    EXPECT_EQ(RecapFolderRules::folderTitle(fs::path("/d/2025/03/04") / c.name), c.title) << c.name;
  }

  struct FileCase {
    std::optional<std::string> name;
    std::optional<std::string> title;
  };
  for (const FileCase& c : std::vector<FileCase>{
           {"2024-05-01_10-30_weekly-sync.recap.md", "Weekly Sync"},
           {"recap.md", std::nullopt},
           {"summary.md", std::nullopt},
           {"Summary.md", std::nullopt},
           {"Team_sync.recap.md", "Team Sync"},
           {"a_b_c_d.recap.md", "C D"},
           {"transcript.md", "Transcript"},
           {"2025-03-04_14-05_q3-BUDGET.transcript.md", "Q3 Budget"},
           {"Weekly sync - recap.md", "Weekly Sync   Recap"},
           {std::nullopt, std::nullopt},
       }) {
    std::optional<fs::path> file;
    if (c.name) file = fs::path("/d/s") / *c.name;
    EXPECT_EQ(RecapFolderRules::fileTitle(file), c.title) << c.name.value_or("(none)");
  }
}

}  // namespace
}  // namespace murmelvane::app
