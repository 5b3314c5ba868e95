// label: unit
// The automation run history: the application-wide file, the session's metadata entries, the
// listing, hashes and output tails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/automations/LocalAutomationHistoryStore.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using testing::readFile;
using testing::TemporaryHome;

class LocalAutomationHistoryTest : public ::testing::Test {
 protected:
  static LocalAutomationRunRecord record(const std::string& id, platform::TimePoint startedAt) {
    LocalAutomationRunRecord run;
    run.id = id;
    run.trigger = "after_recap";
    run.status = LocalAutomationRunStatus::success;
    run.scriptName = "after.sh";
    run.scriptPath = "/opt/after.sh";
    run.scriptPathHash = LocalAutomationHistoryStore::scriptPathHash(run.scriptPath);
    run.sessionFolderPath = "/data/2025/03/04/10-11-12";
    run.folderName = "Main Folder";
    run.startedAt = startedAt;
    run.finishedAt = startedAt + 1500ms;
    run.durationSeconds = 1.5;
    run.exitCode = 0;
    return run;
  }
  static std::vector<std::string> ids(const std::vector<LocalAutomationRunRecord>& runs) {
    std::vector<std::string> result;
    for (const auto& run : runs) result.push_back(run.id);
    return result;
  }
  Json stored() const {
    return platform::JsonFile::parse(readFile(LocalAutomationHistoryStore::historyFile()));
  }

  TemporaryHome home;
  platform::TimePoint start = platform::TimePoint{std::chrono::seconds(1741083072)} + 345ms;
};

TEST_F(LocalAutomationHistoryTest, AppendKeepsTheNewestFirstUpToTheCapInWholeSeconds) {
  for (int index = 0; index < 22; ++index)
    LocalAutomationHistoryStore::append(
        record("R" + std::to_string(index), start + std::chrono::seconds(index)), 20);
  const Json json = stored();
  ASSERT_EQ(json["runs"].size(), 20u);
  EXPECT_EQ(json["runs"][0]["id"], "R21");
  EXPECT_EQ(json["runs"][19]["id"], "R2");
  EXPECT_EQ(json["runs"][21 - 21]["startedAt"], "2025-03-04T10:11:33Z");
  EXPECT_FALSE(json["runs"][0].contains("error"));
  EXPECT_NE(readFile(LocalAutomationHistoryStore::historyFile()).find("\\/opt\\/after.sh"),
            std::string::npos);
  EXPECT_EQ(fs::status(LocalAutomationHistoryStore::historyFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LocalAutomationHistoryTest, ListingSortsByStartStablyAndSkipsOnlyTheBadRecords) {
  LocalAutomationHistoryStore::append(record("old", start), 20);
  LocalAutomationHistoryStore::append(record("same-1", start + 10s), 20);
  LocalAutomationHistoryStore::append(record("same-2", start + 10s), 20);
  LocalAutomationHistoryStore::append(record("clock-changed", start - 60s), 20);
  EXPECT_EQ(ids(LocalAutomationHistoryStore::recentRuns(10)),
            (std::vector<std::string>{"same-2", "same-1", "old", "clock-changed"}));
  EXPECT_EQ(ids(LocalAutomationHistoryStore::recentRuns(1)), std::vector<std::string>{"same-2"});

  Json json = stored();
  json["runs"][1]["status"] = "exploded";
  json["runs"][2]["startedAt"] = "2025-03-04T10:11:12.500Z";
  home.writeFile(".local/share/Quillhaven/automation-runs.json", json.dump());
  EXPECT_EQ(ids(LocalAutomationHistoryStore::recentRuns(10)),
            (std::vector<std::string>{"old", "clock-changed"}))
      << "records in another form are skipped, never the whole history";
  LocalAutomationHistoryStore::append(record("next", start + 20s), 20);
  EXPECT_EQ(stored()["runs"].size(), 5u) << "the unreadable records are kept as they were";
}

TEST_F(LocalAutomationHistoryTest, ADamagedHistoryFileIsLeftAlone) {
  const auto path = home.writeFile(".local/share/Quillhaven/automation-runs.json", "{\"runs\": [");
  LocalAutomationHistoryStore::append(record("new", start), 20);
  EXPECT_EQ(readFile(path), "{\"runs\": [");
  EXPECT_TRUE(LocalAutomationHistoryStore::recentRuns(10).empty());
}

TEST_F(LocalAutomationHistoryTest, TheSessionKeepsItsLastEntriesWithoutPathsOrOutput) {
  const fs::path session = home.path() / "session";
  testing::writeFile(session / "metadata.json", R"({"durationSeconds": 12, "automationRuns": "nonsense"})");
  auto failed = record("F", start);
  failed.status = LocalAutomationRunStatus::timedOut;
  failed.exitCode.reset();
  failed.error = "Script timed out after 5s.";
  failed.stdoutTail = "output";
  LocalAutomationHistoryStore::appendToSessionMetadata(failed, session, 10);
  Json metadata = platform::JsonFile::parse(readFile(session / "metadata.json"));
  EXPECT_EQ(metadata["durationSeconds"], 12);
  ASSERT_EQ(metadata["automationRuns"].size(), 1u);
  const Json entry = metadata["automationRuns"][0];
  EXPECT_EQ(entry["startedAt"], "2025-03-04T10:11:12.345Z");
  EXPECT_EQ(entry["error"], "Script timed out after 5s.");
  EXPECT_FALSE(entry.contains("exitCode"));
  for (const char* absent : {"scriptPath", "sessionFolderPath", "stdoutTail", "stderrTail"})
    EXPECT_FALSE(entry.contains(absent)) << absent;

  for (int index = 0; index < 11; ++index)
    LocalAutomationHistoryStore::appendToSessionMetadata(record("S" + std::to_string(index), start), session,
                                                         10);
  metadata = platform::JsonFile::parse(readFile(session / "metadata.json"));
  ASSERT_EQ(metadata["automationRuns"].size(), 10u);
  EXPECT_EQ(metadata["automationRuns"][0]["id"], "S1");
  EXPECT_EQ(metadata["automationRuns"][9]["id"], "S10");
  EXPECT_EQ(metadata["automationRuns"][9]["exitCode"], 0);

  // An unreadable metadata file keeps every byte.
  testing::writeFile(session / "metadata.json", "{\"durationSeconds\": ");
  LocalAutomationHistoryStore::appendToSessionMetadata(record("lost", start), session, 10);
  EXPECT_EQ(readFile(session / "metadata.json"), "{\"durationSeconds\": ");
}

TEST_F(LocalAutomationHistoryTest, HashesAndTails) {
  EXPECT_EQ(LocalAutomationHistoryStore::scriptPathHash(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_NE(LocalAutomationHistoryStore::scriptPathHash("~/a.sh"),
            LocalAutomationHistoryStore::scriptPathHash(home.path().string() + "/a.sh"));
  EXPECT_EQ(LocalAutomationHistoryStore::tail("  word \n", 10), "word");
  EXPECT_EQ(LocalAutomationHistoryStore::tail(" \n ", 10), std::nullopt);
  EXPECT_EQ(LocalAutomationHistoryStore::tail(std::nullopt, 10), std::nullopt);
  const std::string long_ = std::string(904, 'a') + std::string(4096, 'b');
  EXPECT_EQ(LocalAutomationHistoryStore::tail(long_, 4096), std::string(4096, 'b'));
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  EXPECT_EQ(LocalAutomationHistoryStore::tail("abc" + family, 2), "c" + family);
}

}  // namespace
}  // namespace murmelvane::app
