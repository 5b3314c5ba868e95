// The diagnostics log: normalisation of categories, events, levels and fields, the line format,
// rotation at the size limit, the environment switch, the observer and the file's privacy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::writeFile;

std::vector<std::string> lines(const fs::path& file) {
  std::vector<std::string> result;
  for (const std::string& line : platform::Text::split(readFile(file), "\n"))
    if (!line.empty()) result.push_back(line);
  return result;
}

unsigned mode(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(AppDiagnosticsLoggerTest, NormalisesCategoriesEventsAndLevels) {
  struct Case {
    std::string input;
    std::string category;
    std::string event;
  };
  const std::string seventy(70, 'A');
  const std::vector<Case> names = {
      {"  Audio Capture \n", "audio_capture", "audio_capture"},
      {"   ", "general", "event"},
      {"", "general", "event"},
      {"Über Größe", "über_größe", "über_größe"},
      {"tab\tinside", "tab\tinside", "tab\tinside"},  // only spaces become "_"
      {seventy, std::string(64, 'a'), std::string(64, 'a')},
      // Cut after the replacement: the underscores count.
      {std::string(63, 'b') + " c", std::string(63, 'b') + "_", std::string(63, 'b') + "_"},
  };
  for (const Case& c : names) {
    EXPECT_EQ(AppDiagnosticsLogger::normalizedCategory(c.input), c.category) << c.input;
    EXPECT_EQ(AppDiagnosticsLogger::normalizedEvent(c.input), c.event) << c.input;
  }

  const std::vector<std::pair<std::string, std::string>> levels = {
      {"debug", "debug"}, {"INFO", "info"},  {"Error", "error"}, {"warn", "warn"}, {"WARNING", "warn"},
      {"fatal", "info"},  {" info", "info"}, {"warn ", "info"},  {"", "info"},
  };
  for (const auto& [input, level] : levels)
    EXPECT_EQ(AppDiagnosticsLogger::normalizedLevel(input), level) << input;
}

TEST(AppDiagnosticsLoggerTest, SanitisesFieldKeysAndValues) {
  const std::string longKey = std::string(64, 'k') + "tail";
  const AppDiagnosticsLogger::Fields sanitized = AppDiagnosticsLogger::sanitizedFields({
      {"twoLines", "first line\nsecond line\r"},
      {"padded", "  \t value \n"},
      {"long", std::string(300, 'x')},
      {"", "dropped"},
      {longKey, "cut key"},
      {"emoji", std::string(239, 'e') + "👩‍👩‍👧x"},
  });
  EXPECT_EQ(sanitized.at("twoLines"), "first line second line");
  EXPECT_EQ(sanitized.at("padded"), "value");
  EXPECT_EQ(sanitized.at("long"), std::string(240, 'x'));
  EXPECT_EQ(sanitized.at(std::string(64, 'k')), "cut key");
  // Characters are what a reader sees: the family emoji counts once and is never split.
  EXPECT_EQ(sanitized.at("emoji"), std::string(239, 'e') + "👩‍👩‍👧");
  EXPECT_FALSE(sanitized.contains(""));
  EXPECT_EQ(sanitized.size(), 5u);
}

TEST(AppDiagnosticsLoggerTest, WritesOneSortedCompactLinePerEvent) {
  platform::TempDir folder;
  const fs::path logs = folder.path() / "logs";
  {
    AppDiagnosticsLogger logger(logs, AppDiagnosticsLogger::defaultMaxFileBytes);
    logger.log(" Launch ", "App Launch", "INFO", {{"processingMode", "hybrid"}, {"b", "2"}}, "1.15.0");
    logger.log("update", "update_error", "warning", {}, std::nullopt);
    logger.waitForPendingWrites();
  }
  const std::string contents = readFile(logs / AppDiagnosticsLogger::currentFileName);
  ASSERT_FALSE(contents.empty());
  EXPECT_EQ(contents.back(), '\n');
  const auto written = lines(logs / AppDiagnosticsLogger::currentFileName);
  ASSERT_EQ(written.size(), 2u);

  const std::regex first(
      R"(^\{"appVersion":"1\.15\.0","cat":"launch","event":"app_launch","fields":\{"b":"2","processingMode":"hybrid"\},"level":"info","ts":"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z"\}$)");
  EXPECT_TRUE(std::regex_match(written[0], first)) << written[0];
  // No version: the member is absent, never null.
  const Json second = JsonFile::parse(written[1]);
  EXPECT_FALSE(second.contains("appVersion")) << written[1];
  EXPECT_EQ(second["level"], "warn");
  EXPECT_EQ(second["fields"], Json::object());
}

TEST(AppDiagnosticsLoggerTest, DefaultVersionIsThisBuildsVersion) {
  ASSERT_TRUE(AppDiagnosticsLogger::currentAppVersion().has_value());
  EXPECT_TRUE(std::regex_match(*AppDiagnosticsLogger::currentAppVersion(), std::regex(R"(\d+\.\d+\.\d+)")));

  platform::TempDir folder;
  AppDiagnosticsLogger logger(folder.path(), 4096);
  std::optional<DiagnosticsEntry> seen;
  logger.setEventObserver([&](const DiagnosticsEntry& entry) { seen = entry; });
  logger.log("launch", "app_launch", "info");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->appVersion, AppDiagnosticsLogger::currentAppVersion());
}

