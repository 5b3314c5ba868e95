// label: integration
// Edits of one session by real tool processes while its files and folder are renamed: the session
// lock keeps every people and tag edit, and a writer whose folder moved away fails clearly.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/SessionToolFixture.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionLock.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "support/LockWaiters.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::readFile;
using testsupport::SessionToolFixture;

class SessionEditsDuringRenamesTest : public SessionToolFixture {};

// The application renames the session's files back and forth (as its titling does, under the
// session's lock) while the tool backfills file names and many processes add people and tags.
TEST_F(SessionEditsDuringRenamesTest, EveryPeopleAndTagEditSurvivesConcurrentRenames) {
  const std::string path = "2026/03/18/10-14 - Weekly sync";
  const fs::path folder =
      session(path, {{"recording.wav", "RIFF"}, {"metadata.json", "{}"}, {"tags.txt", ""}});
  constexpr int edits = 24;

  std::atomic<bool> running = true;
  std::thread application([&] {
    for (int round = 0; running; ++round) {
      const SessionLock lock = SessionLock::acquire(folder);
      SessionFileNaming::renameFilesToStem(lock.folder(), round % 2 == 0 ? "a" : "b",
                                           SessionFileKinds::app());
    }
  });
  std::vector<std::thread> tools;
  std::vector<platform::ProcessResult> results(3 * edits);
  for (int index = 0; index < edits; ++index) {
    tools.emplace_back([&, index] {
      const std::string n = std::to_string(index);
      results[3 * index] =
          runTool({"people", "add", path, "Person " + n + " <p" + n + "@partner.io>", "--json"});
      results[3 * index + 1] = runTool({"tag", path, "--add", "t" + n, "--json"});
      results[3 * index + 2] = runTool({"rename", path, "--files-only", "--apply", "--json"});
    });
  }
  for (auto& tool : tools) tool.join();
  running = false;
  application.join();

  for (const auto& result : results)
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  const auto metadataFiles = sessionFiles(folder, {SessionFileKind::metadata});
  const auto tagFiles = sessionFiles(folder, {SessionFileKind::tags});
  ASSERT_EQ(metadataFiles.size(), 1u);
  ASSERT_EQ(tagFiles.size(), 1u);

  const Json context = readJson(metadataFiles.front())["meetingContext"];
  std::set<std::string> people;
  for (const auto& participant : context["participants"])
    people.insert(participant["email"].get<std::string>());
  EXPECT_EQ(people.size(), static_cast<std::size_t>(edits)) << context.dump(2);
  EXPECT_EQ(context["revision"], edits);

  std::set<std::string> tags;
  for (const auto& line : platform::Text::split(readFile(tagFiles.front()), "\n")) tags.insert(line);
  EXPECT_EQ(tags.size(), static_cast<std::size_t>(edits)) << readFile(tagFiles.front());
}

// The folder itself is renamed while a tag edit waits for the session: the edit must not land in a
// recreated folder under the old name, nor be reported as done.
TEST_F(SessionEditsDuringRenamesTest, AnEditWaitingWhileTheFolderIsRenamedFailsClearly) {
  const std::string path = "2026/03/18/10-14-43";
  const fs::path folder = session(path, {{"recording.wav", "RIFF"}, {"tags.txt", "kept"}});
  std::optional<SessionLock> application(SessionLock::acquire(folder));
  platform::ProcessResult tag;
  std::thread tool([&] { tag = runTool({"tag", path, "--add", "late"}); });
  testing::waitForLockWaiter(folder / SessionLock::fileName);
  const fs::path titled = data() / "2026/03/18/10-14 - Weekly sync";
  ASSERT_FALSE(application->moveFolder(titled));
  application.reset();
  tool.join();

  EXPECT_EQ(tag.exitStatus, 1);
  EXPECT_NE(tag.standardError.find("renamed or moved"), std::string::npos) << tag.standardError;
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(readFile(titled / "tags.txt"), "kept");

  // Run again, the edit finds the session under its new name.
  EXPECT_EQ(runJson({"tag", "latest", "--add", "late", "--json"})["tags"], (Json{"kept", "late"}));
}

}  // namespace
}  // namespace murmelvane::cli
