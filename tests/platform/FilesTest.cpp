// Temporary folders and private files, atomic writes, folders written through their descriptor, and
// flock-based locks between threads and processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/HeldFolder.h"
#include "platform/Log.h"
#include "platform/OwnerLock.h"
#include "platform/PrivateFiles.h"
#include "platform/TempDir.h"
#include "platform/audio/RecorderError.h"
#include "support/BackgroundApp.h"
#include "support/TestEnvironment.h"

using murmelvane::Error;
using murmelvane::platform::AtomicFile;
using murmelvane::platform::FileLock;
using murmelvane::platform::TempDir;
using murmelvane::testing::readFile;
using murmelvane::testing::ScopedEnvironment;
using murmelvane::testing::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

template <typename Action>
Error errorFrom(Action action) {
  try {
    action();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "no murmelvane::Error was thrown";
  return Error("", 0, "");
}

}  // namespace

// ---- TempDir

TEST(TempDir, MakesAPrivateFolderUnderTmpdirAndRemovesItWithItsContents) {
  TempDir base;
  ScopedEnvironment tmpdir("TMPDIR", base.path().string());
  fs::path path;
  {
    TempDir folder;
    path = folder.path();
    EXPECT_EQ(path.parent_path(), base.path());
    EXPECT_EQ(path.filename().string().rfind("murmelvane-", 0), 0u) << path;
    EXPECT_EQ(modeOf(path), 0700u);
    writeFile(path / "sub/inner/file.txt", "x");
  }
  EXPECT_FALSE(fs::exists(path));

  TempDir named(base.path(), "murmelvane-export-");
  EXPECT_EQ(named.path().parent_path(), base.path());
  EXPECT_EQ(named.path().filename().string().rfind("murmelvane-export-", 0), 0u);
  named.remove();
  EXPECT_FALSE(fs::exists(named.path()));
}

// Sets a file's or folder's times back, as if nothing had changed in it for `age`.
void ageBy(const fs::path& path, std::chrono::seconds age) {
  const auto at = std::chrono::system_clock::now() - age;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// What a run killed before its folder's destructor ran leaves: the folder with its files, and its
// owner lock, free now that no process holds it.
fs::path leftBehind(const fs::path& parent, const std::string& name, bool withLock = true) {
  const fs::path folder = parent / name;
  writeFile(folder / "prompt.txt", "meeting text");
  if (withLock) writeFile(TempDir::ownerLockOf(folder), "");
  return folder;
}

void ageFolder(const fs::path& folder, std::chrono::seconds age) {
  if (fs::exists(TempDir::ownerLockOf(folder))) ageBy(TempDir::ownerLockOf(folder), age);
  ageBy(folder, age);
}

// The child half of the namespace test: holds a folder from a private process-id namespace until it
// is killed.
TEST(TempDirNamespaceChild, HoldsAFolderUntilKilled) {
  const char* parent = std::getenv("MURMELVANE_TEMPDIR_CHILD_PARENT");
  if (parent == nullptr) GTEST_SKIP() << "runs only as the child of the namespace test";
  TempDir held{fs::path(parent), "murmelvane-"};
  std::fprintf(stderr, "holding %s\n", held.path().c_str());
  std::fflush(stderr);
  std::this_thread::sleep_for(std::chrono::minutes(10));
}

// A run killed before its folders' destructors ran leaves meeting text and audio in the temporary
// folder: the next launch removes our folders whose owner is provably gone, and nothing else.
TEST(TempDir, OnlyProvablyAbandonedFoldersAreRemoved) {
  TempDir base;
  const auto old = std::chrono::seconds(2 * TempDir::abandonedAfter.count());
  const fs::path gone = leftBehind(base.path(), "murmelvane-codex-recap-4242-Ab3xYz");
  const fs::path audio = leftBehind(base.path(), "murmelvane-4243-q1w2e3");
  const fs::path fresh = leftBehind(base.path(), "murmelvane-4244-f1r2s3");  // its owner just ended
  const fs::path legacy = leftBehind(base.path(), "murmelvane-4245-l1e2g3", false);  // nothing proves it
  const fs::path foreign = leftBehind(base.path(), "murmelvane-4246-o1t2h3");
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(TempDir::ownerLockOf(foreign).c_str(), 65534, 65534), 0);
  writeFile(base.path() / "murmelvane-keyring-123456" / "kept", "not ours");
  writeFile(base.path() / "outside" / "kept", "target");
  fs::create_directory_symlink(base.path() / "outside", base.path() / "murmelvane-4247-l1n2k3");
  TempDir mine(base.path(), "murmelvane-export-");
  const fs::path released = TempDir(base.path(), "murmelvane-").release();
  for (const fs::path& folder : {gone, audio, legacy, foreign, mine.path(), released, base.path() / "outside"})
    ageFolder(folder, old);

  EXPECT_EQ(TempDir::removeAbandoned(base.path()), 2u);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(audio));
  EXPECT_FALSE(fs::exists(TempDir::ownerLockOf(gone)));
  EXPECT_TRUE(fs::exists(TempDir::ownerLockOf(mine.path()))) << "a live owner's lock stays";
  EXPECT_FALSE(fs::exists(TempDir::ownerLockOf(released))) << "a released folder has no lock";
  for (const fs::path& kept : {fresh, legacy, foreign, mine.path(), released, base.path() / "outside"})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::exists(base.path() / "murmelvane-keyring-123456" / "kept"));
  fs::remove_all(released);
}

