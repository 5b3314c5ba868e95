// The folder watch: what changes in a watched folder is told with the entry's name and kind (a file
// written and closed, one renamed in, a folder made or removed), never what happens below it or in
// a folder it was not given; a folder that is not there yet is left out until it is handed again;
// a watched folder that goes is told once and no longer watched.
// label: integration
#include "platform/DirectoryWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/TempDir.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;
using Change = DirectoryWatch::Change;

// What the watch told, as it arrives on its thread.
class Told {
 public:
  DirectoryWatch::Changed receiver() {
    return [this](const std::vector<Change>& changes) {
      std::lock_guard lock(mutex_);
      changes_.insert(changes_.end(), changes.begin(), changes.end());
      arrived_.notify_all();
    };
  }
  // Waits until a change satisfying `wanted` came (generous: the machine may be busy).
  bool waitFor(const std::function<bool(const Change&)>& wanted) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return std::any_of(changes_.begin(), changes_.end(), wanted); });
  }
  bool waitFor(const fs::path& folder, const std::string& name, bool isFolder = false) {
    return waitFor([&](const Change& change) {
      return change.folder == folder && change.name == name && change.isFolder == isFolder;
    });
  }
  std::vector<Change> all() {
    std::lock_guard lock(mutex_);
    return changes_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    changes_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Change> changes_;
};

void write(const fs::path& file, const std::string& text) {
  std::ofstream out(file);
  out << text;
}

bool watchedAre(const DirectoryWatch& watch, std::vector<fs::path> expected) {
  std::sort(expected.begin(), expected.end());
  for (int attempt = 0; attempt < 3000; ++attempt) {
    auto now = watch.watched();
    std::sort(now.begin(), now.end());
    if (now == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(DirectoryWatchTest, TellsTheEntriesThatChangeInTheWatchedFoldersOnly) {
  TempDir root;
  const fs::path day = root.path() / "2026/03/04";
  const fs::path other = root.path() / "other";
  fs::create_directories(day);
  fs::create_directories(other);
  Told told;
  DirectoryWatch watch(told.receiver());
  ASSERT_TRUE(watch.isAvailable());
  watch.watch({day, root.path() / "not-yet"});
  ASSERT_TRUE(watchedAre(watch, {day})) << "a folder that is not there is left out";

  // A session folder made, a file written and closed in the watched folder.
  fs::create_directory(day / "10-00-00");
  EXPECT_TRUE(told.waitFor(day, "10-00-00", true));
  write(day / "notes.md", "# Notes\n");
  EXPECT_TRUE(told.waitFor(day, "notes.md"));
  // Written elsewhere and renamed in, as atomic writes do.
  write(other / "recap.md.tmp", "# Recap\n");
  fs::rename(other / "recap.md.tmp", day / "recap.md");
  EXPECT_TRUE(told.waitFor(day, "recap.md"));
  // Below the watched folder, and in a folder not handed: nothing.
  write(day / "10-00-00" / "transcript.md", "text");
  write(other / "transcript.md", "text");
  fs::remove(day / "notes.md");
  ASSERT_TRUE(told.waitFor(day, "notes.md"));  // the removal, told after the two writes above
  for (const Change& change : told.all()) {
    EXPECT_NE(change.name, "transcript.md") << change.folder;
    EXPECT_NE(change.folder, other);
  }

  // Handed again with the folder that is now there, and without the one watched before.
  fs::create_directory(root.path() / "not-yet");
  watch.watch({root.path() / "not-yet", day / "10-00-00"});
  ASSERT_TRUE(watchedAre(watch, {root.path() / "not-yet", day / "10-00-00"}));
  told.clear();
  write(day / "10-00-00" / "metadata.json", "{}");
  EXPECT_TRUE(told.waitFor(day / "10-00-00", "metadata.json"));
  write(day / "ignored.md", "x");
  write(root.path() / "not-yet" / "seen.md", "x");
  ASSERT_TRUE(told.waitFor(root.path() / "not-yet", "seen.md"));
  for (const Change& change : told.all()) EXPECT_NE(change.name, "ignored.md");
}

TEST(DirectoryWatchTest, AWatchedFolderThatGoesIsToldAndWatchedAgainWhenHandedOnceItIsBack) {
  TempDir root;
  const fs::path session = root.path() / "session";
  fs::create_directories(session);
  Told told;
  DirectoryWatch watch(told.receiver());
  watch.watch({session});
  ASSERT_TRUE(watchedAre(watch, {session}));

  fs::remove_all(session);
  EXPECT_TRUE(told.waitFor([&](const Change& change) { return change.folder == session && change.name.empty(); }));
  EXPECT_TRUE(watchedAre(watch, {}));

  fs::create_directories(session);
  watch.watch({session});  // the same set: watched again
  ASSERT_TRUE(watchedAre(watch, {session}));
  told.clear();
  write(session / "transcript.md", "text");
  EXPECT_TRUE(told.waitFor(session, "transcript.md"));
}

}  // namespace
}  // namespace murmelvane::platform
