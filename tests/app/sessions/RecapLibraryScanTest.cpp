// The Recaps library's scan over data directories written by the application's own writers and by
// the real command-line tool: roots, the date-tree walk and its limits, which folders count, the
// title order, the dates, and the library's published state with its collapsed reloads.
// label: integration
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/people/SessionPeopleService.h"
#include "app/sessions/RecapFolderRules.h"
#include "app/sessions/RecapLibraryScan.h"
#include "app/sessions/SessionMetadataWriter.h"
#include "app/sessions/SessionTitle.h"
#include "app/state/RecapLibrary.h"
#include "app/support/QtTestLoop.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Dates;
using platform::Json;
using testing::writeFile;

class RecapLibraryScanTest : public ::testing::Test {
 protected:
  RecapLibraryScanTest() : zone_("TZ", "UTC") {
    fs::create_directories(data());
    home_.writeFile(".config/murmelvane-app/settings.json",
                    Json{{"dataDirectory", data().string()},
                         {"categories", Json::array({{{"slug", "team-x"}, {"name", "Team X"}}})}}
                        .dump());
  }

  fs::path data() const { return home_.path() / "Recordings data"; }

  // A session folder with the given files (name → contents).
  fs::path session(const fs::path& relative, const std::vector<std::pair<std::string, std::string>>& files) const {
    const fs::path folder = data() / relative;
    fs::create_directories(folder);
    for (const auto& [name, contents] : files) writeFile(folder / name, contents);
    return folder;
  }

  static std::vector<std::string> hints(const std::vector<RecapSession>& sessions) {
    std::vector<std::string> result;
    for (const auto& s : sessions) result.push_back(s.folderHint.value_or("(none)"));
    return result;
  }
  static std::vector<std::string> titles(const std::vector<RecapSession>& sessions) {
    std::vector<std::string> result;
    for (const auto& s : sessions) result.push_back(s.title);
    return result;
  }

  testing::TemporaryHome home_;
  testing::ScopedEnvironment zone_;
};

TEST_F(RecapLibraryScanTest, RootsMergeByDateAndOnlyRecapOrTranscriptFoldersCount) {
  session("2025/03/04/14-05-33", {{"recap.md", "# A"}});
  session("team-x/2025/03/05/09-00-00", {{"transcript.md", "t"}});
  session("2019/01/02/08-00-00", {{"recap.md", "old"}});  // "2019" is a year of the main folder, not a root
  session(".cache/2026/01/01/10-00-00", {{"recap.md", "hidden root"}});
  session("2025/03/06/10-00-00", {{"metadata.json", "{}"}, {"recording.m4a", "audio"}});
  session("2025/03/07/10-00-00", {{"recap.md", "r"}, {".discarded.json", "{}"}});
  session("2025/3/08/10-00-00", {{"recap.md", "one-digit month"}});
  session("2025/03/4a/10-00-00", {{"recap.md", "bad day"}});
  session("team-x/notes/2025/03/09/10-00-00", {{"recap.md", "too deep"}});
  writeFile(data() / "2025/03/09", "a file where a day folder would be");

  const auto sessions = RecapLibraryScan::scanSessions(data());
  EXPECT_EQ(hints(sessions), (std::vector<std::string>{"team-x/2025/03/05/09-00-00", "2025/03/04/14-05-33",
                                                       "2019/01/02/08-00-00"}));
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].id, (data() / "team-x/2025/03/05/09-00-00").string());
  EXPECT_EQ(sessions[0].folderURL, data() / "team-x/2025/03/05/09-00-00");
  EXPECT_FALSE(sessions[0].hasRecap());
  EXPECT_EQ(sessions[0].transcriptURL, data() / "team-x/2025/03/05/09-00-00/transcript.md");
  EXPECT_EQ(Dates::iso8601(sessions[1].recordedAt), "2025-03-04T14:05:33Z") << "the path's date without metadata";

  EXPECT_TRUE(RecapLibraryScan::scanSessions(data() / "missing").empty());
}

TEST_F(RecapLibraryScanTest, LimitsPerRootAndInAll) {
  // 100 sessions in one root: only its 80 newest by folder name are candidates.
  for (int i = 0; i < 100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "2024/01/%02d/%02d-00-00", 1 + i / 24, i % 24);
    session(name, {{"recap.md", "r"}});
  }
  // 50 newer ones in a recording folder: 130 candidates, the 120 latest by their path dates stay.
  for (int i = 0; i < 50; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "team-x/2025/02/%02d/%02d-00-00", 1 + i / 24, i % 24);
    session(name, {{"transcript.md", "t"}});
  }
  EXPECT_EQ(RecapLibraryScan::sessionFolders(data(), 80).size(), 80u);
  EXPECT_EQ(RecapLibraryScan::sessionFolders(data(), 80).back(), data() / "2024/01/01/20-00-00")
      << "the walk visits the newest names first and stops at the limit";

  const auto sessions = RecapLibraryScan::scanSessions(data());
  ASSERT_EQ(sessions.size(), 120u);
  EXPECT_EQ(sessions.front().folderHint, "team-x/2025/02/03/01-00-00");
  EXPECT_EQ(sessions.back().folderHint, "2024/01/02/06-00-00")
      << "50 of the recording folder and the 70 newest of the 80 main-folder candidates";
}