// A process of another process-id namespace that shares the temporary folder (a container, a
// toolbox) has an id that means nothing here, or another process's: its folder stays while it runs
// and goes once it is gone.
TEST(TempDir, AFolderOfALiveProcessInAnotherPidNamespaceIsKept) {
  TempDir base;
  murmelvane::testing::ScopedEnvironment parent("MURMELVANE_TEMPDIR_CHILD_PARENT", base.path().string());
  // The child gets the process id 99991 in its namespace, which cannot exist here.
  murmelvane::testing::BackgroundApp child(
      {"--pid", "--fork", "--mount-proc", "--kill-child", "sh", "-c",
       "echo 99990 > /proc/sys/kernel/ns_last_pid || exit 77; \"$0\" "
       "--gtest_filter=TempDirNamespaceChild.HoldsAFolderUntilKilled; exit $?",
       fs::read_symlink("/proc/self/exe").string()},
      "unshare");
  if (!child.waitFor("holding ", std::chrono::seconds(60))) {
    GTEST_SKIP() << "no private process-id namespace here: " << child.standardError();
  }
  const std::string said = child.standardError();
  const auto at = said.find("holding ");
  const fs::path held = said.substr(at + 8, said.find('\n', at) - at - 8);
  ASSERT_EQ(held.parent_path(), base.path());
  EXPECT_TRUE(held.filename().string().starts_with("murmelvane-99991-")) << held;
  EXPECT_NE(::kill(99991, 0), 0) << "its id names no process here";

  ageFolder(held, std::chrono::hours(1));
  EXPECT_EQ(TempDir::removeAbandoned(base.path()), 0u);
  EXPECT_TRUE(fs::exists(held)) << "removed while its owner ran";

  // Killed: its destructor never ran, and the folder is left with a lock nobody holds.
  child.stop();
  ASSERT_TRUE(murmelvane::testing::eventually([&] {
    const int descriptor = ::open(TempDir::ownerLockOf(held).c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (descriptor >= 0) ::close(descriptor);
    return free;
  }));
  ageFolder(held, std::chrono::hours(1));
  EXPECT_EQ(TempDir::removeAbandoned(base.path()), 1u);
  EXPECT_FALSE(fs::exists(held));
  EXPECT_FALSE(fs::exists(TempDir::ownerLockOf(held))) << "the lock goes with it";
}

// The owner lock tells a running owner from a gone one by the lock alone: a process that holds it
// runs, one killed holding it is gone at once, and only what has no lock beside it is unknown.
TEST(OwnerLock, TellsARunningOwnerFromAGoneOneAndAnUnknownOne) {
  using murmelvane::platform::OwnerLock;
  TempDir base;
  const fs::path owned = base.path() / ".recording-1.m4a";
  EXPECT_EQ(OwnerLock::of(owned).filename(), ".recording-1.m4a.owner");
  EXPECT_EQ(OwnerLock::ownerOf(owned), OwnerLock::Owner::unknown) << "no lock beside it";

  // Another process takes it and holds it until it is killed.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t owner = ::fork();
  if (owner == 0) {
    ::close(ready[0]);
    auto lock = OwnerLock::take(owned);
    const char said = lock ? 'y' : 'n';
    [[maybe_unused]] const auto written = ::write(ready[1], &said, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(said, 'y');
  EXPECT_EQ(OwnerLock::ownerOf(owned), OwnerLock::Owner::running);
  EXPECT_EQ(OwnerLock::ownerOf(owned), OwnerLock::Owner::running) << "a test leaves it as it was";
  EXPECT_FALSE(OwnerLock::take(owned)) << "one owner at a time";
  EXPECT_FALSE(OwnerLock::takeFromGoneOwner(owned, 0s, true)) << "its owner runs";

  ::kill(owner, SIGKILL);
  ::waitpid(owner, nullptr, 0);
  EXPECT_EQ(OwnerLock::ownerOf(owned), OwnerLock::Owner::gone) << "killed holding it: gone at once";
  EXPECT_FALSE(OwnerLock::takeFromGoneOwner(owned, 1h, true)) << "not yet unchanged for an hour";
  {
    auto taken = OwnerLock::takeFromGoneOwner(owned, 0s, true);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(OwnerLock::takeFromGoneOwner(owned, 0s, true)) << "one sweep at a time";
    EXPECT_EQ(OwnerLock::ownerOf(owned), OwnerLock::Owner::running) << "held by the sweep";
  }
  EXPECT_FALSE(fs::exists(OwnerLock::of(owned))) << "the sweep removes it";

  // An owner that lets go removes its lock: nothing is left to mistake for a gone owner.
  {
    auto mine = OwnerLock::take(owned);
    ASSERT_TRUE(mine);
    EXPECT_EQ(OwnerLock::ownerOf(owned), OwnerLock::Owner::running) << "held by another descriptor";
  }
  EXPECT_FALSE(fs::exists(OwnerLock::of(owned)));
  auto left = OwnerLock::take(owned);
  ASSERT_TRUE(left);
  left->leave();
  EXPECT_EQ(OwnerLock::ownerOf(owned), OwnerLock::Owner::gone) << "left free";
}

// Between its making and its taking a lock is free and empty: such a lock is one being taken,
// unless it is old. A link or a folder in its place is no lock.
TEST(OwnerLock, AFreshEmptyLockIsBeingTakenAndAnythingElseIsNoLock) {
  using murmelvane::platform::OwnerLock;
  TempDir base;
  const fs::path owned = base.path() / "folder";
  writeFile(OwnerLock::of(owned), "");
  EXPECT_EQ(OwnerLock::ownerOf(owned), OwnerLock::Owner::running);
  EXPECT_FALSE(OwnerLock::takeFromGoneOwner(owned, 0s, true));
  const auto past = std::chrono::system_clock::now() - 2 * OwnerLock::takingTime;
  const timespec times[2] = {{std::chrono::system_clock::to_time_t(past), 0},
                             {std::chrono::system_clock::to_time_t(past), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, OwnerLock::of(owned).c_str(), times, 0), 0);
  EXPECT_EQ(OwnerLock::ownerOf(owned), OwnerLock::Owner::gone);

  const fs::path linked = base.path() / "linked";
  fs::create_symlink(OwnerLock::of(owned), OwnerLock::of(linked));
  EXPECT_EQ(OwnerLock::ownerOf(linked), OwnerLock::Owner::unknown);
  EXPECT_FALSE(OwnerLock::takeFromGoneOwner(linked, 0s, false));
  const fs::path folder = base.path() / "other";
  fs::create_directory(OwnerLock::of(folder));
  EXPECT_EQ(OwnerLock::ownerOf(folder), OwnerLock::Owner::unknown);
  EXPECT_FALSE(OwnerLock::take(folder));
}

// Whatever stands in a lock's place is refused at once, never waited on, and the log says what it
// is: a FIFO would hold a reader that opened it blocking until someone writes.
TEST(OwnerLock, WhatIsNoLockIsRefusedAtOnceAndSaid) {
  using murmelvane::platform::OwnerLock;
  TempDir base;
  const fs::path logFile = base.path() / "murmelvane.log";
  murmelvane::platform::Log::setLogFile(logFile);
  const fs::path fifo = base.path() / "fifo";
  ASSERT_EQ(::mkfifo(OwnerLock::of(fifo).c_str(), 0600), 0);
  const fs::path linked = base.path() / "linked";
  writeFile(base.path() / "target", "");
  fs::create_symlink(base.path() / "target", OwnerLock::of(linked));
  struct Case {
    fs::path owned;
    const char* kind;
  };
  for (const Case& planted : {Case{fifo, "a FIFO"}, Case{linked, "a link"}}) {
    EXPECT_EQ(OwnerLock::ownerOf(planted.owned), OwnerLock::Owner::unknown) << planted.kind;
    EXPECT_FALSE(OwnerLock::take(planted.owned)) << planted.kind;
    EXPECT_FALSE(OwnerLock::takeFromGoneOwner(planted.owned, 0s, false)) << planted.kind;
    const std::string said =
        "Skipped " + OwnerLock::of(planted.owned).string() + ": it is " + planted.kind + ", not a regular file";
    const std::string log = readFile(logFile);
    std::size_t times = 0;
    for (std::size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) ++times;
    EXPECT_EQ(times, 3u) << log;
  }
  murmelvane::platform::Log::setLogFile({});
  EXPECT_EQ(fs::status(OwnerLock::of(fifo)).type(), fs::file_type::fifo) << "left as it was";
}

TEST(TempDir, ReleaseAndMoveHandOverOwnership) {
  fs::path kept;
  {
    TempDir folder;
    kept = folder.release();
    EXPECT_TRUE(folder.path().empty());
  }
  EXPECT_TRUE(fs::is_directory(kept));
  fs::remove_all(kept);

  fs::path moved;
  {
    TempDir outer;
    {
      TempDir first;
      moved = first.path();
      outer = std::move(first);  // the folder outer had before is removed now
    }
    EXPECT_TRUE(fs::is_directory(moved)) << "the moved-from object removed the folder";
    TempDir constructed(std::move(outer));
    EXPECT_EQ(constructed.path(), moved);
  }
  EXPECT_FALSE(fs::exists(moved));
}

TEST(TempDir, FailsWithAnErrorWhenTheParentIsMissing) {
  TempDir base;
  Error error = errorFrom([&] { TempDir inside(base.path() / "missing", "murmelvane-"); });
  EXPECT_EQ(error.domain(), "TempDir");
  EXPECT_EQ(error.code(), ENOENT);
  EXPECT_NE(error.description().find("missing"), std::string::npos);
}

TEST(TempDir, CreatesDistinctPrivateFiles) {
  TempDir folder;
  std::set<fs::path> paths;
  for (int i = 0; i < 50; ++i) {
    fs::path file = TempDir::createPrivateFile(folder.path(), "murmelvane-audio-", ".wav");
    EXPECT_EQ(file.parent_path(), folder.path());
    const std::string name = file.filename().string();
    EXPECT_EQ(name.rfind("murmelvane-audio-", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".wav");
    EXPECT_GT(name.size(), std::string("murmelvane-audio-.wav").size());
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(fs::file_size(file), 0u);
    paths.insert(file);
  }
  EXPECT_EQ(paths.size(), 50u);

  Error error = errorFrom([&] { TempDir::createPrivateFile(folder.path() / "missing", "x"); });
  EXPECT_EQ(error.domain(), "TempDir");
}

TEST(TempDir, UuidsAreRandomVersion4InUpperCase) {
  const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string uuid = TempDir::uuid();
    EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// ---- AtomicFile

TEST(AtomicFile, WritesAndReplacesWithTheModeAndLeavesNoTemporaryFile) {
  TempDir folder;
  const fs::path file = folder.path() / "settings.json";
  const mode_t oldMask = ::umask(022);
  AtomicFile::write(file, "first", 0644);
  EXPECT_EQ(AtomicFile::read(file), "first");
  EXPECT_EQ(modeOf(file), 0644u);

  // Private unless asked otherwise, whatever the file it replaces had.
  const std::string big(3 * 1024 * 1024 + 17, 'z');
  AtomicFile::write(file, big);
  EXPECT_EQ(AtomicFile::read(file), big);
  EXPECT_EQ(modeOf(file), 0600u);
  AtomicFile::write(file, "");
  EXPECT_EQ(AtomicFile::read(file), "");
  ::umask(oldMask);

  EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"settings.json"});
}

TEST(AtomicFile, FailuresThrowAndLeaveTheOldStateAlone) {
  TempDir folder;
  writeFile(folder.path() / "a-file", "not a folder");
  fs::create_directories(folder.path() / "occupied/child");

  struct Case {
    std::string name;
    fs::path target;
    int code;
  };
  const std::vector<Case> cases = {
      {"parent is a file", folder.path() / "a-file" / "data.json", ENOTDIR},
      {"parent is missing", folder.path() / "missing" / "data.json", ENOENT},
      {"target is a folder", folder.path() / "occupied", EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Error error = errorFrom([&] { AtomicFile::write(c.target, "new content"); });
    EXPECT_EQ(error.domain(), "AtomicFile");
    EXPECT_EQ(error.code(), c.code);
    EXPECT_NE(error.description().find(c.target.string()), std::string::npos) << error.description();
  }
  EXPECT_EQ(readFile(folder.path() / "a-file"), "not a folder");
  EXPECT_TRUE(fs::is_directory(folder.path() / "occupied/child"));
  EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"a-file", "occupied"}));
}

TEST(AtomicFile, AWriteThatFailsHalfwayKeepsTheOldContent) {
  // A file size limit makes write() fail after the temporary file was created, even for root.
  TempDir folder;
  const fs::path file = folder.path() / "metadata.json";
  writeFile(file, "old content");

  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Error error = errorFrom([&] { AtomicFile::write(file, std::string(64 * 1024, 'n')); });
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_EQ(error.domain(), "AtomicFile");
  EXPECT_EQ(error.code(), EFBIG);
  EXPECT_EQ(readFile(file), "old content");
  EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"metadata.json"});
}

