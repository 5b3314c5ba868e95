// The freedesktop Trash: home trash records and names, errors, and trashes on other file systems.
// label: integration
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>

#include "platform/Error.h"
#include "platform/TempDir.h"
#include "platform/Trash.h"
#include "support/TestEnvironment.h"

using murmelvane::Error;
using murmelvane::platform::TempDir;
using murmelvane::platform::Trash;
using murmelvane::testing::readFile;
using murmelvane::testing::ScopedEnvironment;
using murmelvane::testing::TemporaryHome;
using murmelvane::testing::writeFile;
namespace fs = std::filesystem;

namespace {

const std::string uid = std::to_string(::geteuid());

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string localNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string percentDecoded(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

struct TrashInfo {
  std::string path;  // as stored (percent-encoded)
  std::string deletionDate;
};

// Parses a .trashinfo record, checking its exact layout.
TrashInfo readTrashInfo(const fs::path& file) {
  const std::string text = readFile(file);
  std::smatch match;
  static const std::regex layout("^\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=([^\n]*)\n$");
  EXPECT_TRUE(std::regex_match(text, match, layout)) << text;
  if (match.size() != 3) return {};
  return {match[1], match[2]};
}

fs::path infoFor(const fs::path& trashed) {
  return trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo");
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

constexpr int cannotMount = 77;

// Runs `body` in a child process with its own mount namespace and a fresh tmpfs on `mountPoint`,
// so that items there live on another file system than the home trash. Returns the child's exit
// status: 0 when `body` raised no failure, `cannotMount` when this machine allows no mounts.
int onOtherFileSystem(const fs::path& mountPoint, const std::function<void()>& body) {
  fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "mode=0755") != 0) {
      ::_exit(cannotMount);
    }
    try {
      body();
    } catch (const std::exception& error) {
      ADD_FAILURE() << "exception: " << error.what();
    }
    fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(Trash, MovesAFileIntoTheHomeTrashWithItsRecord) {
  TemporaryHome home;
  const fs::path item = home.writeFile("Documents/Grüße 100% #1.txt", "content");
  const fs::path trash = home.path() / ".local/share/Trash";
  const std::string before = localNow();

  const fs::path trashed = Trash::moveToTrash(item);

  const std::string after = localNow();
  EXPECT_EQ(trashed, trash / "files/Grüße 100% #1.txt");
  EXPECT_FALSE(fs::exists(item));
  EXPECT_EQ(readFile(trashed), "content");
  TrashInfo info = readTrashInfo(trash / "info/Grüße 100% #1.txt.trashinfo");
  EXPECT_EQ(info.path, home.path().string() + "/Documents/Gr%C3%BC%C3%9Fe%20100%25%20%231.txt");
  EXPECT_EQ(percentDecoded(info.path), item.string());
  EXPECT_TRUE(std::regex_match(info.deletionDate, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d")));
  EXPECT_GE(info.deletionDate, before);
  EXPECT_LE(info.deletionDate, after);
  EXPECT_EQ(modeOf(trash), 0700u);
  EXPECT_EQ(modeOf(trash / "files"), 0700u);
  EXPECT_EQ(modeOf(trash / "info"), 0700u);
  EXPECT_EQ(modeOf(infoFor(trashed)), 0600u);
}

TEST(Trash, FollowsXdgDataHome) {
  TemporaryHome home;
  ScopedEnvironment dataHome("XDG_DATA_HOME", (home.path() / "data").string());
  const fs::path item = home.writeFile("notes.md", "n");
  EXPECT_EQ(Trash::moveToTrash(item), home.path() / "data/Trash/files/notes.md");
}

TEST(Trash, TakenNamesGetANumber) {
  TemporaryHome home;
  const fs::path files = home.path() / ".local/share/Trash/files";
  // An entry in files/ without its record (left by some crash) is never replaced.
  writeFile(files / "orphan.txt", "orphan");

  struct Case {
    std::string item;
    bool folder;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"report.txt", false, {"report.txt", "report.2.txt", "report.3.txt"}},
      {"Session 2024", true, {"Session 2024", "Session 2024.2"}},
      {".hidden", false, {".hidden", ".hidden.2"}},
      {"archive.tar.gz", false, {"archive.tar.gz", "archive.tar.2.gz"}},
      {"orphan.txt", false, {"orphan.2.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const fs::path item = home.path() / "Recordings" / c.item;
      if (c.folder) {
        writeFile(item / "audio.wav", std::to_string(i));
      } else {
        writeFile(item, std::to_string(i));
      }
      const fs::path trashed = Trash::moveToTrash(item);
      EXPECT_EQ(trashed, files / c.expected[i]);
      EXPECT_EQ(readFile(c.folder ? trashed / "audio.wav" : trashed), std::to_string(i));
      EXPECT_EQ(percentDecoded(readTrashInfo(infoFor(trashed)).path), item.string());
    }
  }
  EXPECT_EQ(readFile(files / "orphan.txt"), "orphan");
}

TEST(Trash, TrashesASymlinkItselfAndRecordsTheResolvedFolder) {
  TemporaryHome home;
  const fs::path target = home.writeFile("real/target.txt", "target");
  fs::create_symlink(home.path() / "real", home.path() / "alias");
  fs::create_symlink(target, home.path() / "real/link.txt");

  const fs::path trashed = Trash::moveToTrash(home.path() / "alias/link.txt");
  EXPECT_TRUE(fs::is_symlink(trashed));
  EXPECT_EQ(readFile(target), "target");
  EXPECT_FALSE(fs::exists(fs::symlink_status(home.path() / "real/link.txt")));
  EXPECT_EQ(readTrashInfo(infoFor(trashed)).path, home.path().string() + "/real/link.txt");
}

TEST(Trash, FailuresThrowAndLeaveTheItemInPlace) {
  TemporaryHome home;
  const fs::path item = home.writeFile("keep.txt", "keep");

  Error missing = errorFrom([&] { Trash::moveToTrash(home.path() / "absent.txt"); });
  EXPECT_EQ(missing.domain(), "Trash");
  EXPECT_EQ(missing.code(), ENOENT);
  EXPECT_NE(missing.description().find("absent.txt"), std::string::npos);

  EXPECT_EQ(errorFrom([&] { Trash::moveToTrash("/"); }).code(), EINVAL);
  EXPECT_EQ(errorFrom([&] { Trash::moveToTrash(""); }).code(), EINVAL);

  // The home trash cannot be made: its parent is a file.
  writeFile(home.path() / "blocked", "a file");
  {
    ScopedEnvironment dataHome("XDG_DATA_HOME", (home.path() / "blocked/data").string());
    Error blocked = errorFrom([&] { Trash::moveToTrash(item); });
    EXPECT_EQ(blocked.domain(), "Trash");
    EXPECT_EQ(blocked.code(), ENOTDIR);
    EXPECT_EQ(readFile(item), "keep");
  }

  // Moving a folder into its own trash fails, and its record is taken back.
  ScopedEnvironment dataHome("XDG_DATA_HOME", (home.path() / "outer/data").string());
  fs::create_directories(home.path() / "outer/data");
  Error inside = errorFrom([&] { Trash::moveToTrash(home.path() / "outer"); });
  EXPECT_EQ(inside.domain(), "Trash");
  EXPECT_TRUE(fs::is_directory(home.path() / "outer/data"));
  EXPECT_TRUE(fs::is_empty(home.path() / "outer/data/Trash/info"));
}

TEST(Trash, ItemsOnAnotherFileSystemUseTheTrashAtItsTop) {
  TemporaryHome home;
  TempDir mountPoint;
  const fs::path top = mountPoint.path();
  const fs::path homeTrash = home.path() / ".local/share/Trash";

  int status = onOtherFileSystem(top, [&] {
    struct Case {
      std::string name;
      std::function<void()> prepare;
      fs::path expectedTrash;
    };
    const std::vector<Case> cases = {
        {"no .Trash: a private .Trash-uid is made", [] {}, top / (".Trash-" + uid)},
        {"a sticky .Trash",
         [&] {
           fs::create_directory(top / ".Trash");
           ::chmod((top / ".Trash").c_str(), 01777);
         },
         top / ".Trash" / uid},
        {".Trash without the sticky bit is not trusted",
         [&] {
           fs::create_directory(top / ".Trash");
           ::chmod((top / ".Trash").c_str(), 0777);
         },
         top / (".Trash-" + uid)},
        {".Trash as a symlink is not trusted",
         [&] {
           fs::create_directory(top / "elsewhere");
           ::chmod((top / "elsewhere").c_str(), 01777);
           fs::create_directory_symlink(top / "elsewhere", top / ".Trash");
         },
         top / (".Trash-" + uid)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      for (const auto& entry : fs::directory_iterator(top)) fs::remove_all(entry.path());
      c.prepare();
      const fs::path item = top / "Recordings/2024-05-01 Standup/audio.wav";
      writeFile(item, "audio");

      const fs::path trashed = Trash::moveToTrash(item);
      EXPECT_EQ(trashed, c.expectedTrash / "files/audio.wav");
      EXPECT_EQ(readFile(trashed), "audio");
      EXPECT_FALSE(fs::exists(item));
      EXPECT_EQ(modeOf(c.expectedTrash), 0700u);
      // Paths in a volume's own trash are relative to the top of the volume.
      EXPECT_EQ(readTrashInfo(c.expectedTrash / "info/audio.wav.trashinfo").path,
                "Recordings/2024-05-01%20Standup/audio.wav");
      EXPECT_FALSE(fs::exists(homeTrash / "files/audio.wav"));
    }
  });
  if (status == cannotMount) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(status, 0);
}

TEST(Trash, WithoutAUsableTrashOnTheOtherFileSystemTheItemIsCopiedHome) {
  TemporaryHome home;
  TempDir mountPoint;
  const fs::path top = mountPoint.path();
  const fs::path homeTrash = home.path() / ".local/share/Trash";

  int status = onOtherFileSystem(top, [&] {
    struct Case {
      std::string name;
      std::function<void()> block;
    };
    const std::vector<Case> cases = {
        {".Trash-uid is a file", [&] { writeFile(top / (".Trash-" + uid), ""); }},
        {".Trash-uid belongs to someone else",
         [&] {
           fs::create_directory(top / (".Trash-" + uid));
           ASSERT_EQ(::chown((top / (".Trash-" + uid)).c_str(), ::geteuid() + 1000, 0), 0);
         }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      for (const auto& entry : fs::directory_iterator(top)) fs::remove_all(entry.path());
      fs::remove_all(homeTrash);
      c.block();
      const fs::path item = top / "Session";
      writeFile(item / "transcript.txt", "words");
      writeFile(item / "parts/part-1.wav", "audio");
      fs::create_symlink("transcript.txt", item / "link");

      const fs::path trashed = Trash::moveToTrash(item);
      EXPECT_EQ(trashed, homeTrash / "files/Session");
      EXPECT_FALSE(fs::exists(item));
      EXPECT_EQ(readFile(trashed / "transcript.txt"), "words");
      EXPECT_EQ(readFile(trashed / "parts/part-1.wav"), "audio");
      EXPECT_EQ(fs::read_symlink(trashed / "link"), "transcript.txt");
      EXPECT_EQ(readTrashInfo(homeTrash / "info/Session.trashinfo").path, item.string());
    }
  });
  if (status == cannotMount) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(status, 0);
}
