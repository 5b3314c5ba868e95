// label: integration
// Discarding recordings and sessions on real folders with the desktop Trash in a temporary home,
// the launch-time completion of interrupted discards, and moving a stopped recording into the
// active recording folder.
#include "app/coordinator/SessionDiscarding.h"

#include <gtest/gtest.h>

#include "app/coordinator/SessionFolderMove.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

class SessionDiscardingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThread::resetForTesting();
    root_ = home_.path() / "Recordings";
    writeSettings(platform::Json::object());
  }
  void writeSettings(platform::Json settings) {
    settings["dataDirectory"] = root_.string();
    home_.writeFile(".config/murmelvane-app/settings.json", settings.dump());
  }
  fs::path session(const std::string& relative) {
    const fs::path folder = root_ / relative;
    testing::writeFile(folder / "recording.wav", std::string(5000, 'a'));
    return folder;
  }
  SessionDiscarding::Environment environment() {
    SessionDiscarding::Environment env;
    env.tasks = tasks_;
    env.tracker = &tracker_;
    env.recordingsRoot = [this] { return root_; };
    env.activeRecordingFolder = [this] { return active_; };
    env.discardCurrentRecording = [this](const std::optional<fs::path>& expected) {
      calls_.push_back("discardCurrentRecording " + expected.value_or("none").string());
    };
    env.cancelProcessingTask = [this](const std::string& key) { calls_.push_back("cancel " + key); };
    env.removeProcessingActivity = [this](const std::string& key) { calls_.push_back("remove " + key); };
    env.postUserNotification = [this](const std::string& title, const std::string& body) {
      notifications_.push_back(title + ": " + body);
    };
    return env;
  }
  SessionDiscarding::Outcome discard(SessionDiscarding& discarding, const fs::path& folder) {
    std::optional<SessionDiscarding::Outcome> outcome;
    discarding.discardSession(folder, [&](SessionDiscarding::Outcome result) { outcome = result; });
    EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return outcome.has_value(); }, 10'000));
    return outcome.value_or(SessionDiscarding::Outcome{});
  }
  fs::path trashed(const std::string& name) const { return home_.path() / ".local/share/Trash/files" / name; }
  static std::optional<std::string> markerReason(const fs::path& folder) {
    const auto read = platform::JsonFile::readObject(folder / ".discarded.json");
    if (!read.isObject()) return std::nullopt;
    return read.object.value("reason", std::string());
  }

  testing::TemporaryHome home_;
  fs::path root_;
  SessionDiscardTracker tracker_;
  std::optional<fs::path> active_;
  std::vector<std::string> calls_, notifications_;
  // The Trash moves end before the folders go.
  platform::TaskRoot tasks_;
};

TEST_F(SessionDiscardingTest, AConfirmationAppliesOnlyToTheRecordingItNamed) {
  const fs::path a = root_ / "2026/12/14/10-00";
  const fs::path b = root_ / "2026/12/14/10-30";
  EXPECT_FALSE(SessionDiscarding::discardApplies(false, std::nullopt, std::nullopt));  // idle
  EXPECT_FALSE(SessionDiscarding::discardApplies(true, b, a));  // A stopped, B records: B keeps recording
  EXPECT_FALSE(SessionDiscarding::discardApplies(true, std::nullopt, a));
  EXPECT_TRUE(SessionDiscarding::discardApplies(true, b, std::nullopt));  // the overlay's button
  EXPECT_TRUE(SessionDiscarding::discardApplies(true, b, root_ / "2026/12/14/./10-30/"));
}

TEST_F(SessionDiscardingTest, AFinishedSessionGoesToTheTrashAtOnce) {
  const fs::path folder = session("2026/12/14/10-00");
  SessionDiscarding discarding(environment());
  const auto outcome = discard(discarding, folder);
  EXPECT_FALSE(outcome.movesLater);
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(trashed("10-00") / "recording.wav"));
  EXPECT_TRUE(tracker_.discardedKeys().contains(folder.string()));
}