// Line length of one event as this logger writes it (the time stamp has a fixed width).
std::size_t lineLength(const std::string& event) {
  platform::TempDir probe;
  AppDiagnosticsLogger logger(probe.path(), 1 << 20);
  logger.log("test", event, "info", {}, std::nullopt);
  logger.waitForPendingWrites();
  return readFile(probe.path() / AppDiagnosticsLogger::currentFileName).size();
}

TEST(AppDiagnosticsLoggerTest, RotatesOnlyWhenTheNextLineWouldPassTheLimit) {
  const std::size_t line = lineLength("rotation_probe");
  for (const bool overLimit : {false, true}) {
    SCOPED_TRACE(overLimit ? "one byte over" : "exactly at the limit");
    platform::TempDir folder;
    const fs::path current = folder.path() / AppDiagnosticsLogger::currentFileName;
    const fs::path previous = folder.path() / AppDiagnosticsLogger::previousFileName;
    const std::string existing(1024 - line + (overLimit ? 1 : 0) - 1, 'x');
    writeFile(current, existing + "\n");
    writeFile(previous, "older generation\n");

    AppDiagnosticsLogger logger(folder.path(), 1024);
    logger.log("test", "rotation_probe", "info", {}, std::nullopt);
    logger.waitForPendingWrites();

    if (overLimit) {
      EXPECT_EQ(readFile(previous), existing + "\n");
      ASSERT_EQ(lines(current).size(), 1u);
      EXPECT_EQ(readFile(current).size(), line);
    } else {
      EXPECT_EQ(readFile(previous), "older generation\n");
      EXPECT_EQ(readFile(current).size(), 1024u);
      EXPECT_TRUE(readFile(current).starts_with(existing + "\n{"));
    }
  }
}

TEST(AppDiagnosticsLoggerTest, OversizedLineIsWrittenAndRotatedAwayByTheNext) {
  platform::TempDir folder;
  AppDiagnosticsLogger logger(folder.path(), 10);  // raised to the 1024-byte minimum
  EXPECT_EQ(logger.maxFileBytes(), 1024);
  logger.log("test", "big", "info",
             {{"a", std::string(240, 'a')},
              {"b", std::string(240, 'b')},
              {"c", std::string(240, 'c')},
              {"d", std::string(240, 'd')},
              {"e", std::string(240, 'e')}},
             std::nullopt);
  logger.waitForPendingWrites();
  const fs::path current = folder.path() / AppDiagnosticsLogger::currentFileName;
  ASSERT_GT(readFile(current).size(), 1024u);
  EXPECT_FALSE(fs::exists(folder.path() / AppDiagnosticsLogger::previousFileName));

  logger.log("test", "small", "info", {}, std::nullopt);
  logger.waitForPendingWrites();
  EXPECT_GT(readFile(folder.path() / AppDiagnosticsLogger::previousFileName).size(), 1024u);
  ASSERT_EQ(lines(current).size(), 1u);
  EXPECT_EQ(JsonFile::parse(lines(current)[0])["event"], "small");
}

