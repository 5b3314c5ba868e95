// Safe reading of files that may have been replaced: FIFOs, devices, links, folders and huge files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/RegularFile.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

using murmelvane::platform::RegularFile;
using murmelvane::platform::RegularFileError;
using murmelvane::platform::TempDir;
using murmelvane::testing::readFile;
using murmelvane::testing::writeFile;
namespace fs = std::filesystem;
using Links = RegularFile::Links;

namespace {

template <typename Action>
RegularFileError failureOf(Action action) {
  try {
    action();
  } catch (const RegularFileError& error) {
    return error;
  }
  ADD_FAILURE() << "no RegularFileError was thrown";
  return RegularFileError(0, "");
}

}  // namespace

TEST(RegularFile, ReadsARegularFileWholeThroughEitherLinkRule) {
  TempDir folder;
  const fs::path file = folder.path() / "recap.md";
  const std::string contents = std::string(200 * 1024, 'r') + "end";
  writeFile(file, contents);
  EXPECT_EQ(RegularFile::read(file, Links::refuse, RegularFile::textLimit), contents);
  EXPECT_EQ(RegularFile::read(file, Links::follow, RegularFile::textLimit), contents);
  writeFile(folder.path() / "empty", "");
  EXPECT_EQ(RegularFile::read(folder.path() / "empty", Links::refuse, 0), "");
}

// Each of these once blocked a command forever (a FIFO) or read until memory ran out (/dev/zero).
TEST(RegularFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir folder;
  const fs::path fifo = folder.path() / "metadata.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path zeroLink = folder.path() / "transcript.md";
  fs::create_symlink("/dev/zero", zeroLink);
  fs::create_directory(folder.path() / "tags.txt");

  struct Case {
    fs::path path;
    Links links;
    int code;
  };
  const Case cases[] = {
      {fifo, Links::refuse, EINVAL},
      {fifo, Links::follow, EINVAL},
      {zeroLink, Links::refuse, ELOOP},
      {zeroLink, Links::follow, EINVAL},
      {"/dev/zero", Links::follow, EINVAL},
      {"/dev/null", Links::follow, EINVAL},
      {folder.path() / "tags.txt", Links::refuse, EISDIR},
      {folder.path() / "absent.json", Links::refuse, ENOENT},
      {folder.path() / "tags.txt" / "inside", Links::refuse, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + (c.links == Links::follow ? " (follow)" : " (refuse)"));
    const RegularFileError error =
        failureOf([&] { RegularFile::read(c.path, c.links, RegularFile::textLimit); });
    EXPECT_EQ(error.domain(), "RegularFile");
    EXPECT_EQ(error.code(), c.code) << error.description();
    EXPECT_EQ(error.isMissing(), c.code == ENOENT);
    EXPECT_NE(error.description().find(c.path.string()), std::string::npos) << error.description();
  }
  // A link of a file name is refused however harmless its target; only the last component counts,
  // so a session folder reached through a linked data directory still reads.
  writeFile(folder.path() / "real/metadata.json", "{}");
  fs::create_symlink(folder.path() / "real/metadata.json", folder.path() / "linked.json");
  EXPECT_EQ(failureOf([&] { RegularFile::read(folder.path() / "linked.json", Links::refuse, 100); }).code(),
            ELOOP);
  EXPECT_EQ(RegularFile::read(folder.path() / "linked.json", Links::follow, 100), "{}");
  fs::create_directory_symlink(folder.path() / "real", folder.path() / "data");
  EXPECT_EQ(RegularFile::read(folder.path() / "data/metadata.json", Links::refuse, 100), "{}");
}

TEST(RegularFile, RefusesFilesOverTheCap) {
  TempDir folder;
  const fs::path file = folder.path() / "settings.json";
  writeFile(file, std::string(4097, '{'));
  EXPECT_EQ(RegularFile::read(file, Links::refuse, 4097).size(), 4097u);
  const RegularFileError error = failureOf([&] { RegularFile::read(file, Links::refuse, 4096); });
  EXPECT_EQ(error.code(), EFBIG);
  EXPECT_NE(error.description().find("4096 bytes"), std::string::npos) << error.description();
  EXPECT_EQ(failureOf([&] { RegularFile::open(file, Links::refuse, 4096); }).code(), EFBIG);

  // A kernel file says it is empty but has content: the cap holds while reading, too.
  EXPECT_FALSE(RegularFile::read("/proc/self/status", Links::follow, RegularFile::textLimit).empty());
  EXPECT_EQ(failureOf([&] { RegularFile::read("/proc/self/status", Links::follow, 16); }).code(), EFBIG);
}