TEST_F(SessionDiscardingTest, AFailedImmediateMoveIsReportedAndUndone) {
  SessionDiscarding discarding(environment());
  // Deleted meanwhile.
  const auto missing = discard(discarding, root_ / "2026/12/14/09-00");
  EXPECT_EQ(missing.error, "The meeting folder no longer exists.");
  EXPECT_TRUE(tracker_.discardedKeys().empty());
  // Outside the recordings folder: refused, and left in place.
  const fs::path outside = home_.path() / "Elsewhere/10-00";
  testing::writeFile(outside / "recording.wav", "x");
  const auto refused = discard(discarding, outside);
  ASSERT_TRUE(refused.error);
  EXPECT_NE(refused.error->find("outside the recordings directory"), std::string::npos);
  EXPECT_TRUE(fs::exists(outside / "recording.wav"));
  EXPECT_TRUE(tracker_.discardedKeys().empty());
}

TEST_F(SessionDiscardingTest, ASessionBeingProcessedIsMarkedAndItsJobStopped) {
  const fs::path folder = session("2026/12/14/10-00");
  tracker_.processingFolders["job-key"] = folder.string();
  SessionDiscarding discarding(environment());
  const auto outcome = discard(discarding, folder);
  EXPECT_TRUE(outcome.movesLater);
  EXPECT_EQ(markerReason(folder), "processing");
  EXPECT_TRUE(tracker_.discardedKeys().contains("job-key"));
  EXPECT_EQ(calls_, (std::vector<std::string>{"cancel job-key", "remove job-key"}));
  EXPECT_TRUE(fs::exists(folder));  // the end of processing moves it

  std::optional<std::optional<SessionDiscarding::Outcome>> unknown;
  discarding.discardProcessingActivity("no-such-key", [&](auto result) { unknown = result; });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(*unknown, std::nullopt);
}

TEST_F(SessionDiscardingTest, TheSessionBeingRecordedIsDiscardedLikeTheOverlaysButton) {
  const fs::path folder = session("2026/12/14/10-00");
  active_ = folder;
  SessionDiscarding discarding(environment());
  EXPECT_TRUE(discard(discarding, folder / "").movesLater);
  EXPECT_EQ(calls_, std::vector<std::string>{"discardCurrentRecording " + folder.string()});

  // The coordinator's own bookkeeping for the stopped recording: the marker goes into the folder.
  discarding.markDiscardedRecording(folder, true);
  EXPECT_EQ(markerReason(folder), "recording");
  EXPECT_TRUE(tracker_.discardedKeys().contains(folder.string()));
}