TEST_F(RecapLibraryScanTest, TitlesFollowUserTitleFolderFileThenCalendar) {
  const auto withMetadata = [&](const fs::path& relative, const std::vector<std::pair<std::string, std::string>>& files,
                                const Json& metadata) {
    auto all = files;
    all.emplace_back("metadata.json", metadata.dump());
    return session(relative, all);
  };
  const Json calendar = {{"calendarEvent", {{"title", "Planning"}}}};
  withMetadata("2025/03/04/14-05-33", {{"recap.md", "r"}}, calendar);
  withMetadata("2025/03/04/14-06-00", {{"transcript.md", "t"}}, calendar);
  withMetadata("2025/03/04/14-07-00", {{"recap.md", "r"}}, {{"userTitle", " Mine "}, {"calendarEvent", {{"title", "Planning"}}}});
  session("2025/03/04/14-08 - Weekly sync", {{"2025-03-04_14-08_weekly-sync.recap.md", "r"}});
  session("2025/03/04/14-09-00 - Weekly sync", {{"recap.md", "r"}});
  session("2025/03/04/14-10-00", {{"2025-03-04_14-10_q3-budget.recap.md", "r"}, {"transcript.md", "t"}});
  session("2025/03/04/14-11-00", {{"summary.md", "r"}});

  const auto sessions = RecapLibraryScan::scanSessions(data());
  EXPECT_EQ(titles(sessions), (std::vector<std::string>{"14-11-00", "Q3 Budget", "14-09-00 - Weekly sync",
                                                        "Weekly sync", "Mine", "Transcript", "Planning"}));
  EXPECT_EQ(sessions.back().calendarTitle, "Planning");
}

TEST_F(RecapLibraryScanTest, MetadataDatesPlaceSessionsAndEqualDatesSortByTitle) {
  const Json at = {{"recordedAt", "2025-03-04T12:00:00+00:00"}};
  Json beta = at, alpha = at;
  beta["userTitle"] = "beta";
  alpha["userTitle"] = "Alpha";
  session("2025/03/04/10-00-00", {{"recap.md", "r"}, {"metadata.json", beta.dump()}});
  session("2025/03/04/11-00-00", {{"recap.md", "r"}, {"metadata.json", alpha.dump()}});
  // Cut or kept by its path date, placed by its metadata date.
  session("2025/03/04/09-00-00", {{"recap.md", "r"}, {"metadata.json", R"({"recordedAt": "2025-03-05T08:00:00Z"})"}});
  // A broken metadata file hides nothing: the path's date and the folder name stand in.
  session("2025/03/04/08-00-00", {{"recap.md", "r"}, {"metadata.json", "{broken"}});

  const auto sessions = RecapLibraryScan::scanSessions(data());
  EXPECT_EQ(titles(sessions), (std::vector<std::string>{"09-00-00", "Alpha", "beta", "08-00-00"}));
  EXPECT_EQ(sessions.back().peopleCount, 0);
  EXPECT_EQ(sessions.back().providerName, std::nullopt);
}

TEST_F(RecapLibraryScanTest, FallbackDateFromFileTimesWhenThePathHasNone) {
  const fs::path folder = data() / "2025/03/04/planning";  // a session folder without a time
  writeFile(folder / "recap.md", "r");
  const auto stamp = [](const fs::path& path, const char* iso) {
    const auto date = *Dates::parseISO8601(iso);
    fs::last_write_time(path, std::chrono::file_clock::from_sys(date));
  };
  stamp(folder / "recap.md", "2025-03-04T16:30:00Z");
  stamp(folder, "2025-03-04T16:00:00Z");
  const auto sessions = RecapLibraryScan::scanSessions(data());
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(Dates::iso8601(sessions[0].recordedAt), "2025-03-04T16:30:00Z");
  EXPECT_EQ(sessions[0].title, "planning");
}

