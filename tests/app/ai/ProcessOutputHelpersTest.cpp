// The agent-run output joined for failure messages, and the whole-file read off the caller's thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/ai/FileLoading.h"
#include "core/agents/CodexProcessResult.h"
#include "platform/Error.h"
#include "platform/Tasks.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

TEST(ProcessOutputHelpersTest, CombinedOutput) {
  struct Case {
    std::string standardOutput;
    std::string standardError;
    std::string combined;
  };
  const std::vector<Case> cases = {
      {"  word  \n", "", "word"},
      {"", "one line on stderr\n", "one line on stderr"},
      {" \n\t ", "\n  the error  \n", "the error"},
      {"out\n", "err\n", "out\nerr"},
      {"\n first\nsecond \n", "\r\nthird\r\n", "first\nsecond\nthird"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const CodexProcessResult result{1, c.standardOutput, c.standardError};
    EXPECT_EQ(result.combinedOutput(), c.combined) << c.standardOutput << "|" << c.standardError;
  }
}

TEST(ProcessOutputHelpersTest, LoadFileDataReadsOnAnotherThread) {
  platform::TempDir folder;
  std::string bytes(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
  testing::writeFile(folder.path() / "recording.m4a", bytes);
  testing::writeFile(folder.path() / "empty.m4a", "");

  EXPECT_EQ(loadFileData(folder.path() / "recording.m4a"), bytes);
  EXPECT_EQ(loadFileData(folder.path() / "empty.m4a"), "");
}

TEST(ProcessOutputHelpersTest, LoadFileDataStopsWhenAsked) {
  platform::TempDir folder;
  testing::writeFile(folder.path() / "recording.m4a", std::string(1 << 20, 'a'));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(loadFileData(folder.path() / "recording.m4a", stop.get_token()), platform::TaskCancelled);
}

TEST(ProcessOutputHelpersTest, LoadFileDataPassesTheReadErrorOn) {
  platform::TempDir folder;
  for (const fs::path& path : {folder.path() / "missing.m4a", folder.path()}) {
    SCOPED_TRACE(path.string());
    try {
      loadFileData(path);
      ADD_FAILURE() << "expected a read error";
    } catch (const Error& error) {
      EXPECT_NE(error.description().find(path.string()), std::string::npos) << error.description();
    }
  }
}

}  // namespace
}  // namespace murmelvane::app
