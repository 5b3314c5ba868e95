// Session titles: the cleaning rule, renaming the folder and its files, and the stored user title.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/sessions/SessionTitle.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::writeFile;

TEST(SessionTitleTest, SanitizedTitle) {
  const std::string hundred =
      "Quarterly planning with the whole product and design team - " + std::string(40, 'x');
  ASSERT_EQ(hundred.size(), 100u);
  const std::string cutAtSpace = std::string(79, 'a') + " tail";
  struct Case {
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"Standup", "Standup"},
      {"Q3 review: budget? / notes?", "Q3 review- budget- - notes"},
      {" / // / ", "Recording"},
      {"", "Recording"},
      {"...---...", "Recording"},
      {"a\\b\"c*d<e>f|g", "a-b-c-d-e-f-g"},
      {"  Weekly\t\tsync\n\nnotes  ", "Weekly sync notes"},
      {"Roadmap\u00a0\u2003review", "Roadmap review"},
      {"-.Launch.-", "Launch"},
      {hundred, hundred.substr(0, 80)},
      {cutAtSpace, std::string(79, 'a') + " "},  // a space at the cut stays
      {std::string(79, 'b') + "-c", std::string(79, 'b') + "-"},
      {std::string(79, 'e') + "👩‍👩‍👧x", std::string(79, 'e') + "👩‍👩‍👧"},
  };
  for (const Case& c : cases) EXPECT_EQ(SessionTitle::sanitizedTitle(c.input), c.output) << c.input;
}

class SessionTitleFolderTest : public ::testing::Test {
 protected:
  SessionTitleFolderTest() : zone_("TZ", "UTC") {}

  fs::path day() const { return folder_.path() / "2025/03/04"; }
  fs::path makeSession(const std::string& name) const {
    const fs::path session = day() / name;
    writeFile(session / "transcript.md", "transcript");
    writeFile(session / "recap.md", "recap");
    writeFile(session / ".recording-health.json", "{}");
    writeFile(session / "metadata.json", "{}");
    return session;
  }
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder))
      result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
  }

  const platform::TimePoint recordedAt = *platform::Dates::parseISO8601("2025-03-04T09:15:42Z");
  ScopedEnvironment zone_;
  platform::TempDir folder_;
};

TEST_F(SessionTitleFolderTest, RenamesTheFolderAndItsFiles) {
  const fs::path session = makeSession("09-15-42");
  const fs::path titled = SessionTitle::applyTitle("Standup", session, recordedAt);
  EXPECT_EQ(titled, day() / "09-15 - Standup");
  EXPECT_FALSE(fs::exists(session));
  const std::vector<std::string> expected = {
      ".recording-health.json", ".session.lock", "2025-03-04_09-15_standup.metadata.json",
      "2025-03-04_09-15_standup.recap.md", "2025-03-04_09-15_standup.transcript.md"};
  EXPECT_EQ(names(titled), expected);

  // The same title again: nothing moves, the files keep their names.
  EXPECT_EQ(SessionTitle::applyTitle("Standup", titled / "", recordedAt), titled);
  EXPECT_EQ(names(titled), expected);

  // A new title keeps the time prefix of the titled folder and renames the files after it.
  const fs::path retitled = SessionTitle::applyTitle("Retro: what went well?", titled, recordedAt);
  EXPECT_EQ(retitled, day() / "09-15 - Retro- what went well");
  EXPECT_EQ(names(retitled),
            (std::vector<std::string>{".recording-health.json", ".session.lock",
                                      "2025-03-04_09-15_retro-what-went-well.metadata.json",
                                      "2025-03-04_09-15_retro-what-went-well.recap.md",
                                      "2025-03-04_09-15_retro-what-went-well.transcript.md"}));
}

// A folder name holds at most 255 bytes: 80 characters of four bytes each, after "HH-mm - ", do not
// fit, so the title is cut further rather than the rename failing.
TEST_F(SessionTitleFolderTest, ATitleOfEightyEmojiStillRenames) {
  std::string emoji;
  for (int i = 0; i < 80; ++i) emoji += "\U0001F600";
  const std::string cleaned = SessionTitle::sanitizedTitle(emoji);
  EXPECT_LE(cleaned.size() + 8, 255u);
  EXPECT_EQ(cleaned.size() % 4, 0u);  // cut between characters
  const fs::path session = makeSession("09-15-42");
  const fs::path titled = SessionTitle::applyTitle(emoji, session, recordedAt);
  EXPECT_EQ(titled, day() / ("09-15 - " + cleaned));
  EXPECT_TRUE(fs::is_directory(titled));
  EXPECT_FALSE(fs::exists(session));
}