TEST(AtomicFile, UnwritableFolderKeepsTheOldContent) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir folder;
  const fs::path file = folder.path() / "metadata.json";
  writeFile(file, "old content");
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  Error error = errorFrom([&] { AtomicFile::write(file, "new"); });
  fs::permissions(folder.path(), fs::perms::owner_all);
  EXPECT_EQ(error.code(), EACCES);
  EXPECT_EQ(readFile(file), "old content");
}

TEST(AtomicFile, ReadReportsMissingFiles) {
  TempDir folder;
  Error error = errorFrom([&] { AtomicFile::read(folder.path() / "absent.json"); });
  EXPECT_EQ(error.domain(), "RegularFile");
  EXPECT_EQ(error.code(), ENOENT);
  EXPECT_NE(error.description().find("absent.json"), std::string::npos);
}

// An interrupted write once left its temporary file (up to tens of megabytes) in the folder forever.
TEST(AtomicFile, AWriteRemovesStaleTemporariesOfOursAndNothingElse) {
  TempDir folder;
  const fs::path outside = folder.path() / "outside.bin";
  writeFile(outside, "not ours to remove");
  const auto old = fs::file_time_type::clock::now() - AtomicFile::staleTemporaryAge - std::chrono::hours(1);
  auto plant = [&](const std::string& name, const std::string& contents, bool stale) {
    writeFile(folder.path() / name, contents);
    if (stale) fs::last_write_time(folder.path() / name, old);
  };
  plant(".recap.md.tmp-0123456789ab", std::string(4096, 'x'), true);      // stale, ours: removed
  plant(".metadata.json.tmp-a1b2c3d4e5f6", "{}", true);                   // another file's: removed too
  plant(".metadata.json.tmp-ffffffffffff", "{}", false);                  // a write in progress: kept
  plant(".notes.tmp-0123456789AB", "upper case", true);                   // not our pattern: kept
  plant(".notes.tmp-0123456789a", "too short", true);                     // not our pattern: kept
  plant("notes.tmp-0123456789ab", "not hidden", true);                    // not our pattern: kept
  plant("..tmp-0123456789ab", "no name", true);                           // not our pattern: kept
  fs::create_symlink(outside, folder.path() / ".link.tmp-0123456789ab");  // a link: never followed
  fs::last_write_time(outside, old);
  fs::create_directory(folder.path() / ".folder.tmp-0123456789ab");  // a folder: kept

  AtomicFile::write(folder.path() / "recap.md", "new recap");

  EXPECT_EQ(
      namesIn(folder.path()),
      (std::set<std::string>{"recap.md", "outside.bin", ".metadata.json.tmp-ffffffffffff",
                             ".notes.tmp-0123456789AB", ".notes.tmp-0123456789a", "notes.tmp-0123456789ab",
                             "..tmp-0123456789ab", ".link.tmp-0123456789ab", ".folder.tmp-0123456789ab"}));
  EXPECT_EQ(readFile(outside), "not ours to remove");
  EXPECT_EQ(AtomicFile::removeStaleTemporaries(folder.path()), 0u);
  EXPECT_EQ(AtomicFile::removeStaleTemporaries(folder.path() / "missing"), 0u);
}

