// What an idle program gives back: only clean pages read from files, and never what it wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/IdleMemory.h"
#include "platform/TempDir.h"

using murmelvane::platform::AddressRange;
using murmelvane::platform::keepFreedMemoryReturnable;
using murmelvane::platform::readOnlyFileMappings;
using murmelvane::platform::releaseIdleMemory;
using murmelvane::platform::TempDir;
namespace fs = std::filesystem;

namespace {

TEST(IdleMemoryTest, OnlyReadOnlyMappingsOfFilesAreAskedFor) {
  struct Case {
    const char* line;
    bool asked;
  };
  const Case cases[] = {
      {"7f00000000-7f00010000 r-xp 00026000 fe:00 332835   /usr/lib/x86_64-linux-gnu/libc.so.6", true},
      {"7f00000000-7f00010000 r--p 00000000 fe:00 332835   /usr/lib/x86_64-linux-gnu/libc.so.6", true},
      {"7f00000000-7f00010000 r--s 00000000 00:2a 12       /home/a b/fonts.cache", true},
      {"7f00000000-7f00010000 rw-p 00000000 fe:00 332835   /usr/lib/x86_64-linux-gnu/libc.so.6", false},
      {"7f00000000-7f00010000 rw-s 00000000 00:05 7        /dev/dri/card0", false},
      {"7f00000000-7f00010000 r--s 00000000 00:05 7        /dev/shm/shared", false},
      {"7f00000000-7f00010000 r--s 00000000 00:01 2051     /memfd:pulseaudio (deleted)", false},
      {"7f00000000-7f00010000 r-xp 00000000 fe:00 4242     /opt/old-build/app (deleted)", false},
      {"7f00000000-7f00010000 r--p 00000000 00:00 0 ", false},
      {"7f00000000-7f00010000 r-xp 00000000 00:00 0        [vdso]", false},
      {"7f00000000-7f00010000 ---p 00000000 fe:00 332835   /usr/lib/x86_64-linux-gnu/libc.so.6", false},
      {"7f00010000-7f00000000 r-xp 00000000 fe:00 332835   /usr/lib/reversed.so", false},
      {"not a mapping at all", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto ranges = readOnlyFileMappings(c.line);
    EXPECT_EQ(ranges.size(), c.asked ? 1U : 0U) << c.line;
  }
  EXPECT_EQ(readOnlyFileMappings(
                "7f0000001000-7f0000003000 r-xp 00000000 fe:00 1   /a\n"
                "bad line\n"
                "7f0000005000-7f0000006000 r--p 00000000 fe:00 2   /b c/d.so\n"),
            (std::vector<AddressRange>{{0x7f0000001000, 0x7f0000003000}, {0x7f0000005000, 0x7f0000006000}}));
}

// A folder whose files live on a disk: a memory file system's pages have no file to be read back
// from and the system keeps them (the test's own folder, under the build tree, when /tmp is one).
fs::path diskFolder() {
  struct statfs info{};
  const fs::path temporary = fs::temp_directory_path();
  if (::statfs(temporary.c_str(), &info) == 0 && info.f_type != 0x01021994 /* tmpfs */) return temporary;
  return fs::current_path();
}

std::size_t residentBytesOf(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  while (std::getline(smaps, line)) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
      inside = start <= wanted && wanted < end;
    } else if (inside && line.rfind("Rss:", 0) == 0) {
      return std::stoul(line.substr(4)) * 1024;
    }
  }
  return 0;
}

// A file of non-zero bytes, written back to the disk: the system takes back only pages that
// match their file.
std::vector<char> writeFile(const fs::path& path, std::size_t size) {
  std::vector<char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 251 + 1);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), size), static_cast<ssize_t>(size));
  ::fsync(fd);
  ::close(fd);
  return bytes;
}

class MappedFile {
 public:
  MappedFile(const fs::path& path, std::size_t size, int protection) : size_(size), expected_(writeFile(path, size)) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    data_ = static_cast<char*>(::mmap(nullptr, size, protection, MAP_PRIVATE, fd, 0));
    ::close(fd);
    EXPECT_NE(data_, MAP_FAILED);
  }
  ~MappedFile() { ::munmap(data_, size_); }
  char* data() const { return data_; }
  std::vector<char>& expected() { return expected_; }
  long touch() const {
    long sum = 0;
    for (std::size_t i = 0; i < size_; i += 4096) sum += static_cast<volatile const char*>(data_)[i];
    return sum;
  }
  bool holdsExpected() const { return std::memcmp(data_, expected_.data(), size_) == 0; }

 private:
  std::size_t size_;
  char* data_ = nullptr;
  std::vector<char> expected_;
};

// Kernels before 5.4 refuse the request (the release then only trims the allocator).
bool kernelTakesPagesBack() {
  void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const bool known = ::madvise(page, 4096, MADV_PAGEOUT) == 0;
  ::munmap(page, 4096);
  return known;
}

