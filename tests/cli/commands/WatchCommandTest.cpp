// label: integration
// The watch command run as the built tool on an inbox fed with generated audio: its start checks,
// the events of a file that cannot be imported, the quarantine, and a file taken through import.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/SessionToolFixture.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testsupport::SessionToolFixture;

class WatchCommandTest : public SessionToolFixture {
 protected:
  fs::path inbox() const { return home_.path() / "inbox"; }

  struct Run {
    int status = 0;
    std::vector<Json> events;
    std::string output;
  };
  static Run watch(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "watch");
    const auto result = runTool(arguments);
    Run run{result.exitStatus, {}, result.standardOutput + result.standardError};
    for (const auto& line : platform::Text::splitLines(result.standardOutput)) {
      if (!line.starts_with("{")) continue;  // the human lines of a run without --json
      const auto event = platform::JsonFile::parse(line);
      EXPECT_TRUE(event.is_object()) << line;
      if (event.is_object()) run.events.push_back(event);
    }
    return run;
  }
  static std::vector<std::string> eventNames(const Run& run) {
    std::vector<std::string> names;
    for (const auto& event : run.events) {
      std::string name = event.value("event", "");
      if (event.contains("step")) name += ":" + event["step"].get<std::string>();
      names.push_back(name);
    }
    return names;
  }

  testing::ScopedEnvironment noKey_{"GEMINI_API_KEY", std::nullopt};
};

TEST_F(WatchCommandTest, TheStartChecksPrintOneErrorEventAndFail) {
  auto run = watch({(home_.path() / "missing").string(), "--json"});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.events.size(), 1u) << run.output;
  EXPECT_EQ(run.events[0]["event"], "error");
  EXPECT_EQ(run.events[0]["message"], "Not a folder: " + (home_.path() / "missing").string());
  EXPECT_TRUE(run.events[0]["ts"].is_string());

  fs::create_directories(inbox());
  run = watch({inbox().string(), "--interval", "0", "--json"});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.events.size(), 1u) << run.output;
  EXPECT_EQ(run.events[0]["message"], "--interval must be at least 1 second");
}

TEST_F(WatchCommandTest, OnceOnAnEmptyInboxWatchesAndEnds) {
  fs::create_directories(inbox());
  const auto run = watch({inbox().string(), "--once", "--json"});
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.events.size(), 1u) << run.output;
  EXPECT_EQ(run.events[0]["event"], "watching");
  EXPECT_EQ(run.events[0]["directory"], inbox().string());
  EXPECT_EQ(run.events[0]["once"], true);
}

TEST_F(WatchCommandTest, AFileThatIsNotAudioIsQuarantinedWithItsReason) {
  testing::writeFile(inbox() / "broken.m4a", std::string(4096, 'x'));
  const auto run = watch({inbox().string(), "--once", "--json"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(eventNames(run), (std::vector<std::string>{"watching", "file_detected", "file_failed"}));
  const std::string reason = "Not readable as audio (no duration could be read). Is the file complete?";
  EXPECT_EQ(run.events.back()["message"], reason);
  EXPECT_FALSE(fs::exists(inbox() / "broken.m4a"));
  EXPECT_TRUE(fs::exists(inbox() / "failed" / "broken.m4a"));
  EXPECT_EQ(testing::readFile(inbox() / "failed" / "broken.m4a.error.txt"), reason + "\n");
}

TEST_F(WatchCommandTest, APlantedLinkInPlaceOfTheFailedFolderKeepsEverythingWhereItIs) {
  const fs::path outside = home_.path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(inbox());
  fs::create_symlink(outside, inbox() / "failed");
  testing::writeFile(inbox() / "broken.wav", std::string(4096, 'x'));

  const auto run = watch({inbox().string(), "--once"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(inbox() / "broken.wav"));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_NE(run.output.find("Could not import broken.wav: Not readable as audio"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Left in the inbox"), std::string::npos) << run.output;
}

TEST_F(WatchCommandTest, AnAudioFileIsImportedIntoASessionAndAFailedRecapKeepsIt) {
  fs::create_directories(inbox());
  toneWav(inbox() / "memo.wav", 1.5);
  const auto run =
      watch({inbox().string(), "--once", "--json", "--from-audio", "--no-rename", "--no-upload"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(eventNames(run),
            (std::vector<std::string>{"watching", "file_detected", "step_started:import", "step_done:import",
                                      "step_started:recap", "step_failed:recap", "session_incomplete"}))
      << run.output;
  EXPECT_FALSE(fs::exists(inbox() / "memo.wav")) << "the import moves the file into the session";
  const fs::path session = run.events.back()["session"].get<std::string>();
  EXPECT_TRUE(fs::is_directory(session));
  EXPECT_EQ(session.parent_path().parent_path().parent_path().parent_path(), data());
  EXPECT_FALSE(run.events[5]["message"].get<std::string>().empty());
  for (const auto& event : run.events) EXPECT_TRUE(event.contains("ts"));
}

// The import of a watched inbox keeps to the data folder's rule: one used before that is gone (its
// disk unplugged, the folder moved away) is not made again; the file is kept aside with the reason.
TEST_F(WatchCommandTest, AFileIsNotImportedIntoADataFolderThatWentAway) {
  fs::create_directories(inbox());
  runJson({"import", toneWav(inbox() / "first.wav", 0.5).string(), "--move", "--json"});
  fs::rename(data(), home_.path() / "moved-away");
  toneWav(inbox() / "memo.wav", 0.5);
  const auto run =
      watch({inbox().string(), "--once", "--json", "--from-audio", "--no-rename", "--no-upload"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(eventNames(run), (std::vector<std::string>{"watching", "file_detected", "step_started:import",
                                                       "step_failed:import", "file_failed"}))
      << run.output;
  const std::string reason = run.events.back().value("message", "");
  EXPECT_NE(reason.find("The data folder \u201c" + data().string() +
                        "\u201d is missing, so nothing was imported: its disk may not be connected."),
            std::string::npos)
      << reason;
  EXPECT_FALSE(fs::exists(data()));
  EXPECT_TRUE(fs::exists(inbox() / "failed" / "memo.wav"));
}

TEST_F(WatchCommandTest, TextModeShowsOnlyTheStartLineOfASuccessfulStep) {
  fs::create_directories(inbox());
  toneWav(inbox() / "memo.wav", 1.5);
  const auto run = watch({inbox().string(), "--once", "--from-audio", "--no-rename", "--no-upload"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("  Watching " + inbox().string() + " (once) — Ctrl+C to stop"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\n  New file: memo.wav\n  → import\n  → recap\n  recap failed: "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("  Kept the session; finish it by hand from the failed step: "),
            std::string::npos);
}

}  // namespace
}  // namespace murmelvane::cli
