// The update log as the file it leaves: made private in a folder that did not exist, lines in the
// order they were logged with their time and level, the older half dropped only once the file
// passed its limit, and never written through a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/shell/UpdateLog.h"
#include "platform/Clock.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

class UpdateLogTest : public ::testing::Test {
 protected:
  platform::TempDir folder_;
  platform::FakeClock clock_;  // 2027-01-15T08:00:00Z
};

TEST_F(UpdateLogTest, TheFirstLineMakesTheFolderAndAPrivateFileHoldingIt) {
  const fs::path directory = folder_.path() / "state" / "Murmelvane";
  {
    UpdateLog log(directory, clock_);
    log.info("Update cycle finished (check=1): ok");
  }
  const fs::path file = directory / "updates.log";
  EXPECT_EQ(testing::readFile(file), "[2027-01-15T08:00:00Z] INFO Update cycle finished (check=1): ok\n");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(UpdateLogTest, LinesKeepTheirOrderLevelAndTextAsLogged) {
  UpdateLog log(folder_.path(), clock_);
  log.error("Update aborted: feed down");
  clock_.advance(std::chrono::seconds(61));
  log.info("Automatic update check failed on primary feed; retrying once via fallback feed");
  log.log("two\nlines", false);
  for (int i = 0; i < 200; ++i) log.info("line " + std::to_string(i));
  log.flush();
  const std::string text = testing::readFile(log.file());
  std::string expected =
      "[2027-01-15T08:00:00Z] ERROR Update aborted: feed down\n"
      "[2027-01-15T08:01:01Z] INFO Automatic update check failed on primary feed; retrying once via fallback feed\n"
      "[2027-01-15T08:01:01Z] INFO two\nlines\n";
  for (int i = 0; i < 200; ++i) expected += "[2027-01-15T08:01:01Z] INFO line " + std::to_string(i) + "\n";
  EXPECT_EQ(text, expected);
}

TEST_F(UpdateLogTest, AFileIsCutToItsLastHundredThousandBytesOnlyOncePastTwoHundredThousand) {
  struct Case {
    std::size_t size;
    bool trimmed;
  };
  for (const Case& c : {Case{200000, false}, Case{200001, true}, Case{350000, true}}) {
    SCOPED_TRACE(c.size);
    const fs::path directory = folder_.path() / std::to_string(c.size);
    fs::create_directories(directory);
    // Every byte tells its place, so the kept part shows which end it came from.
    std::string old;
    for (std::size_t i = 0; i < c.size; ++i) old.push_back(static_cast<char>('a' + i % 26));
    testing::writeFile(directory / "updates.log", old);
    UpdateLog log(directory, clock_);
    log.info("next");
    log.flush();
    const std::string kept = c.trimmed ? old.substr(old.size() - 100000) : old;
    EXPECT_EQ(testing::readFile(log.file()), kept + "[2027-01-15T08:00:00Z] INFO next\n");
  }
}

TEST_F(UpdateLogTest, ALinkInPlaceOfTheFileIsNeverWrittenThrough) {
  const fs::path target = folder_.path() / "elsewhere.txt";
  testing::writeFile(target, "kept\n");
  fs::create_symlink(target, folder_.path() / "updates.log");
  UpdateLog log(folder_.path(), clock_);
  log.error("Update aborted");
  log.flush();
  EXPECT_EQ(testing::readFile(target), "kept\n");
  EXPECT_TRUE(fs::is_symlink(folder_.path() / "updates.log"));
}

}  // namespace
}  // namespace murmelvane::app
