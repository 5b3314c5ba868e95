// Logging: line format on stderr and in the file, private file creation, levels, whole lines under load.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "platform/Log.h"
#include "platform/Regex.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

using murmelvane::platform::Log;
using murmelvane::platform::Regex;
using murmelvane::platform::TempDir;
using murmelvane::platform::Text;
using murmelvane::testing::readFile;
using murmelvane::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// The settings are process-wide: every test starts and ends with the defaults.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    Log::setLogFile({});
    Log::setStderrEnabled(false);
    Log::setMinimumLevel(Log::Level::info);
  }

  static std::vector<std::string> linesOf(const fs::path& path) {
    std::vector<std::string> lines = Text::split(readFile(path), "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  static unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }

  TempDir dir_;
};

}  // namespace

TEST_F(LogTest, FileLinesCarryTimeLevelCategoryAndTag) {
  fs::path file = dir_.path() / "state/Murmelvane/murmelvane.log";
  Log::setLogFile(file);
  Log coordinator("coordinator", "Coordinator");
  coordinator.info("Recording started");
  coordinator.error("Could not write: disk full");
  Log("audio", "").warning("no tag");

  std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), 3u);
  Regex shape("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z (info|warning|error) .*");
  for (const std::string& line : lines) EXPECT_TRUE(shape.fullMatch(line)) << line;
  EXPECT_TRUE(Text::endsWith(lines[0], "Z info coordinator [Coordinator] Recording started"));
  EXPECT_TRUE(Text::endsWith(lines[1], "Z error coordinator [Coordinator] Could not write: disk full"));
  EXPECT_TRUE(Text::endsWith(lines[2], "Z warning audio no tag"));

  // Created private, in folders made private.
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
  EXPECT_EQ(modeOf(file.parent_path().parent_path()), 0700u);
}

TEST_F(LogTest, AppendsToAnExistingFileAndStopsWithAnEmptyPath) {
  fs::path file = dir_.path() / "app.log";
  writeFile(file, "earlier line\n");
  Log log("shell", "AppDelegate");
  log.info("before");  // no file yet: goes nowhere
  Log::setLogFile(file);
  log.info("one");
  Log::setLogFile(file);  // setting it again does not truncate
  log.info("two");
  Log::setLogFile({});
  log.info("after");

  std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_TRUE(Text::endsWith(lines[1], "[AppDelegate] one"));
  EXPECT_TRUE(Text::endsWith(lines[2], "[AppDelegate] two"));
}

TEST_F(LogTest, MinimumLevel) {
  fs::path file = dir_.path() / "levels.log";
  Log::setLogFile(file);
  Log log("c", "T");
  log.debug("hidden by default");
  Log::setMinimumLevel(Log::Level::warning);
  log.info("hidden");
  log.warning("kept warning");
  log.error("kept error");
  Log::setMinimumLevel(Log::Level::debug);
  log.debug("kept debug");

  std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(Text::endsWith(lines[0], "warning c [T] kept warning"));
  EXPECT_TRUE(Text::endsWith(lines[1], "error c [T] kept error"));
  EXPECT_TRUE(Text::endsWith(lines[2], "debug c [T] kept debug"));
}

TEST_F(LogTest, StderrGetsTaggedLinesOnlyWhenEnabled) {
  Log log("coordinator", "Coordinator");
  ::testing::internal::CaptureStderr();
  log.info("quiet");
  Log::setStderrEnabled(true);
  log.info("loud");
  log.warning(std::string("bad \xFF byte"));
  std::string captured = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(captured, "[Coordinator] loud\n[Coordinator] bad \uFFFD byte\n");
}

TEST_F(LogTest, ConcurrentWritersProduceWholeLines) {
  fs::path file = dir_.path() / "busy.log";
  Log::setLogFile(file);
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  const std::string filler(500, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &filler] {
      Log log("worker", "W" + std::to_string(t));
      for (int i = 0; i < kLines; ++i) log.info(std::to_string(i) + " " + filler);
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<std::string> lines = linesOf(file);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  Regex shape("\\S+Z info worker \\[W(\\d)\\] (\\d+) x{500}");
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    auto match = shape.firstMatch(line);
    ASSERT_TRUE(match && match->groups[0].begin == 0 && match->groups[0].end == line.size()) << line;
    int thread = std::stoi(match->text(line, 1));
    // Each writer's lines appear whole and in its own order.
    EXPECT_EQ(std::stoi(match->text(line, 2)), next[static_cast<std::size_t>(thread)]++);
  }
}