// Sessions as the application's own writers leave them: the metadata record, the people editor and
// the titling of folder and files.
TEST_F(RecapLibraryScanTest, ReadsSessionsWrittenByTheApplication) {
  const fs::path folder = data() / "team-x/2025/03/04/14-05-33";
  writeFile(folder / "transcript.md", "transcript");
  writeFile(folder / "recap.md", "# Recap");
  SessionMetadataWrite write;
  write.recordingURL = folder / "recording.m4a";
  write.recordedAt = *Dates::parseISO8601("2025-03-04T14:05:33Z");
  write.durationSeconds = 1810;
  write.processingMode = ProcessingMode::gemini;
  AIUsageMetadata usage;
  usage.model.id = "gemini-2.5-flash";
  usage.model.provider = "gemini";
  write.usage = usage;
  write.contextRevision = 1;
  SessionMetadataWriter::writeMetadataFile(write);
  SessionPeopleService::addPerson("Ana Ruiz <ana@example.com>", std::nullopt, folder, std::nullopt);
  SessionPeopleService::addPerson("Bo Lind", std::nullopt, folder, std::nullopt);
  const fs::path titled = SessionTitle::applyTitle("Weekly sync", folder, write.recordedAt);
  ASSERT_EQ(titled.filename(), "14-05 - Weekly sync");

  const auto sessions = RecapLibraryScan::scanSessions(data());
  ASSERT_EQ(sessions.size(), 1u);
  const RecapSession& s = sessions[0];
  EXPECT_EQ(s.title, "Weekly sync");
  EXPECT_EQ(s.folderHint, "team-x/2025/03/04/14-05 - Weekly sync");
  EXPECT_EQ(s.summaryURL, titled / "2025-03-04_14-05_weekly-sync.recap.md");
  EXPECT_EQ(Dates::iso8601(s.recordedAt), "2025-03-04T14:05:33Z");
  EXPECT_EQ(s.durationSeconds, 1810.0);
  EXPECT_EQ(s.categoryName, "Team X");
  EXPECT_EQ(s.providerName, "Gemini");
  EXPECT_EQ(s.modelName, "gemini-2.5-flash");
  EXPECT_EQ(s.processingMode, "gemini");
  EXPECT_EQ(s.peopleCount, 2);
  EXPECT_TRUE(s.isRecapStale) << "people changed after the recap";
}

// Sessions as the real tool leaves them: imported into a recording folder, titled with the tool's
// own folder form, with people added by the tool.
TEST_F(RecapLibraryScanTest, ReadsSessionsWrittenByTheTool) {
  const fs::path audio = home_.path() / "inbox/call.wav";
  fs::create_directories(audio.parent_path());
  testing::writeWav(audio, testing::tone(1.0, 0.2f), 16000, 1);
  const auto imported = testing::runTool({"import", audio.string(), "--recorded-at", "2026-03-18 10:14:43",
                                          "--folder", "team-x", "--title", "Budget review", "--json"});
  ASSERT_EQ(imported.exitStatus, 0) << imported.standardOutput << imported.standardError;
  const Json answer = Json::parse(imported.standardOutput);
  const fs::path folder = answer["fullPath"].get<std::string>();
  writeFile(folder / "transcript.md", "transcript");  // as the tool's transcription leaves it
  const auto added = testing::runTool({"people", "add", folder.string(), "Bo <bo@example.com>", "--json"});
  ASSERT_EQ(added.exitStatus, 0) << added.standardOutput << added.standardError;
  const auto plain = testing::runTool({"import", audio.string(), "--recorded-at", "2026-03-17T08:00:00Z", "--json"});
  ASSERT_EQ(plain.exitStatus, 0) << plain.standardError;
  const Json plainAnswer = Json::parse(plain.standardOutput);
  writeFile(fs::path(plainAnswer["fullPath"].get<std::string>()) / "recap.md", "# R");

  const auto sessions = RecapLibraryScan::scanSessions(data());
  ASSERT_EQ(sessions.size(), 2u) << ::testing::PrintToString(hints(sessions));
  const RecapSession& s = sessions[0];
  EXPECT_EQ(s.folderURL, folder);
  EXPECT_EQ(Dates::iso8601(s.recordedAt), "2026-03-18T10:14:43Z");
  EXPECT_EQ(s.categoryName, "Team X");
  EXPECT_EQ(s.durationSeconds, 1.0);
  EXPECT_EQ(s.peopleCount, 1);
  EXPECT_FALSE(s.hasRecap());
  EXPECT_EQ(s.title, "Budget review") << s.folderHint.value_or("");
  EXPECT_EQ(RecapFolderRules::folderName(s.folderHint), "team-x");
  EXPECT_EQ(sessions[1].title, "08-00-00");
  EXPECT_EQ(Dates::iso8601(sessions[1].recordedAt), "2026-03-17T08:00:00Z");
  EXPECT_EQ(sessions[1].folderHint, plainAnswer["path"].get<std::string>()) << "the tool's own relative path";
}