TEST_F(SessionTitleFolderTest, PrefixComesFromTheRecordingTimeWhenTheNameHasNone) {
  EXPECT_EQ(SessionTitle::timePrefix(day() / "14-03-22", recordedAt), "14-03");
  EXPECT_EQ(SessionTitle::timePrefix(day() / "14-03 - Old title", recordedAt), "14-03");
  EXPECT_EQ(SessionTitle::timePrefix(day() / "1403", recordedAt), "09-15");
  EXPECT_EQ(SessionTitle::timePrefix(day() / "meeting", recordedAt), "09-15");
  {
    ScopedEnvironment berlin("TZ", "Europe/Berlin");
    EXPECT_EQ(SessionTitle::timePrefix(day() / "meeting", recordedAt), "10-15");
  }

  const fs::path session = makeSession("imported");
  EXPECT_EQ(SessionTitle::applyTitle("Standup", session, recordedAt), day() / "09-15 - Standup");
}

TEST_F(SessionTitleFolderTest, TakenTargetKeepsTheFolderNameButRenamesTheFiles) {
  const fs::path session = makeSession("09-15-42");
  fs::create_directories(day() / "09-15 - Standup");
  writeFile(day() / "09-15 - Standup" / "other.txt", "someone else's");

  EXPECT_EQ(SessionTitle::applyTitle("Standup", session, recordedAt), session);
  EXPECT_TRUE(fs::exists(session / "2025-03-04_09-15_standup.transcript.md"));
  EXPECT_EQ(names(day() / "09-15 - Standup"), std::vector<std::string>{"other.txt"});
}

TEST_F(SessionTitleFolderTest, UserTitleIsStoredBesideEveryOtherKey) {
  const fs::path session = makeSession("09-15-42");
  writeFile(session / "metadata.json", R"({"durationSeconds": 61, "meetingContext": {"title": "x"}})");
  SessionTitle::setUserTitle("Budget: Q3", session);
  const Json metadata = JsonFile::parse(readFile(session / "metadata.json"));
  EXPECT_EQ(metadata["userTitle"], "Budget: Q3");
  EXPECT_EQ(metadata["durationSeconds"], 61);
  EXPECT_EQ(metadata["meetingContext"]["title"], "x");
  EXPECT_EQ(readFile(session / "metadata.json"), JsonFile::pretty(metadata) + "\n");

  // A titled copy is found too.
  const fs::path titled = SessionTitle::applyTitle("Budget", session, recordedAt);
  SessionTitle::setUserTitle("Budget (final)", titled);
  EXPECT_EQ(JsonFile::parse(readFile(titled / "2025-03-04_09-15_budget.metadata.json"))["userTitle"],
            "Budget (final)");
}

TEST_F(SessionTitleFolderTest, UserTitleFailures) {
  const fs::path bare = day() / "10-00-00";
  fs::create_directories(bare);
  try {
    SessionTitle::setUserTitle("Standup", bare);
    FAIL() << "expected noMetadata";
  } catch (const SessionTitleError& error) {
    EXPECT_EQ(error.code(), SessionTitleError::noMetadata);
    EXPECT_EQ(error.description(), "This session has no metadata file to store a title in.");
  }
  EXPECT_FALSE(fs::exists(bare / "metadata.json"));

  writeFile(bare / "metadata.json", "[1, 2]");
  try {
    SessionTitle::setUserTitle("Standup", bare);
    FAIL() << "expected unreadableMetadata";
  } catch (const SessionTitleError& error) {
    EXPECT_EQ(error.code(), SessionTitleError::unreadableMetadata);
    EXPECT_EQ(error.description(), "The session's metadata could not be read.");
  }
  EXPECT_EQ(readFile(bare / "metadata.json"), "[1, 2]");

  writeFile(bare / "metadata.json", "{\"durationSeconds\": ");
  EXPECT_THROW(SessionTitle::setUserTitle("Standup", bare), Error);
  EXPECT_EQ(readFile(bare / "metadata.json"), "{\"durationSeconds\": ");
}

}  // namespace
}  // namespace murmelvane::app
