// Discarding sessions: the marker, the Trash move guarded by the recordings root, the sweep of
// marked folders, and the processing-key lookup.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/sessions/SessionDiscard.h"
#include "core/session/SessionHold.h"
#include "core/session/SessionLeftovers.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/TempDir.h"
#include "platform/audio/M4AConverter.h"
#include "support/BackgroundApp.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using testing::readFile;
using testing::writeFile;

class SessionDiscardTest : public ::testing::Test {
 protected:
  fs::path root() const { return home_.path() / "Documents/Murmelvane-App"; }
  fs::path session(const std::string& relative) const {
    const fs::path folder = root() / relative;
    writeFile(folder / "recording.wav", "RIFF");
    return folder;
  }
  fs::path trashFiles() const { return platform::Paths::dataHome() / "Trash/files"; }

  testing::TemporaryHome home_;
};

TEST_F(SessionDiscardTest, MarkerHoldsTheTimeAndReason) {
  const fs::path folder = session("2025/03/04/09-15-42");
  const auto at = *platform::Dates::parseISO8601("2025-03-04T09:15:42.789Z");
  SessionDiscard::writeDiscardedMarker(folder, SessionDiscard::recordingReason, at);
  EXPECT_EQ(readFile(folder / ".discarded.json"),
            "{\n  \"discardedAt\": \"2025-03-04T09:15:42Z\",\n  \"reason\": \"recording\"\n}\n");

  SessionDiscard::writeDiscardedMarker(folder, SessionDiscard::processingReason, at + std::chrono::hours(1));
  const Json marker = JsonFile::parse(readFile(folder / ".discarded.json"));
  EXPECT_EQ(marker, (Json{{"discardedAt", "2025-03-04T10:15:42Z"}, {"reason", "processing"}}));

  for (const fs::path& notAFolder : {root() / "missing", folder / "recording.wav"}) {
    try {
      SessionDiscard::writeDiscardedMarker(notAFolder, "recording", at);
      ADD_FAILURE() << notAFolder;
    } catch (const SessionDiscard::TrashError& error) {
      EXPECT_EQ(error.code(), SessionDiscard::TrashError::missingFolder);
      EXPECT_EQ(error.description(), "The meeting folder no longer exists.");
    }
  }
}

TEST_F(SessionDiscardTest, MovesASessionInsideTheRootToTheTrashWithoutItsMarker) {
  const fs::path folder = session("2025/03/04/09-15-42");
  SessionDiscard::writeDiscardedMarker(folder, "recording", std::chrono::system_clock::now());

  const std::optional<fs::path> trashed = SessionDiscard::moveToTrash(folder, root());
  ASSERT_TRUE(trashed);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(trashed->parent_path(), trashFiles());
  EXPECT_EQ(readFile(*trashed / "recording.wav"), "RIFF");
  EXPECT_FALSE(fs::exists(*trashed / ".discarded.json"));
  EXPECT_TRUE(
      fs::exists(platform::Paths::dataHome() / "Trash/info" / (trashed->filename().string() + ".trashinfo")));
}

// A session moved to the Trash while a program holds it and the converter writes its M4A: the
// trashed folder keeps the session and none of that work (no hold, no hidden M4A, no lock beside
// it), and the work, once it ends, puts nothing back.
TEST_F(SessionDiscardTest, TheTrashKeepsNothingOfTheWorkThatHeldTheSession) {
  const fs::path folder = root() / "2025/03/04/09-15-42";
  fs::create_directories(folder);
  // Long enough that its encoding is still running when the folder moves.
  testing::writeWav(folder / "recording.wav", testing::tone(600, 0.3f, 220), 16000);
  writeFile(folder / "transcript.md", "# Transcript\n");
  std::optional<SessionHold> hold = SessionHold::tryTake(folder, SessionHold::processingNote);
  ASSERT_TRUE(hold);

  std::stop_source stop;
  std::thread conversion([&] {
    try {
      platform::M4AConverter::convert(folder / "recording.wav", folder / "recording.m4a", false,
                                      stop.get_token());
    } catch (const std::exception&) {
      // The folder went away under it: its failure is the expected end.
    }
  });
  pid_t encoder = -1;
  const bool writing = testing::eventually([&] {
    std::error_code error;
    bool temporary = false;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      temporary = temporary || SessionLeftovers::isConverterTemporary(it->path().filename().string());
    encoder = testing::childProcessNamed("ffmpeg");
    return temporary && encoder > 0;
  });
  if (encoder > 0) ::kill(encoder, SIGSTOP);
  std::optional<fs::path> trashed;
  if (writing) trashed = SessionDiscard::moveToTrash(folder, root());
  if (encoder > 0) ::kill(encoder, SIGCONT);
  conversion.join();
  hold.reset();
  ASSERT_TRUE(writing) << "the conversion never wrote its file";
  ASSERT_TRUE(trashed);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(*trashed))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".session.lock", "recording.wav", "transcript.md"}));
  EXPECT_FALSE(fs::exists(folder)) << "nothing made the folder again";
}