// The library object: its state after a scan, the kept or reset selection, and reloads asked for
// during a scan collapsing into one more.
class RecapLibraryTest : public RecapLibraryScanTest {
 protected:
  RecapLibraryTest() { testing::qtApplication(); }
};

TEST_F(RecapLibraryTest, PublishesInOrderAndCollapsesReloadsDuringAScan) {
  session("2025/03/04/10-00-00", {{"recap.md", "r"}});
  session("2025/03/05/10-00-00", {{"recap.md", "r"}});

  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  std::atomic<int> reads{0};
  platform::TaskRoot tasks;
  RecapLibrary library(
      [&]() -> std::optional<fs::path> {
        ++reads;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return open; });
        return data();
      },
      tasks);
  std::vector<std::string> order;
  QObject::connect(&library, &RecapLibrary::sessionsChanged, [&] { order.push_back("sessions"); });
  QObject::connect(&library, &RecapLibrary::selectedIDChanged, [&] { order.push_back("selectedID"); });
  QObject::connect(&library, &RecapLibrary::reloadGenerationChanged, [&] { order.push_back("generation"); });
  QObject::connect(&library, &RecapLibrary::isLoadingChanged,
                   [&] { order.push_back(library.isLoading() ? "loading" : "loaded"); });

  library.reload();
  EXPECT_TRUE(library.isLoading());
  library.reload();
  library.reload();
  library.reload();
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  released.notify_all();
  ASSERT_TRUE(testing::runUntil([&] { return library.reloadGeneration() == 2 && !library.isLoading(); }));
  EXPECT_EQ(library.scansStarted(), 2) << "three reloads during a scan lead to exactly one more";
  EXPECT_EQ(reads.load(), 2);
  EXPECT_EQ(order, (std::vector<std::string>{"loading", "sessions", "selectedID", "generation", "loaded", "loading",
                                             "sessions", "generation", "loaded"}));
  ASSERT_EQ(library.sessions().size(), 2u);
  EXPECT_EQ(library.selectedID(), library.sessions().front().id) << "the newest is selected";
}

TEST_F(RecapLibraryTest, KeepsAnExistingSelectionAndRemovesSessionsAtOnce) {
  for (const char* day : {"01", "02", "03", "04"}) session(std::string("2025/03/") + day + "/10-00-00", {{"recap.md", "r"}});
  platform::TaskRoot tasks;
  RecapLibrary library([this]() -> std::optional<fs::path> { return data(); }, tasks);
  library.reload();
  ASSERT_TRUE(testing::runUntil([&] { return library.reloadGeneration() == 1; }));
  const auto ids = [&] {
    std::vector<std::string> result;
    for (const auto& s : library.sessions()) result.push_back(fs::path(s.id).parent_path().filename());
    return result;
  };
  ASSERT_EQ(ids(), (std::vector<std::string>{"04", "03", "02", "01"}));

  library.setSelectedID(library.sessions()[2].id);  // 02
  library.reload();
  ASSERT_TRUE(testing::runUntil([&] { return library.reloadGeneration() == 2; }));
  EXPECT_EQ(library.selectedID(), (data() / "2025/03/02/10-00-00").string()) << "still listed, still selected";

  QSignalSpy removed(&library, &RecapLibrary::sessionsChanged);
  library.removeSession((data() / "2025/03/02/10-00-00").string());
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(ids(), (std::vector<std::string>{"04", "03", "01"}));
  EXPECT_EQ(library.selectedID(), (data() / "2025/03/01/10-00-00").string()) << "the one that followed";
  library.removeSession((data() / "2025/03/01/10-00-00").string());
  EXPECT_EQ(library.selectedID(), (data() / "2025/03/03/10-00-00").string()) << "else the last";
  library.removeSession("not listed");
  EXPECT_EQ(ids(), (std::vector<std::string>{"04", "03"}));

  fs::remove_all(data() / "2025/03/03");
  library.reload();
  ASSERT_TRUE(testing::runUntil([&] { return library.reloadGeneration() == 3; }));
  EXPECT_EQ(library.selectedID(), (data() / "2025/03/04/10-00-00").string()) << "a vanished selection falls to the newest";

  fs::remove_all(data());
  library.reload();
  ASSERT_TRUE(testing::runUntil([&] { return library.reloadGeneration() == 4; }));
  EXPECT_TRUE(library.sessions().empty());
  EXPECT_EQ(library.selectedID(), std::nullopt);
  EXPECT_FALSE(library.isLoading());
}

}  // namespace
}  // namespace murmelvane::app
