// label: integration
// The data folder as one published value: read off the main thread (a view and its engine never
// block on settings.json), followed when the tool's `config --data-dir` rewrites settings.json,
// kept when settings.json turns unreadable, and still readable by a worker that outlives it.
#include "app/state/DataLocation.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <thread>

#include "app/categories/CategoryManager.h"
#include "app/coordinator/SessionFolderMove.h"
#include "app/support/QtTestLoop.h"
#include "app/transcription/GlossaryStore.h"
#include "core/transcription/Glossary.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/ThreadChecks.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;

class DataLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApplication();
    home_.writeFile(".config/murmelvane-app/settings.json", Json{{"dataDirectory", first().string()}}.dump());
  }
  fs::path first() const { return home_.path() / "Recordings"; }
  fs::path second() const { return home_.path() / "Elsewhere"; }

  testing::TemporaryHome home_;
};

TEST_F(DataLocationTest, ReadOffTheMainThreadAndFollowedWhenTheToolMovesIt) {
  std::function<fs::path()> outliving;
  {
    // What runs on the main thread here must not block: a read of settings.json there fails.
    platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
    platform::TaskRoot tasks;
    DataLocation::Options options = DataLocation::standard();
    options.tasks = tasks;
    DataLocation location(std::move(options));
    QSignalSpy paths(&location, &DataLocation::pathChanged);
    QSignalSpy known(&location, &DataLocation::isKnownChanged);
    ASSERT_TRUE(testing::runUntil([&] { return location.isKnown(); }));
    EXPECT_EQ(location.path(), first());
    EXPECT_EQ(location.property("path").toString().toStdString(), first().string());
    EXPECT_EQ(location.current(), first());
    EXPECT_EQ(known.count(), 1);

    {
      platform::ThreadChecks::ScopedAllowBlockingForTesting asAPersonAtATerminal;
      platform::ProcessOptions config;
      config.executable = MURMELVANE_CLI_PATH;
      config.arguments = {"config", "--data-dir", second().string()};
      config.timeout = std::chrono::seconds(60);
      const auto result = platform::Process::run(config);
      ASSERT_TRUE(result.succeeded()) << result.combinedOutput();
    }
    // Nobody asked: the watch of settings.json saw the tool's write.
    ASSERT_TRUE(testing::runUntil([&] { return location.path() == second(); }));
    EXPECT_EQ(known.count(), 1) << "known since the first reading";
    const int changes = paths.count();

    // A settings.json that cannot be read names no folder: the last one stays.
    home_.writeFile(".config/murmelvane-app/settings.json", "{\"dataDirectory\": ");
    location.reload();
    testing::runUntil([] { return false; }, 300);
    EXPECT_EQ(location.path(), second());
    EXPECT_EQ(paths.count(), changes);
    outliving = location.directoryReader();
  }
  // A worker may still ask once the location is gone: it gets what was published last.
  platform::ThreadChecks::ScopedAllowBlockingForTesting asAWorkerWould;
  EXPECT_EQ(outliving(), second());
}

// The engine's workers learn the data folder through the location's reader, so a folder (and an
// active recording folder) stored after launch is the one they use, and the views hear of it from
// that reading, with no watch to tell them.
TEST_F(DataLocationTest, WorkersReadWhatWasStoredAfterLaunchAndTheViewsFollow) {
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
  platform::TaskRoot tasks;
  DataLocation::Options options = DataLocation::standard();
  options.settingsFolder.reset();
  options.tasks = tasks;
  DataLocation location(std::move(options));
  ASSERT_TRUE(testing::runUntil([&] { return location.isKnown(); }));
  ASSERT_EQ(location.path(), first());

  home_.writeFile(".config/murmelvane-app/settings.json",
                  Json{{"dataDirectory", second().string()},
                       {"categories", Json::array({{{"slug", "acme"}, {"name", "Acme"}}})},
                       {"activeCategory", "acme"}}
                      .dump());
  home_.writeFile("Elsewhere/2026/12/14/10-00/recording.wav", std::string(64, 'a'));
  const std::function<fs::path()> reader = location.freshReader();
  const struct {
    const char* what;
    std::function<fs::path()> read;
    fs::path expected;
  } rows[] = {
      {"the older glossary's place", [&] { return *GlossaryStore(reader).legacyFileURL(); },
       second() / std::string(Glossary::legacyFileName)},
      {"a new recording's folder", [&] { return CategoryManager::newRecordingFolder(reader()); },
       second() / "acme"},
      {"a stopped recording's move",
       [&] {
         return SessionFolderMove::moveSessionToActiveFolder(second() / "2026/12/14/10-00/recording.wav",
                                                             reader(), {}, [](const std::string&) {});
       },
       second() / "acme/2026/12/14/10-00/recording.wav"},
  };
  for (const auto& row : rows) {
    fs::path seen;
    // On a worker, as the engine reads it: the main thread never does.
    std::thread([&] { seen = row.read(); }).join();
    EXPECT_EQ(seen, row.expected) << row.what;
  }
  ASSERT_TRUE(testing::runUntil([&] { return location.path() == second(); }));
}

}  // namespace
}  // namespace murmelvane::app