// ---- HeldFolder

// A folder written through its descriptor: its files land in the folder that was opened, whatever
// its path names by now, and the path is known to name another folder (or none) once it moved.
TEST(HeldFolder, WritesIntoTheFolderItHoldsAndKnowsWhenThePathNamesAnother) {
  TempDir base;
  const fs::path path = base.path() / "session";
  fs::create_directory(path);
  const murmelvane::platform::HeldFolder folder(path);
  EXPECT_TRUE(folder.isStillAt());
  folder.write("health.json", "one");
  EXPECT_EQ(readFile(path / "health.json"), "one");
  EXPECT_EQ(modeOf(path / "health.json"), 0600u);
  // A link planted at the name is replaced, never followed.
  fs::create_symlink(base.path() / "elsewhere", path / "planted");
  folder.write("planted", "two");
  EXPECT_FALSE(fs::is_symlink(path / "planted"));
  EXPECT_FALSE(fs::exists(base.path() / "elsewhere"));

  // The folder moves away and an empty one takes its place (a mount point left behind).
  fs::rename(path, base.path() / "moved");
  fs::create_directory(path);
  EXPECT_FALSE(folder.isStillAt());
  folder.write("health.json", "three");
  EXPECT_EQ(readFile(base.path() / "moved" / "health.json"), "three");
  EXPECT_TRUE(fs::is_empty(path)) << "nothing was written where the path leads now";
  for (const auto& entry : fs::directory_iterator(base.path() / "moved"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".health.json.tmp-")) << entry.path();

  // The last write that must land gives the reserve back; a file name is never a path.
  writeFile(base.path() / "moved" / "reserve", "r");
  EXPECT_TRUE(folder.removeFile("reserve"));
  EXPECT_FALSE(folder.removeFile("reserve"));
  EXPECT_THROW(folder.write("../escape", "x"), Error);
  EXPECT_FALSE(fs::exists(base.path() / "escape"));
  fs::remove_all(base.path() / "moved");
  EXPECT_FALSE(folder.isStillAt());
  EXPECT_THROW(folder.write("health.json", "four"), Error);
  EXPECT_THROW(murmelvane::platform::HeldFolder(base.path() / "missing"), Error);
  EXPECT_FALSE(murmelvane::platform::HeldFolder().isStillAt());
}

