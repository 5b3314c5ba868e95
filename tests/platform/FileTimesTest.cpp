// A file's modification time as the programs read it: exact for ordinary files, absent (never
// wrapped around) for time stamps outside the dates the programs handle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/Dates.h"
#include "platform/FileTimes.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

using murmelvane::platform::Dates;
using murmelvane::platform::FileTimes;
using murmelvane::platform::TempDir;
namespace fs = std::filesystem;

namespace {

bool setModificationTime(const fs::path& file, long long seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

}  // namespace

TEST(FileTimes, ModificationTimesAreExactInsideTheHandledDatesAndAbsentOutside) {
  TempDir folder;
  const fs::path file = folder.path() / "metadata.json";
  murmelvane::testing::writeFile(file, "{}");

  struct Case {
    long long seconds;
    long nanoseconds;
    bool present;
  };
  const Case cases[] = {
      {1'700'000'000, 123'456'789, true},      // an ordinary file, with its fraction of a second
      {-1'000'000'000, 0, true},               // 1938: before 1970, still a date
      {7'000'000'000, 500'000'000, true},      // 2191: near the end of the handled dates
      {9'000'000'000, 0, false},               // 2255: outside them
      {20'000'000'000, 0, false},              // 2603: beyond what nanoseconds since 1970 can hold
      {-20'000'000'000, 0, false},             // 1336
  };
  for (const Case& time : cases) {
    SCOPED_TRACE(time.seconds);
    ASSERT_TRUE(setModificationTime(file, time.seconds, time.nanoseconds));
    const auto read = FileTimes::modificationDate(file);
    ASSERT_EQ(read.has_value(), time.present);
    if (!read) continue;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::nanoseconds>(read->time_since_epoch()).count(),
              time.seconds * 1'000'000'000LL + time.nanoseconds);
  }
  EXPECT_FALSE(FileTimes::modificationDate(folder.path() / "missing"));
}