TEST_F(SessionDiscardTest, RefusesFoldersOutsideTheRoot) {
  const fs::path inside = session("2025/03/04/09-15-42");
  const fs::path sibling = home_.path() / "Documents/Murmelvane-App2/x";
  writeFile(sibling / "recording.wav", "RIFF");
  const fs::path outside = home_.path() / "elsewhere";
  writeFile(outside / "keep.txt", "keep");
  const fs::path link = root() / "2025/03/04/linked";
  fs::create_directory_symlink(outside, link);

  int calls = 0;
  const SessionDiscard::TrashAction counting = [&](const fs::path&) -> std::optional<fs::path> {
    ++calls;
    return std::nullopt;
  };
  struct Case {
    fs::path folder;
    int code;
  };
  for (const Case& c :
       {Case{root(), SessionDiscard::TrashError::unsafeFolder},
        Case{root() / "2025/..", SessionDiscard::TrashError::unsafeFolder},
        Case{sibling, SessionDiscard::TrashError::unsafeFolder},
        Case{link, SessionDiscard::TrashError::unsafeFolder},
        Case{inside / "../../../../../Murmelvane-App2/x", SessionDiscard::TrashError::unsafeFolder},
        Case{root() / "2025/03/04/gone", SessionDiscard::TrashError::missingFolder},
        Case{inside / "recording.wav", SessionDiscard::TrashError::missingFolder}}) {
    SCOPED_TRACE(c.folder.string());
    try {
      SessionDiscard::moveToTrash(c.folder, root(), counting);
      ADD_FAILURE() << "expected a refusal";
    } catch (const SessionDiscard::TrashError& error) {
      EXPECT_EQ(error.code(), c.code);
    }
  }
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(sibling));

  // The unsafe description names the reason.
  try {
    SessionDiscard::moveToTrash(sibling, root(), counting);
  } catch (const SessionDiscard::TrashError& error) {
    EXPECT_EQ(error.description(),
              "Murmelvane refused to move this folder to the Trash because it is outside the recordings "
              "directory.");
  }

  // A root given through a link is resolved the same way, and the action gets the real folder.
  const fs::path rootLink = home_.path() / "recordings";
  fs::create_directory_symlink(root(), rootLink);
  fs::path handed;
  SessionDiscard::moveToTrash(rootLink / "2025/03/04/09-15-42", rootLink, [&](const fs::path& item) {
    handed = item;
    return std::optional<fs::path>();
  });
  EXPECT_EQ(handed, fs::canonical(inside));
}

TEST_F(SessionDiscardTest, TrashActionErrorsPropagateAndLeaveTheFolder) {
  const fs::path folder = session("2025/03/04/09-15-42");
  EXPECT_THROW(SessionDiscard::moveToTrash(folder, root(),
                                           [](const fs::path&) -> std::optional<fs::path> {
                                             throw Error("Trash", 1, "no trash here");
                                           }),
               Error);
  EXPECT_TRUE(fs::exists(folder / "recording.wav"));
}

TEST_F(SessionDiscardTest, FindsMarkedFoldersWithoutDescendingIntoThem) {
  const fs::path marked = session("2025/03/04/09-15-42");
  const fs::path nested = session("2025/03/04/09-15-42/inner");
  const fs::path live = session("2025/03/04/10-00-00");
  const fs::path inRecordingFolder = session("work/2025/02/28/17-30-00");
  const fs::path inModels = root() / "whisper-models/old";
  const fs::path hidden = root() / ".cache/x";
  for (const fs::path& folder : {marked, nested, inRecordingFolder}) {
    SessionDiscard::writeDiscardedMarker(folder, "processing", std::chrono::system_clock::now());
  }
  fs::create_directories(inModels);
  fs::create_directories(hidden);
  writeFile(inModels / ".discarded.json", "{}");
  writeFile(hidden / ".discarded.json", "{}");

  std::vector<fs::path> found = SessionDiscard::discardedSessionFolders(root());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<fs::path>{marked, inRecordingFolder}));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(SessionDiscard::discardedSessionFolders(root() / "missing").empty());
}

TEST(SessionDiscardTrackerTest, ProcessingKeyMatchesTheExactPath) {
  SessionDiscardTracker tracker;
  tracker.processingFolders = {{"job-1", "/data/2025/03/04/09-15-42"},
                               {"job-2", "/data/2025/03/04/10-00-00"}};
  EXPECT_EQ(tracker.processingKey("/data/2025/03/04/10-00-00"), "job-2");
  EXPECT_EQ(tracker.processingKey("/data/2025/03/04/10-00-00/"), std::nullopt);
  EXPECT_EQ(tracker.processingKey("/data/2025/03/04"), std::nullopt);
}

// A run's flag follows its session's discard both ways, whenever the run started; other runs' flags
// and a flag dropped with its job are left alone.
TEST(SessionDiscardTrackerTest, ARunsFlagFollowsItsSessionsDiscard) {
  SessionDiscardTracker tracker;
  const auto first = tracker.runDiscardFlag("/r/a");
  const auto other = tracker.runDiscardFlag("/r/b");
  EXPECT_FALSE(first->load());
  EXPECT_EQ(tracker.runDiscardFlag("/r/a"), first);  // one flag per job

  tracker.markDiscarded("/r/a");
  EXPECT_TRUE(first->load());
  EXPECT_FALSE(other->load());
  EXPECT_TRUE(tracker.isDiscarded("/r/a"));
  // A move to the Trash that failed gives the session back.
  tracker.unmarkDiscarded("/r/a");
  EXPECT_FALSE(first->load());
  EXPECT_TRUE(tracker.discardedKeys().empty());

  // Discarded before its run starts: the run sees it at its first look.
  tracker.markDiscarded("/r/c");
  EXPECT_TRUE(tracker.runDiscardFlag("/r/c")->load());

  // A job that ended keeps no flag; the run's own copy no longer changes.
  tracker.dropRunDiscardFlag("/r/b");
  tracker.markDiscarded("/r/b");
  EXPECT_FALSE(other->load());
}

TEST(SessionDiscardedErrorTest, Description) {
  EXPECT_EQ(SessionDiscardedError().description(), "The recording was discarded.");
}

}  // namespace
}  // namespace murmelvane::app