TEST(IdleMemoryTest, CleanFilePagesGoAndReadTheSameAfterwards) {
  if (!kernelTakesPagesBack()) GTEST_SKIP() << "this kernel does not take pages back on request";
  TempDir folder(diskFolder(), "idle-memory-");
  constexpr std::size_t size = 4 << 20;
  MappedFile file(folder.path() / "code", size, PROT_READ);
  file.touch();
  ASSERT_GE(residentBytesOf(file.data()), size * 3 / 4);

  releaseIdleMemory();

  EXPECT_LE(residentBytesOf(file.data()), size / 8);
  EXPECT_TRUE(file.holdsExpected());
}

// The maps of a long-running program are far longer than one read: every mapping is reached, those
// whose lines straddle two reads included.
TEST(IdleMemoryTest, EveryMappingIsAskedForHoweverLongTheList) {
  if (!kernelTakesPagesBack()) GTEST_SKIP() << "this kernel does not take pages back on request";
  TempDir folder(diskFolder(), "idle-memory-");
  // A file of one page each (a page the system caches with others of its file is taken back only
  // when none of them is mapped elsewhere), with long names for long lines: about 200 KB of maps.
  constexpr std::size_t count = 600;
  constexpr std::size_t page = 4096;
  std::vector<char*> mappings;
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path path = folder.path() / (std::string(240, 'l') + std::to_string(i));
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, std::string(page, 'x').data(), page), static_cast<ssize_t>(page));
    auto* mapped = static_cast<char*>(::mmap(nullptr, page, PROT_READ, MAP_PRIVATE, fd, 0));
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    mappings.push_back(mapped);
  }
  ::sync();
  std::size_t touched = 0;
  for (char* mapped : mappings) touched += *static_cast<volatile const char*>(mapped) == 'x' ? 1 : 0;
  ASSERT_EQ(touched, count);

  releaseIdleMemory();

  std::size_t stillResident = 0;
  for (char* mapped : mappings) {
    if (residentBytesOf(mapped) > 0) ++stillResident;
  }
  EXPECT_LE(stillResident, count / 10);
  for (char* mapped : mappings) ::munmap(mapped, page);
}

std::size_t processResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The sanitizers bring allocators of their own, which keep freed memory on their own terms.
constexpr bool sanitizerAllocator() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

// A worker that gathered a few hundred kilobytes and ended leaves none of them resident, even once
// the program has freed a block large enough to have raised the allocator's thresholds.
TEST(IdleMemoryTest, AnEndedWorkerLeavesNoFreeMemoryResidentInItsArena) {
  if (sanitizerAllocator() || !keepFreedMemoryReturnable()) GTEST_SKIP() << "the allocator is not the C library's";
  {
    std::vector<char> large(900 << 10, 1);
    ASSERT_EQ(large[1000], 1);
  }
  const auto worked = [] {
    std::vector<std::unique_ptr<char[]>> pieces;
    for (int i = 0; i < 120; ++i) {
      pieces.emplace_back(new char[6 << 10]);
      std::memset(pieces.back().get(), 1, 6 << 10);
    }
    while (!pieces.empty()) pieces.pop_back();
  };
  const std::size_t before = processResidentBytes();
  std::thread(worked).join();
  // Its stack and its arena's own bookkeeping stay: some tens of kilobytes.
  EXPECT_LT(processResidentBytes(), before + (256 << 10));
}

// A worker that walked a large library: some twenty megabytes in pieces of a hundred bytes (paths,
// names), all freed before it ended. None of it is resident once the idle release has run (the C
// library's own defaults keep such pieces apart, unmerged, and merge them only in the release's
// trim, into the free end of the worker's arena, which that trim never gives back).
TEST(IdleMemoryTest, AWorkersManySmallFreedPiecesGoBackOnRelease) {
  if (sanitizerAllocator() || !keepFreedMemoryReturnable()) GTEST_SKIP() << "the allocator is not the C library's";
  const std::size_t before = processResidentBytes();
  std::thread([] {
    constexpr std::size_t count = 200'000;
    std::unique_ptr<char*[]> pieces(new char*[count]);
    for (std::size_t i = 0; i < count; ++i) {
      pieces[i] = static_cast<char*>(std::malloc(100));
      std::memset(pieces[i], 1, 100);
    }
    for (std::size_t i = 0; i < count; ++i) std::free(pieces[i]);
  }).join();
  releaseIdleMemory();
  EXPECT_LT(processResidentBytes(), before + (1 << 20));
}

// Like a library's relocated data: written once, then made read-only. Its pages are the program's
// own now, not the file's, and must keep what was written.
TEST(IdleMemoryTest, PagesWrittenBeforeTheyWereMadeReadOnlyKeepWhatWasWritten) {
  TempDir folder(diskFolder(), "idle-memory-");
  constexpr std::size_t size = 1 << 20;
  MappedFile file(folder.path() / "relocated", size, PROT_READ | PROT_WRITE);
  for (std::size_t i = 0; i < size; i += 512) {
    file.data()[i] = static_cast<char>(~file.data()[i]);
    file.expected()[i] = file.data()[i];
  }
  ASSERT_EQ(::mprotect(file.data(), size, PROT_READ), 0);

  releaseIdleMemory();

  EXPECT_TRUE(file.holdsExpected());
}

}  // namespace
