// The launch's one walk of the library: the order folders come in, what it lists and what it does
// not enter, and skipping what lies below a folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/session/SessionLibraryWalk.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using Kind = SessionLibraryFolder::Kind;

class SessionLibraryWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFile(root() / "2026/03/05/10-00-00/recording.m4a", "a");
    testing::writeFile(root() / "2026/03/05/10-00-00/.recording-health.json", "{}");
    testing::writeFile(root() / "2026/03/05/10-00-00/.channels/activity.json", "{}");
    testing::writeFile(root() / "2026/03/05/11-00-00/recording.wav", "a");
    testing::writeFile(root() / "2026/03/06/09-00-00/notes/deeper/file.txt", "x");
    testing::writeFile(root() / ".hidden/2026/x.txt", "x");
    testing::writeFile(elsewhere_.path() / "linked/recording.wav", "a");
    testing::writeFile(elsewhere_.path() / "linked/inner/y.txt", "y");
    fs::create_directory_symlink(elsewhere_.path() / "linked", root() / "2026/03/06/linked");
    fs::create_symlink(elsewhere_.path() / "missing", root() / "2026/03/06/dangling");
  }
  fs::path root() const { return folder_.path() / "Recordings"; }
  std::string relative(const fs::path& path) const { return path.lexically_relative(root()).generic_string(); }

  platform::TempDir folder_, elsewhere_;
};

TEST_F(SessionLibraryWalkTest, ListsEveryFolderOnceEachBeforeWhatLiesBelowIt) {
  const auto library = SessionLibraryWalk::walk(root());
  std::vector<std::string> seen;
  for (const auto& folder : library.folders) seen.push_back(relative(folder.path));
  // Hidden folders are listed by their parent, never entered; a link to a folder is listed through
  // it, never walked below; a dangling link is an entry only.
  for (const char* expected : {".", "2026", "2026/03", "2026/03/05", "2026/03/05/10-00-00", "2026/03/05/11-00-00",
                               "2026/03/06", "2026/03/06/09-00-00", "2026/03/06/09-00-00/notes",
                               "2026/03/06/09-00-00/notes/deeper", "2026/03/06/linked"}) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), expected), 1) << expected;
  }
  EXPECT_EQ(seen.size(), 11u);
  for (std::size_t i = 0; i < library.folders.size(); ++i) {
    const auto& folder = library.folders[i];
    // Everything below a folder follows it, up to its subtree's end.
    for (std::size_t j = i + 1; j < folder.subtreeEnd; ++j)
      EXPECT_TRUE(relative(library.folders[j].path).starts_with(relative(folder.path) == "." ? "" : relative(folder.path) + "/"))
          << relative(library.folders[j].path) << " under " << relative(folder.path);
  }

  const auto find = [&](const std::string& path) -> const SessionLibraryFolder& {
    for (const auto& folder : library.folders)
      if (relative(folder.path) == path) return folder;
    throw std::runtime_error("not walked: " + path);
  };
  const auto& session = find("2026/03/05/10-00-00");
  EXPECT_EQ(session.depth, 4u);
  EXPECT_EQ(session.kindOf("recording.m4a"), Kind::file);
  EXPECT_EQ(session.kindOf(".channels"), Kind::folder);
  EXPECT_TRUE(session.contains(".recording-health.json"));
  EXPECT_EQ(session.visibleNames(), std::vector<std::string>{"recording.m4a"});
  // This one leads out of the root, the data folder: listed as refused, never opened.
  const auto& linked = find("2026/03/06/linked");
  EXPECT_TRUE(linked.isLink);
  EXPECT_TRUE(linked.refused);
  EXPECT_TRUE(linked.entries.empty());
  EXPECT_FALSE(session.refused);
  EXPECT_EQ(find("2026/03/06").kindOf("dangling"), Kind::link);
  EXPECT_EQ(find(".").kindOf(".hidden"), Kind::folder);
}