// A folder no longer at its path was moved or renamed while it is still on the mount its path leads
// to (also a date folder above it renamed); one removed is not, and the words say which.
TEST(HeldFolder, TellsAFolderMovedOrRenamedFromOneThatWentAway) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& base)> change;
    bool moved;
  };
  const std::vector<Case> cases{
      {"renamed in place",
       [](const fs::path& base) { fs::rename(base / "2026/14/session", base / "2026/14/renamed"); }, true},
      {"moved to another folder",
       [](const fs::path& base) {
         fs::create_directories(base / "Trash");
         fs::rename(base / "2026/14/session", base / "Trash/session");
       },
       true},
      {"a folder above renamed", [](const fs::path& base) { fs::rename(base / "2026", base / "2025"); },
       true},
      {"removed", [](const fs::path& base) { fs::remove_all(base / "2026/14/session"); }, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    TempDir base;
    const fs::path path = base.path() / "2026/14/session";
    fs::create_directories(path);
    const murmelvane::platform::HeldFolder folder(path);
    each.change(base.path());
    EXPECT_FALSE(folder.isStillAt());
    EXPECT_EQ(folder.wasMoved(), each.moved);
    const std::string words = murmelvane::platform::RecorderError::makeFolderGone(folder).description();
    const std::string named = "The folder \u201c" + path.string() + "\u201d ";
    EXPECT_TRUE(words.starts_with(named + (each.moved ? "was moved or renamed, so the recording was stopped"
                                                      : "is no longer available (its disk was removed")))
        << words;
  }
}