TEST(AppDiagnosticsLoggerTest, EnvironmentSwitchStopsOnlyTheDefaultFolderAndOnlyForExactlyOne) {
  testing::TemporaryHome home;
  const fs::path defaultFolder = platform::Paths::logsDirectory();
  platform::TempDir other;

  struct Case {
    std::optional<std::string> value;
    bool defaultWrites;
  };
  for (const Case& c :
       {Case{"1", false}, Case{"true", true}, Case{"0", true}, Case{" 1", true}, Case{std::nullopt, true}}) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    fs::remove_all(defaultFolder);
    fs::remove_all(other.path() / AppDiagnosticsLogger::currentFileName);
    ScopedEnvironment variable(AppDiagnosticsLogger::disableFileVariable, c.value);

    AppDiagnosticsLogger atDefault(defaultFolder, AppDiagnosticsLogger::defaultMaxFileBytes);
    AppDiagnosticsLogger elsewhere(other.path(), AppDiagnosticsLogger::defaultMaxFileBytes);
    int observed = 0;
    atDefault.setEventObserver([&](const DiagnosticsEntry&) { ++observed; });
    atDefault.log("audio", "recording_alarm_raised", "warn", {{"code", "microphoneStalled"}});
    elsewhere.log("audio", "recording_alarm_raised", "warn", {{"code", "microphoneStalled"}});
    atDefault.waitForPendingWrites();
    elsewhere.waitForPendingWrites();

    EXPECT_EQ(observed, 1);  // the observer sees every event, file or not
    EXPECT_EQ(fs::exists(defaultFolder / AppDiagnosticsLogger::currentFileName), c.defaultWrites);
    EXPECT_TRUE(fs::exists(other.path() / AppDiagnosticsLogger::currentFileName));
  }
}

TEST(AppDiagnosticsLoggerTest, ObserverIsReplacedAndRunsOnTheLoggingThread) {
  platform::TempDir folder;
  AppDiagnosticsLogger logger(folder.path(), 4096);
  std::vector<std::string> first;
  std::vector<std::string> second;
  logger.setEventObserver([&](const DiagnosticsEntry& entry) { first.push_back(entry.event); });
  logger.log("a", "one", "info");
  logger.setEventObserver([&](const DiagnosticsEntry& entry) { second.push_back(entry.event); });
  logger.log("a", "two", "info");
  logger.setEventObserver(nullptr);
  logger.log("a", "three", "info");

  // Handed over before log() returned, without waiting for the file.
  EXPECT_EQ(first, std::vector<std::string>{"one"});
  EXPECT_EQ(second, std::vector<std::string>{"two"});
}

TEST(AppDiagnosticsLoggerTest, UnwritableFolderLosesLinesButNotEventsAndRecovers) {
  platform::TempDir folder;
  const fs::path blocker = folder.path() / "blocked";
  writeFile(blocker, "a file where the folder should be");
  const fs::path logs = blocker / "logs";

  AppDiagnosticsLogger logger(logs, 4096);
  int observed = 0;
  logger.setEventObserver([&](const DiagnosticsEntry&) { ++observed; });
  logger.log("a", "lost", "info");
  logger.waitForPendingWrites();
  EXPECT_EQ(observed, 1);
  EXPECT_FALSE(fs::exists(logs));

  fs::remove(blocker);
  logger.log("a", "kept", "info");
  logger.waitForPendingWrites();
  const auto written = lines(logs / AppDiagnosticsLogger::currentFileName);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(JsonFile::parse(written[0])["event"], "kept");
}

