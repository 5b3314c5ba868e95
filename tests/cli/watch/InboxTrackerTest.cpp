// label: unit
// The inbox watcher's own rules: when a dropped file is ready, the safe quarantine, and reading a
// child's last JSON object and standard error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/watch/InboxQuarantine.h"
#include "cli/watch/InboxTracker.h"
#include "cli/watch/WatchStep.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using murmelvane::testing::readFile;
using murmelvane::testing::writeFile;

// Whether the process still runs (a zombie waiting to be reaped does not).
bool isRunning(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

const std::set<std::string> audio = {"m4a", "wav", "mp3"};

class InboxTest : public ::testing::Test {
 protected:
  fs::path inbox() const { return folder_.path() / "inbox"; }
  // A file whose last change is at `base_`.
  fs::path drop(const std::string& name, const std::string& contents = "audio") const {
    writeFile(inbox() / name, contents);
    fs::last_write_time(inbox() / name, base_);
    return inbox() / name;
  }
  std::vector<std::string> ready(InboxTracker& tracker, std::chrono::seconds after) const {
    std::vector<std::string> result;
    for (const auto& file : tracker.readyFiles(inbox(), audio, base_ + after))
      result.push_back(file.filename().string());
    return result;
  }

  platform::TempDir folder_{"murmelvane-inbox-test-"};
  fs::file_time_type base_ = fs::file_time_type::clock::now() - 1h;
};

using Names = std::vector<std::string>;

TEST_F(InboxTest, AFileIsTakenOnTheSecondUnchangedScanOnceItsLastChangeIsFiveSecondsOld) {
  drop("memo.m4a");
  InboxTracker tracker;
  EXPECT_EQ(ready(tracker, 10s), Names{}) << "the first scan only notes it";
  EXPECT_EQ(ready(tracker, 11s), Names{"memo.m4a"});

  // Seen twice unchanged but changed only three seconds ago: it waits.
  InboxTracker recent;
  EXPECT_EQ(ready(recent, 2s), Names{});
  EXPECT_EQ(ready(recent, 3s), Names{});
  EXPECT_EQ(ready(recent, 5s), Names{"memo.m4a"});
}

TEST_F(InboxTest, AFileThatChangesBetweenScansIsNotTaken) {
  const auto file = drop("copying.wav", "a");
  InboxTracker tracker;
  EXPECT_EQ(ready(tracker, 10s), Names{});
  writeFile(file, "ab");
  fs::last_write_time(file, base_);
  EXPECT_EQ(ready(tracker, 20s), Names{}) << "the size changed";
  fs::last_write_time(file, base_ + 1s);
  EXPECT_EQ(ready(tracker, 30s), Names{}) << "the modification time changed";
  EXPECT_EQ(ready(tracker, 40s), Names{"copying.wav"});
}

TEST_F(InboxTest, OnlyNonEmptyVisibleRegularAudioFilesAreTakenInByteOrder) {
  drop("b.MP3");
  drop("a.wav");
  drop("C.m4a");
  drop(".hidden.m4a");
  drop("memo.m4a.part");
  drop("notes.txt");
  drop("empty.m4a", "");
  fs::create_directories(inbox() / "folder.m4a");
  fs::create_directories(inbox() / "failed");
  drop("failed/old.m4a");
  fs::create_symlink(inbox() / "a.wav", inbox() / "link.wav");
  InboxTracker once;
  once.settleSeconds = 0;
  EXPECT_EQ(ready(once, 0s), (Names{"C.m4a", "a.wav", "b.MP3"}));
}

TEST_F(InboxTest, WithoutSettlingEveryFileIsTakenAtOnceUnlessItsTimeLiesAhead) {
  drop("memo.m4a");
  InboxTracker once;
  once.settleSeconds = 0;
  EXPECT_EQ(ready(once, 0s), Names{"memo.m4a"});
  EXPECT_EQ(ready(once, -1s), Names{});
}

TEST_F(InboxTest, AFileLeftInTheInboxAfterFailingWaitsUntilItChanges) {
  const auto file = drop("stuck.m4a");
  InboxTracker tracker;
  tracker.settleSeconds = 0;
  EXPECT_EQ(ready(tracker, 1s), Names{"stuck.m4a"});
  tracker.keepAside(file);
  EXPECT_EQ(ready(tracker, 2s), Names{});
  EXPECT_EQ(ready(tracker, 3s), Names{});
  writeFile(file, "a new copy");
  fs::last_write_time(file, base_);
  EXPECT_EQ(ready(tracker, 4s), Names{"stuck.m4a"});
}

TEST_F(InboxTest, AnInboxThatCannotBeListedGivesNothingAndKeepsWhatWasSeen) {
  drop("memo.m4a");
  InboxTracker tracker;
  EXPECT_EQ(ready(tracker, 10s), Names{});
  const auto saved = tracker.lastScan;
  EXPECT_TRUE(tracker.readyFiles(folder_.path() / "gone", audio, base_ + 11s).empty());
  EXPECT_EQ(tracker.lastScan, saved);
}

TEST_F(InboxTest, QuarantineKeepsEveryEarlierFileOfTheSameName) {
  writeFile(inbox() / "failed" / "memo.m4a", "first");
  writeFile(inbox() / "failed" / "memo.m4a.error.txt", "first reason\n");
  EXPECT_EQ(InboxQuarantine::quarantine(drop("memo.m4a", "second"), inbox(), "Not readable"),
            inbox() / "failed" / "memo (2).m4a");
  EXPECT_EQ(InboxQuarantine::quarantine(drop("memo.m4a", "third"), inbox(), "Still not readable"),
            inbox() / "failed" / "memo (3).m4a");
  EXPECT_FALSE(fs::exists(inbox() / "memo.m4a"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"memo.m4a", "first"},      {"memo.m4a.error.txt", "first reason\n"},
      {"memo (2).m4a", "second"}, {"memo (2).m4a.error.txt", "Not readable\n"},
      {"memo (3).m4a", "third"},  {"memo (3).m4a.error.txt", "Still not readable\n"},
  };
  for (const auto& [name, contents] : expected)
    EXPECT_EQ(readFile(inbox() / "failed" / name), contents) << name;

  // A file that already left the inbox still gets its note, under its own name.
  EXPECT_EQ(InboxQuarantine::quarantine(inbox() / "gone.m4a", inbox(), "Moved away"),
            inbox() / "failed" / "gone.m4a");
  EXPECT_EQ(readFile(inbox() / "failed" / "gone.m4a.error.txt"), "Moved away\n");
  // A rerun's note for the same file replaces the older note.
  InboxQuarantine::quarantine(inbox() / "gone.m4a", inbox(), "Moved away again");
  EXPECT_EQ(readFile(inbox() / "failed" / "gone.m4a.error.txt"), "Moved away again\n");

  EXPECT_EQ(InboxQuarantine::numberedName("notes", 2), "notes (2)");
  EXPECT_EQ(InboxQuarantine::numberedName(".hidden", 3), ".hidden (3)");
  EXPECT_EQ(InboxQuarantine::numberedName("a.b.wav", 2), "a.b (2).wav");
}

TEST_F(InboxTest, QuarantineNeverFollowsPlantedLinksNorRemovesAnything) {
  const fs::path outside = folder_.path() / "outside";
  writeFile(outside / "precious.txt", "keep me");

  // A link planted in the file's place stays as it is and the file takes the next name; a link
  // planted in its note's place is replaced as a link.
  const auto file = drop("memo.m4a", "audio");
  fs::create_directories(inbox() / "failed");
  fs::create_symlink(outside / "precious.txt", inbox() / "failed" / "memo.m4a");
  fs::create_symlink(outside / "precious.txt", inbox() / "failed" / "memo (2).m4a.error.txt");
  EXPECT_EQ(InboxQuarantine::quarantine(file, inbox(), "reason"), inbox() / "failed" / "memo (2).m4a");
  EXPECT_EQ(readFile(outside / "precious.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(inbox() / "failed" / "memo.m4a"));
  EXPECT_EQ(readFile(inbox() / "failed" / "memo (2).m4a"), "audio");
  EXPECT_FALSE(fs::is_symlink(inbox() / "failed" / "memo (2).m4a.error.txt"));
  EXPECT_EQ(readFile(inbox() / "failed" / "memo (2).m4a.error.txt"), "reason\n");

  // A folder in the file's place stays with what it holds.
  const auto second = drop("talk.wav");
  writeFile(inbox() / "failed" / "talk.wav" / "inside.txt", "kept");
  EXPECT_EQ(InboxQuarantine::quarantine(second, inbox(), "reason"), inbox() / "failed" / "talk (2).wav");
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(readFile(inbox() / "failed" / "talk.wav" / "inside.txt"), "kept");
}

TEST_F(InboxTest, AFailedFolderThatIsALinkRefusesTheQuarantine) {
  const fs::path outside = folder_.path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(inbox());
  fs::create_symlink(outside, inbox() / "failed");
  const auto file = drop("memo.m4a");
  EXPECT_EQ(InboxQuarantine::quarantine(file, inbox(), "reason"), std::nullopt);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST(WatchStepTest, TheLastObjectIsTheOneTheOutputEndsWith) {
  struct Case {
    std::string output;
    platform::Json expected;
  };
  const std::vector<Case> cases = {
      {"", platform::Json::object()},
      {"progress line\n{\"fullPath\": \"/a\"}\n", {{"fullPath", "/a"}}},
      {"{\"a\": 1}\n{\"b\": {\"c\": 2}}\n  \n", {{"b", {{"c", 2}}}}},
      {"{\"a\": 1}\ntrailing text\n", platform::Json::object()},
      {"[1, 2]", platform::Json::object()},
      {"{\"broken\": \n", platform::Json::object()},
      {std::string("{\"a\": \"\xC3\x28\"}"), platform::Json::object()},
  };
  for (const auto& item : cases)
    EXPECT_EQ(WatchStep::lastJSONObject(item.output), item.expected) << item.output;
}

TEST(WatchStepTest, TheStandardErrorTailSkipsJsonLinesAndKeepsTheLastSix) {
  EXPECT_EQ(WatchStep::standardErrorTail("1\n{\"event\":1}\n2\n\n3\n4\n5\n6\n7\n"), "2\n3\n4\n5\n6\n7");
  EXPECT_EQ(WatchStep::standardErrorTail(""), "");
}

TEST(WatchStepTest, MessagesComeFromTheObjectThenStandardErrorThenTheExitStatus) {
  testing::ScriptsOnPath scripts;
  const auto both =
      scripts.add("both", "#!/bin/sh\necho noise >&2\necho '{\"error\": \"bad\", \"message\": \"m\"}'\n");
  const auto errorOnly = scripts.add("erroronly", "#!/bin/sh\necho '{\"error\": \"broken\"}'\n");
  const auto stderrOnly =
      scripts.add("stderronly", "#!/bin/sh\necho '{\"progress\": 1}' >&2\necho why >&2\nexit 2\n");
  const auto silent = scripts.add("silent", "#!/bin/sh\nexit 1\n");
  const auto fine = scripts.add("fine", "#!/bin/sh\necho '{\"ok\": true}'\n");

  auto result = WatchStep::run(both, {"recap"}, 60s);
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.message, "m");
  result = WatchStep::run(errorOnly, {"recap"}, 60s);
  EXPECT_FALSE(result.succeeded) << "an error key fails a step that exits 0";
  EXPECT_EQ(result.message, "broken");
  result = WatchStep::run(stderrOnly, {"import"}, 60s);
  EXPECT_EQ(result.message, "why");
  result = WatchStep::run(silent, {"transcribe"}, 60s);
  EXPECT_EQ(result.message, "'murmelvane transcribe' exited with status 1");
  result = WatchStep::run(fine, {"rename"}, 60s);
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(result.message, "");
  result = WatchStep::run(scripts.folder() / "missing", {"rename"}, 60s);
  EXPECT_FALSE(result.started);
  EXPECT_FALSE(result.message.empty());
}

TEST(WatchStepTest, AStepThatOverrunsItsLimitIsStoppedWithItsChildren) {
  testing::ScriptsOnPath scripts;
  platform::TempDir folder("murmelvane-watch-step-");
  const fs::path pidFile = folder.path() / "child.pid";
  const auto slow =
      scripts.add("slow", "#!/bin/sh\nsleep 300 &\necho $! > '" + pidFile.string() + "'\nwait\n");
  const auto result = WatchStep::run(slow, {"transcribe"}, 1s);
  EXPECT_FALSE(result.succeeded);
  EXPECT_NE(result.message.find("did not finish within"), std::string::npos) << result.message;
  const pid_t child = std::stoi(readFile(pidFile));
  EXPECT_FALSE(isRunning(child)) << "the step's child was left running";
}

}  // namespace
}  // namespace murmelvane::cli