// A session's own subfolder is made only inside the session folder that is there.
TEST(PrivateFiles, AFolderInsideIsMadeOnlyWhereItsParentIs) {
  TempDir base;
  std::error_code error;
  EXPECT_TRUE(murmelvane::platform::PrivateFiles::createFolderInside(base.path() / ".channels", error));
  EXPECT_EQ(modeOf(base.path() / ".channels"), 0700u);
  EXPECT_TRUE(murmelvane::platform::PrivateFiles::createFolderInside(base.path() / ".channels", error));
  EXPECT_FALSE(murmelvane::platform::PrivateFiles::createFolderInside(
      base.path() / "gone" / "session" / ".channels", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(base.path() / "gone"));
  EXPECT_THROW(
      murmelvane::platform::PrivateFiles::createFolderInsideOrThrow(base.path() / "gone" / ".channels"),
      fs::filesystem_error);
}

// ---- FileLock

TEST(FileLock, LockFileIsAHiddenSiblingCreatedWithItsFolders) {
  EXPECT_EQ(FileLock::lockPathFor("/data/2024/metadata.json"), fs::path("/data/2024/.metadata.json.lock"));
  TempDir folder;
  const fs::path target = folder.path() / "new/folders/settings.json";
  {
    FileLock lock = FileLock::forFile(target);
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(modeOf(folder.path() / "new/folders/.settings.json.lock"), 0600u);
    EXPECT_FALSE(fs::exists(target));
  }
  EXPECT_TRUE(FileLock::onFile(FileLock::lockPathFor(target), FileLock::Mode::exclusive, 0ms));

  writeFile(folder.path() / "a-file", "");
  Error error = errorFrom([&] { FileLock::forFile(folder.path() / "a-file/x.json"); });
  EXPECT_EQ(error.domain(), "FileLock");
}

TEST(FileLock, LocksInOneProcessExcludeEachOtherAcrossThreads) {
  TempDir folder;
  const fs::path target = folder.path() / "metadata.json";
  const fs::path lockFile = FileLock::lockPathFor(target);
  auto tryLock = [&](FileLock::Mode mode, std::chrono::milliseconds timeout = 0ms) {
    bool got = false;
    std::thread([&] { got = FileLock::onFile(lockFile, mode, timeout).has_value(); }).join();
    return got;
  };

  FileLock exclusive = FileLock::forFile(target);
  EXPECT_FALSE(tryLock(FileLock::Mode::exclusive));
  EXPECT_FALSE(tryLock(FileLock::Mode::shared));
  EXPECT_FALSE(tryLock(FileLock::Mode::exclusive, 60ms));  // polls, then gives up
  exclusive.unlock();
  EXPECT_FALSE(exclusive.isHeld());

  {
    FileLock shared = FileLock::forFile(target, FileLock::Mode::shared);
    EXPECT_TRUE(tryLock(FileLock::Mode::shared));
    EXPECT_FALSE(tryLock(FileLock::Mode::exclusive));
  }
  EXPECT_TRUE(tryLock(FileLock::Mode::exclusive));

  // A blocking lock waits until the holder lets go.
  FileLock held = FileLock::forFile(target);
  std::atomic<bool> released{false};
  std::atomic<bool> acquiredBeforeRelease{false};
  std::thread waiter([&] {
    FileLock lock = FileLock::forFile(target);
    acquiredBeforeRelease = !released.load();
  });
  std::this_thread::sleep_for(50ms);
  released = true;
  held.unlock();
  waiter.join();
  EXPECT_FALSE(acquiredBeforeRelease);
}

TEST(FileLock, MovedLocksStayHeldUntilTheLastOwnerGoes) {
  TempDir folder;
  const fs::path lockFile = folder.path() / ".x.lock";
  auto freeNow = [&] {
    bool got = false;
    std::thread([&] { got = FileLock::onFile(lockFile, FileLock::Mode::exclusive, 0ms).has_value(); }).join();
    return got;
  };
  std::optional<FileLock> first = FileLock::onFile(lockFile, FileLock::Mode::exclusive, std::nullopt);
  ASSERT_TRUE(first);
  FileLock second(std::move(*first));
  EXPECT_FALSE(first->isHeld());
  first.reset();
  EXPECT_FALSE(freeNow());

  FileLock other = FileLock::forFile(folder.path() / "other");
  other = std::move(second);  // releases "other", takes over x
  EXPECT_TRUE(
      FileLock::onFile(FileLock::lockPathFor(folder.path() / "other"), FileLock::Mode::exclusive, 0ms));
  EXPECT_FALSE(freeNow());
  other.unlock();
  EXPECT_TRUE(freeNow());
}

TEST(FileLock, ProcessesExcludeEachOther) {
  TempDir folder;
  const fs::path target = folder.path() / "settings.json";
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Holds the lock until the parent says so.
    int status = 0;
    try {
      FileLock lock = FileLock::forFile(target);
      char byte = 'L';
      if (::write(fromChild[1], &byte, 1) != 1) status = 2;
      if (::read(toChild[0], &byte, 1) != 1) status = 3;
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  char byte = 0;
  ASSERT_EQ(::read(fromChild[0], &byte, 1), 1);
  EXPECT_FALSE(FileLock::onFile(FileLock::lockPathFor(target), FileLock::Mode::exclusive, 0ms));
  EXPECT_FALSE(FileLock::onFile(FileLock::lockPathFor(target), FileLock::Mode::shared, 50ms));
  ASSERT_EQ(::write(toChild[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(FileLock::onFile(FileLock::lockPathFor(target), FileLock::Mode::exclusive, 0ms));
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
}

// A holder of a brief lock that was stopped (a tool suspended in a terminal inside its write of the
// preferences) keeps the waiter waiting; the log names the lock and the holder while it waits.
TEST(FileLock, ABriefWaitThatGoesOnIsLoggedWithItsHolder) {
  TempDir folder;
  const fs::path target = folder.path() / "preferences.json";
  const fs::path lockFile = FileLock::lockPathFor(target);
  const fs::path logFile = folder.path() / "murmelvane.log";
  murmelvane::platform::Log::setLogFile(logFile);
  int fromChild[2];
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock lock = FileLock::forFile(target);
    char byte = 'L';
    if (::write(fromChild[1], &byte, 1) != 1) ::_exit(2);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(fromChild[0], &byte, 1), 1);
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    FileLock lock = FileLock::briefly(target);
    taken = lock.isHeld();
  });
  const std::string waiting = "Waiting for " + lockFile.string() + ", held by process " + std::to_string(child);
  const bool said = murmelvane::testing::eventually(
      [&] { return fs::exists(logFile) && readFile(logFile).find(waiting) != std::string::npos; }, 30s);
  EXPECT_FALSE(taken.load());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  waiter.join();
  murmelvane::platform::Log::setLogFile({});
  EXPECT_TRUE(said) << readFile(logFile);
  EXPECT_TRUE(taken.load());
  EXPECT_NE(readFile(logFile).find("Took " + lockFile.string() + " after waiting"), std::string::npos)
      << readFile(logFile);
  for (int fd : fromChild) ::close(fd);
}