TEST(AppDiagnosticsLoggerTest, ExistingLogThatCannotBeAppendedToIsNeverReplaced) {
  platform::TempDir folder;
  const fs::path current = folder.path() / AppDiagnosticsLogger::currentFileName;
  fs::create_directories(current);  // cannot be opened for appending
  writeFile(current / "inside", "keep");

  AppDiagnosticsLogger logger(folder.path(), 4096);
  logger.log("a", "dropped", "info");
  logger.waitForPendingWrites();
  EXPECT_TRUE(fs::is_directory(current));
  EXPECT_EQ(readFile(current / "inside"), "keep");
}

TEST(AppDiagnosticsLoggerTest, ALinkPlantedInPlaceOfTheLogIsNeverWrittenThroughNorChanged) {
  platform::TempDir folder;
  const fs::path target = folder.path() / "elsewhere.txt";
  writeFile(target, "someone else's file\n");
  ::chmod(target.c_str(), 0644);
  const fs::path logs = folder.path() / "logs";
  fs::create_directories(logs);
  fs::create_symlink(target, logs / AppDiagnosticsLogger::currentFileName);

  AppDiagnosticsLogger logger(logs, 4096);
  logger.log("a", "dropped", "info");
  logger.waitForPendingWrites();
  EXPECT_EQ(readFile(target), "someone else's file\n");
  EXPECT_EQ(mode(target), 0644u);
  EXPECT_TRUE(fs::is_symlink(logs / AppDiagnosticsLogger::currentFileName));
}

TEST(AppDiagnosticsLoggerTest, LogFolderAndFileArePrivate) {
  platform::TempDir folder;
  {
    const fs::path logs = folder.path() / "state" / "Murmelvane";
    AppDiagnosticsLogger logger(logs, 4096);
    logger.log("a", "fresh", "info");
    logger.waitForPendingWrites();
    EXPECT_EQ(mode(logs), 0700u);
    EXPECT_EQ(mode(logs / AppDiagnosticsLogger::currentFileName), 0600u);
  }
  {
    // A folder and log left readable by an older version are tightened at the next write.
    const fs::path logs = folder.path() / "old";
    fs::create_directories(logs);
    writeFile(logs / AppDiagnosticsLogger::currentFileName, "{}\n");
    ::chmod(logs.c_str(), 0755);
    ::chmod((logs / AppDiagnosticsLogger::currentFileName).c_str(), 0644);
    AppDiagnosticsLogger logger(logs, 4096);
    logger.log("a", "appended", "info");
    logger.waitForPendingWrites();
    EXPECT_EQ(mode(logs), 0700u);
    EXPECT_EQ(mode(logs / AppDiagnosticsLogger::currentFileName), 0600u);
    EXPECT_EQ(lines(logs / AppDiagnosticsLogger::currentFileName).size(), 2u);
  }
}

TEST(AppDiagnosticsLoggerTest, ConcurrentEventsEachBecomeOneWholeLine) {
  platform::TempDir folder;
  AppDiagnosticsLogger logger(folder.path(), AppDiagnosticsLogger::defaultMaxFileBytes);
  std::atomic<int> observed{0};
  logger.setEventObserver([&](const DiagnosticsEntry&) { ++observed; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 50; ++i)
        logger.log("load", "event_" + std::to_string(t), "info", {{"i", std::to_string(i)}});
    });
  }
  for (auto& thread : threads) thread.join();
  logger.waitForPendingWrites();

  const auto written = lines(folder.path() / AppDiagnosticsLogger::currentFileName);
  EXPECT_EQ(written.size(), 400u);
  EXPECT_EQ(observed.load(), 400);
  for (const std::string& line : written) EXPECT_TRUE(JsonFile::parse(line).is_object()) << line;
}

}  // namespace
}  // namespace murmelvane::app