TEST_F(SessionDiscardingTest, AFailedLaterMoveIsNotifiedAndTheMarkerStays) {
  const fs::path folder = session("2026/12/14/10-00");
  SessionDiscard::writeDiscardedMarker(folder, SessionDiscard::recordingReason,
                                       platform::Clock::system().now());
  auto env = environment();
  env.trashAction = [](const fs::path&) -> std::optional<fs::path> {
    throw Error("Test", 1, "The Trash is full.");
  };
  SessionDiscarding failing(env);
  bool done = false;
  failing.moveDiscardedSessionToTrash(folder, [&] { done = true; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }, 10'000));
  EXPECT_EQ(notifications_,
            std::vector<std::string>{"Discarded Recording Not Moved to Trash: 10-00 stays in its "
                                     "folder and will not be processed or uploaded. The Trash is full."});
  EXPECT_EQ(markerReason(folder), "recording");

  // A folder that is gone already is nothing to report.
  SessionDiscarding discarding(environment());
  done = false;
  discarding.moveDiscardedSessionToTrash(root_ / "2026/12/14/11-00", [&] { done = true; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }, 10'000));
  EXPECT_EQ(notifications_.size(), 1u);
}

TEST_F(SessionDiscardingTest, LaunchFinishesInterruptedDiscardsButLeavesLiveFoldersAlone) {
  const fs::path stranded = session("2026/12/14/09-00");
  const fs::path processing = session("2026/12/14/10-00");
  const fs::path recording = session("2026/12/14/11-00");
  const fs::path kept = session("2026/12/14/12-00");
  for (const auto& folder : {stranded, processing, recording})
    SessionDiscard::writeDiscardedMarker(folder, SessionDiscard::processingReason,
                                         platform::Clock::system().now());
  tracker_.processingFolders["key"] = processing.string();
  active_ = recording;
  SessionDiscarding discarding(environment());
  bool done = false;
  discarding.finishInterruptedDiscards([&] { done = true; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }, 10'000));
  EXPECT_FALSE(fs::exists(stranded));
  EXPECT_TRUE(fs::exists(trashed("09-00")));
  EXPECT_FALSE(fs::exists(trashed("09-00") / ".discarded.json"));  // the Trash copy loses its marker
  EXPECT_TRUE(fs::exists(processing));
  EXPECT_TRUE(fs::exists(recording));
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(SessionDiscardingTest, AStoppedRecordingMovesIntoTheActiveFolder) {
  std::vector<std::string> lines, notes;
  auto print = [&](const std::string& line) { lines.push_back(line); };
  auto notify = [&](const std::string& title, const std::string& body) {
    notes.push_back(title + ": " + body);
  };

  // The active folder is the one it was recorded in: nothing moves, nothing is said.
  const fs::path inMain = session("2026/12/14/10-00");
  EXPECT_EQ(SessionFolderMove::moveSessionToActiveFolder(inMain / "recording.wav", root_, notify, print),
            inMain / "recording.wav");
  EXPECT_TRUE(lines.empty());

  // Into a named folder, beside a session of the same name already there.
  writeSettings({{"categories", platform::Json::array({{{"slug", "client-work"}, {"name", "Client Work"}}})},
                 {"activeCategory", "client-work"}});
  session("client-work/2026/12/14/10-00");
  const fs::path moved =
      SessionFolderMove::moveSessionToActiveFolder(inMain / "recording.wav", root_, notify, print);
  EXPECT_EQ(moved, root_ / "client-work/2026/12/14/10-00-2/recording.wav");
  EXPECT_TRUE(fs::exists(moved));
  EXPECT_FALSE(fs::exists(inMain));
  EXPECT_EQ(lines, std::vector<std::string>{
                       "Moved recording to folder client-work: client-work/2026/12/14/10-00-2"});

  // Back to the main folder.
  writeSettings(platform::Json::object());
  const fs::path back = SessionFolderMove::moveSessionToActiveFolder(moved, root_, notify, print);
  EXPECT_EQ(back, root_ / "2026/12/14/10-00-2/recording.wav");
  EXPECT_EQ(lines.back(), "Moved recording to main folder: 2026/12/14/10-00-2");

  // A folder outside the date tree stays where it is, without a word.
  const fs::path odd = session("imports/meeting");
  writeSettings({{"categories", platform::Json::array({{{"slug", "client-work"}, {"name", "Client Work"}}})},
                 {"activeCategory", "client-work"}});
  EXPECT_EQ(SessionFolderMove::moveSessionToActiveFolder(odd / "recording.wav", root_, notify, print),
            odd / "recording.wav");
  EXPECT_TRUE(notes.empty());

  // A move that fails leaves the recording in place and says so: a file stands where the
  // destination's parent folder would go.
  testing::writeFile(root_ / "client-work/2025", "not a folder");
  const fs::path stuck = session("2025/11/02/09-00");
  const fs::path result =
      SessionFolderMove::moveSessionToActiveFolder(stuck / "recording.wav", root_, notify, print);
  EXPECT_EQ(result, stuck / "recording.wav");
  EXPECT_TRUE(fs::exists(stuck / "recording.wav"));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes.front().rfind("Folder Move Failed: Recording stayed in its original folder: ", 0), 0u);
}

}  // namespace
}  // namespace murmelvane::app