TEST(RegularFile, OpenGivesABlockingDescriptorForReadsAtOffsets) {
  TempDir folder;
  const fs::path file = folder.path() / "recording.wav";
  writeFile(file, "RIFF....WAVEfmt ");
  RegularFile::Descriptor opened = RegularFile::open(file, Links::refuse, RegularFile::audioLimit);
  ASSERT_GE(opened.fd(), 0);
  EXPECT_EQ(opened.size(), 16u);
  EXPECT_EQ(::fcntl(opened.fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(opened.fd(), F_GETFD) & FD_CLOEXEC, 0);
  char bytes[8] = {};
  EXPECT_EQ(RegularFile::readAt(opened, 8, bytes, 4, file), 4u);
  EXPECT_EQ(std::string(bytes, 4), "WAVE");
  EXPECT_EQ(RegularFile::readAt(opened, 12, bytes, sizeof bytes, file), 4u);
  EXPECT_EQ(RegularFile::readAt(opened, 100, bytes, sizeof bytes, file), 0u);

  RegularFile::Descriptor moved = std::move(opened);
  EXPECT_EQ(opened.fd(), -1);
  const int fd = moved.release();
  EXPECT_EQ(moved.fd(), -1);
  EXPECT_EQ(::close(fd), 0);
}

// The writers in a session folder: a FIFO in a log's place once stopped the launch's recovery for
// good. Nothing is waited on, nothing written through a link, and what is not a file is refused.
TEST(RegularFile, OpensForWritingOnlyARegularFileAndNeverWaits) {
  TempDir folder;
  const fs::path fifo = folder.path() / "capture-events.jsonl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO someone reads: the open itself would succeed, so the type check must refuse it.
  const fs::path readFifo = folder.path() / "warning.txt";
  ASSERT_EQ(::mkfifo(readFifo.c_str(), 0600), 0);
  const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  writeFile(folder.path() / "target.txt", "kept");
  fs::create_symlink(folder.path() / "target.txt", folder.path() / "linked.txt");
  fs::create_directory(folder.path() / "folder");

  using Write = RegularFile::Write;
  struct Case {
    fs::path path;
    Write how;
    int code;
  };
  const Case refused[] = {
      {fifo, Write::appendOrCreate, EINVAL},
      {fifo, Write::truncateOrCreate, EINVAL},
      {readFifo, Write::append, EINVAL},
      {"/dev/null", Write::truncateOrCreate, EINVAL},
      {folder.path() / "linked.txt", Write::appendOrCreate, ELOOP},
      {folder.path() / "folder", Write::append, EISDIR},
      {folder.path() / "absent.txt", Write::append, ENOENT},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.path.string());
    const RegularFileError error = failureOf([&] { RegularFile::openForWriting(c.path, c.how); });
    EXPECT_EQ(error.code(), c.code) << error.description();
    EXPECT_NE(error.description().find(c.path.string()), std::string::npos) << error.description();
  }
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing reached the reader
  ::close(reader);
  EXPECT_EQ(readFile(folder.path() / "target.txt"), "kept");

  // Regular files: appended to, made, or made empty; the descriptor blocks as usual.
  const fs::path log = folder.path() / "log.txt";
  for (const Write how : {Write::appendOrCreate, Write::append}) {
    const auto file = RegularFile::openForWriting(log, how);
    EXPECT_EQ(::fcntl(file.fd(), F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(::write(file.fd(), "ab", 2), 2);
  }
  EXPECT_EQ(readFile(log), "abab");
  {
    const auto file = RegularFile::openForWriting(log, Write::truncateOrCreate, 0600);
    EXPECT_EQ(file.size(), 0u);
  }
  EXPECT_EQ(readFile(log), "");

  // What the tools are handed: a FIFO, a device or a missing file is no regular file.
  EXPECT_TRUE(RegularFile::isRegular(log, Links::refuse));
  EXPECT_FALSE(RegularFile::isRegular(fifo, Links::follow));
  EXPECT_FALSE(RegularFile::isRegular("/dev/null", Links::follow));
  EXPECT_FALSE(RegularFile::isRegular(folder.path() / "absent.txt", Links::follow));
  EXPECT_FALSE(RegularFile::isRegular(folder.path() / "linked.txt", Links::refuse));
  EXPECT_TRUE(RegularFile::isRegular(folder.path() / "linked.txt", Links::follow));
}