// A link that stays inside the data folder leads nowhere new: listed through it as before, in the
// walk and in the visit alike; one that leads out is listed with nothing in it by both.
TEST_F(SessionLibraryWalkTest, ALinkInsideTheDataFolderIsListedThroughAndOneLeadingOutIsRefused) {
  fs::create_directory_symlink("../05/11-00-00", root() / "2026/03/06/inside");
  const auto check = [&](const SessionLibraryFolder& folder) {
    if (relative(folder.path) == "2026/03/06/inside") {
      EXPECT_TRUE(folder.isLink);
      EXPECT_FALSE(folder.refused);
      EXPECT_TRUE(folder.contains("recording.wav"));
    }
    if (relative(folder.path) == "2026/03/06/linked") {
      EXPECT_TRUE(folder.refused);
      EXPECT_TRUE(folder.entries.empty());
    }
    return true;
  };
  int seen = 0;
  const auto counting = [&](const SessionLibraryFolder& folder) {
    seen += relative(folder.path) == "2026/03/06/inside" || relative(folder.path) == "2026/03/06/linked";
    return check(folder);
  };
  SessionLibraryWalk::walk(root()).forEachBelowRoot(counting);
  SessionLibraryWalk::visitBelowRoot(root(), counting);
  EXPECT_EQ(seen, 4);
}

TEST_F(SessionLibraryWalkTest, ARuleSkipsWhatLiesBelowAFolderAndAMissingRootGivesNothing) {
  const auto library = SessionLibraryWalk::walk(root());
  std::vector<std::string> visited;
  // A rule that stops at a session, as every session rule does.
  library.forEachBelowRoot([&](const SessionLibraryFolder& folder) {
    visited.push_back(relative(folder.path));
    return !folder.contains("notes");
  });
  EXPECT_EQ(std::count(visited.begin(), visited.end(), "2026/03/06/09-00-00"), 1);
  EXPECT_EQ(std::count(visited.begin(), visited.end(), "2026/03/06/09-00-00/notes"), 0);
  EXPECT_EQ(std::count(visited.begin(), visited.end(), "2026/03/06/linked"), 1);

  EXPECT_TRUE(SessionLibraryWalk::walk(folder_.path() / "missing").folders.empty());
}

// A reader that needs each folder once is handed them as they are listed, none kept: the same
// folders, in the same order, with the same listings as the walk holds, a skip honoured alike, and a
// folder that cannot be read handed over empty.
TEST_F(SessionLibraryWalkTest, VisitingAsTheFoldersAreListedSeesWhatTheWalkHolds) {
  fs::create_directories(root() / "2026/03/07/locked");
  fs::permissions(root() / "2026/03/07/locked", fs::perms::none);
  struct Seen {
    std::string path;
    std::size_t depth;
    bool isLink;
    std::vector<std::string> names;
    bool operator==(const Seen&) const = default;
  };
  const auto rule = [&](std::vector<Seen>& seen) {
    return [&](const SessionLibraryFolder& folder) {
      auto names = folder.names();
      std::sort(names.begin(), names.end());
      seen.push_back({relative(folder.path), folder.depth, folder.isLink, names});
      return !folder.contains("notes");
    };
  };
  std::vector<Seen> walked, visited;
  SessionLibraryWalk::walk(root()).forEachBelowRoot(rule(walked));
  SessionLibraryWalk::visitBelowRoot(root(), rule(visited));
  fs::permissions(root() / "2026/03/07/locked", fs::perms::owner_all);
  EXPECT_EQ(visited, walked);
  ASSERT_FALSE(visited.empty());
  EXPECT_EQ(std::count_if(visited.begin(), visited.end(), [](const Seen& seen) { return seen.path == "2026/03/06/linked"; }), 1);
  const auto locked = std::find_if(visited.begin(), visited.end(), [](const Seen& seen) { return seen.path == "2026/03/07/locked"; });
  ASSERT_NE(locked, visited.end());
  // Handed over empty where it cannot be read (root reads it all the same).
  if (::geteuid() != 0) {
    EXPECT_TRUE(locked->names.empty());
  }
  EXPECT_EQ(std::count_if(visited.begin(), visited.end(), [](const Seen& seen) { return seen.path.ends_with("notes"); }), 0);

  bool any = false;
  SessionLibraryWalk::visitBelowRoot(folder_.path() / "missing", [&](const SessionLibraryFolder&) { return any = true; });
  EXPECT_FALSE(any);
}

}  // namespace
}  // namespace murmelvane
