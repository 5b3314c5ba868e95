// The Recaps library's readers of one session folder: the session-file lookup (core's ranks), the
// metadata snapshot with its value readers and Drive record, and the values both programs write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/sessions/RecapFolderRules.h"
#include "app/sessions/RecapMetadataSnapshot.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::writeFile;

class RecapFileLookupTest : public ::testing::Test {
 protected:
  platform::TempDir folder_{"recap-lookup-"};
  std::optional<std::string> found(SessionFileKind kind, const std::vector<std::string>& names) {
    fs::remove_all(folder_.path() / "s");
    for (const auto& name : names) writeFile(folder_.path() / "s" / name, "x");
    const auto file = RecapFolderRules::findFile(kind, folder_.path() / "s");
    if (!file) return std::nullopt;
    return file->filename().string();
  }
};

TEST_F(RecapFileLookupTest, RanksTitledCopiesFirstThenCanonicalThenLegacy) {
  struct Case {
    SessionFileKind kind;
    std::vector<std::string> names;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {SessionFileKind::summary, {"recap.md", "summary.md", "Team sync - recap.md"}, "Team sync - recap.md"},
      {SessionFileKind::summary, {"recap.md", "2025-03-04_14-05_weekly-sync.recap.md"},
       "2025-03-04_14-05_weekly-sync.recap.md"},
      {SessionFileKind::summary, {"summary.md", "recap.md"}, "recap.md"},
      {SessionFileKind::summary, {"summary.md"}, "summary.md"},
      {SessionFileKind::summary, {"summary.md", "old.summary.md"}, "old.summary.md"},
      {SessionFileKind::summary, {"b.recap.md", "a.recap.md"}, "a.recap.md"},
      {SessionFileKind::summary, {"recap.md.bak", "myrecap.md", "notes.md"}, std::nullopt},
      {SessionFileKind::transcript, {"transcript.md.txt"}, std::nullopt},
      {SessionFileKind::summary, {".old.recap.md"}, ".old.recap.md"},  // hidden entries count
      {SessionFileKind::metadata, {"x - metadata.json", "metadata.json"}, "x - metadata.json"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found(c.kind, c.names), c.expected) << ::testing::PrintToString(c.names);
  }
  EXPECT_EQ(RecapFolderRules::findFile(SessionFileKind::summary, folder_.path() / "missing"), std::nullopt);
}

TEST(RecapMetadataReadersTest, StringsNumbersAndDates) {
  const Json values = Json::parse(R"({
    "blank": " \n\t ", "padded": "  Ana  ", "five": 5, "int": 1800, "float": 12.5,
    "numeric": "1800", "unit": "30 min", "spaced": " 1800", "object": {}, "array": [], "yes": true
  })");
  const auto string = [&](const char* key) { return RecapMetadata::string(&values[key]); };
  const auto number = [&](const char* key) { return RecapMetadata::number(&values[key]); };
  EXPECT_EQ(string("blank"), std::nullopt);
  EXPECT_EQ(string("padded"), "Ana");
  EXPECT_EQ(string("five"), std::nullopt);
  EXPECT_EQ(RecapMetadata::string(nullptr), std::nullopt);
  EXPECT_EQ(number("int"), 1800.0);
  EXPECT_EQ(number("float"), 12.5);
  EXPECT_EQ(number("numeric"), 1800.0);
  EXPECT_EQ(number("unit"), std::nullopt);
  EXPECT_EQ(number("spaced"), std::nullopt);
  EXPECT_EQ(number("object"), std::nullopt);
  EXPECT_EQ(number("array"), std::nullopt);
  EXPECT_EQ(number("yes"), std::nullopt);

  struct DateCase {
    Json value;
    std::optional<std::string> utc;  // ISO 8601 in UTC
  };
  const std::vector<DateCase> dates = {
      {0, "2001-01-01T00:00:00Z"},  // the 2001 reference date, not the Unix epoch
      {"0", "2001-01-01T00:00:00Z"},
      {86400.5, "2001-01-02T00:00:00Z"},
      {"2025-03-04T14:05:33+01:00", "2025-03-04T13:05:33Z"},  // what the application writes
      {"2026-03-18T10:14:43Z", "2026-03-18T10:14:43Z"},        // what the tool's import writes
      {"2025-03-04T14:05:33.250Z", std::nullopt},             // fractional seconds are not this form
      {"2025-03-04 14:05", std::nullopt},
      {"", std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const DateCase& c : dates) {
    const auto date = RecapMetadata::date(&c.value);
    std::optional<std::string> text;
    if (date) text = platform::Dates::iso8601(*date);
    EXPECT_EQ(text, c.utc) << c.value.dump();
  }
}

TEST(RecapMetadataReadersTest, DriveRecordAndItsPrimaryLink) {
  struct Case {
    const char* name;
    std::string json;
    std::optional<RecapCloudSyncSnapshot> expected;
  };
  const std::vector<Case> cases = {
      {"blank status", R"({"status": "  ", "files": [{"kind": "recap", "webViewLink": "https://d/1"}]})",
       std::nullopt},
      {"not an object", R"("uploaded")", std::nullopt},
      {"status only", R"({"status": "failed"})", RecapCloudSyncSnapshot{"failed", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"destination without files",
       R"({"status": "uploaded", "destinationName": " Team ", "destinationURL": "https://drive/f"})",
       RecapCloudSyncSnapshot{"uploaded", "Team", "https://drive/f", std::nullopt, std::nullopt}},
      {"recap link wins",
       R"({"status": "uploaded", "files": [{"kind": "transcript", "webViewLink": "https://d/t"},
                                          {"kind": " recap ", "webViewLink": "https://d/r"}]})",
       RecapCloudSyncSnapshot{"uploaded", std::nullopt, std::nullopt, "https://d/r", std::nullopt}},
      {"recap without link falls to the first link",
       R"({"status": "uploaded", "files": [{"kind": "recap"}, {"kind": "transcript", "webViewLink": "https://d/t"}]})",
       RecapCloudSyncSnapshot{"uploaded", std::nullopt, std::nullopt, "https://d/t", std::nullopt}},
      {"kind is case-sensitive",
       R"({"status": "uploaded", "files": [{"kind": "Recap", "webViewLink": "https://d/R"},
                                          {"kind": "transcript", "webViewLink": "https://d/t"}]})",
       RecapCloudSyncSnapshot{"uploaded", std::nullopt, std::nullopt, "https://d/R", std::nullopt}},
      {"files not all objects",
       R"({"status": "failed", "error": "Token expired", "files": [{"kind": "recap", "webViewLink": "https://d/r"}, 3]})",
       RecapCloudSyncSnapshot{"failed", std::nullopt, std::nullopt, std::nullopt, "Token expired"}},
  };
  for (const Case& c : cases) {
    const Json value = Json::parse(c.json);
    EXPECT_EQ(RecapMetadata::cloudSync(&value), c.expected) << c.name;
  }
}

TEST(RecapMetadataReadersTest, SnapshotFieldsAndTheirFallbacks) {
  struct Case {
    const char* name;
    std::string json;
    std::optional<std::string> provider;
    std::optional<std::string> model;
  };
  const std::vector<Case> providers = {
      {"ai provider capitalised", R"({"ai": {"provider": "claude", "model": "sonnet"}})", "Claude", "sonnet"},
      {"each word", R"({"ai": {"provider": "OPENAI"}})", "Openai", std::nullopt},
      {"whisper section", R"({"whisper": {"model": "large-v3"}})", "Whisper", "large-v3"},
      {"ai model next to gemini", R"({"ai": {"model": "m1"}, "gemini": {"model": "g"}})", "Gemini", "m1"},
      {"gemini model when ai has none", R"({"ai": {"provider": "gemini"}, "gemini": {"model": "g"}})", "Gemini",
       "g"},
      {"sections that are not objects", R"({"ai": "codex", "gemini": [], "whisper": 1})", std::nullopt,
       std::nullopt},
  };
  for (const Case& c : providers) {
    const RecapMetadataSnapshot snapshot = RecapMetadata::snapshot(Json::parse(c.json));
    EXPECT_EQ(snapshot.providerName, c.provider) << c.name;
    EXPECT_EQ(snapshot.modelName, c.model) << c.name;
  }

  const RecapMetadataSnapshot full = RecapMetadata::snapshot(Json::parse(R"({
    "recordedAt": "2025-03-04T14:05:33+00:00", "durationSeconds": "1800", "categoryName": "Team X",
    "processingMode": "whisper", "userTitle": "   ",
    "meetingContext": {"title": "Planning", "revision": 3, "participants": [
        {"name": "Ana", "affiliation": "internal", "source": "manual"},
        {"email": "bo@example.com", "affiliation": "unknown", "source": "manual"}]},
    "ai": {"provider": "codex", "contextRevision": 2}
  })"));
  EXPECT_EQ(full.durationSeconds, 1800.0);
  EXPECT_EQ(full.categoryName, "Team X");
  EXPECT_EQ(full.processingMode, "whisper");
  EXPECT_EQ(full.userTitle, std::nullopt) << "a title of blanks is absent";
  EXPECT_EQ(RecapMetadata::snapshot(Json::parse(R"({"calendarEvent": {"title": " Planning "}})")).meetingTitle,
            "Planning");
  EXPECT_EQ(full.peopleCount, 2);
  EXPECT_TRUE(full.isRecapStale) << "context revision 3 is above the recap's 2";

  const RecapMetadataSnapshot empty = RecapMetadata::snapshot(Json::object());
  EXPECT_EQ(empty, RecapMetadataSnapshot{});
}

TEST(RecapMetadataReadersTest, ReadGivesNothingForMissingOrBrokenFiles) {
  platform::TempDir folder("recap-metadata-");
  EXPECT_EQ(RecapMetadata::read(folder.path()), std::nullopt);
  writeFile(folder.path() / "metadata.json", "[1, 2]");
  EXPECT_EQ(RecapMetadata::read(folder.path()), std::nullopt) << "a top-level array";
  writeFile(folder.path() / "metadata.json", "{\"userTitle\": ");
  EXPECT_EQ(RecapMetadata::read(folder.path()), std::nullopt) << "malformed";
  writeFile(folder.path() / "metadata.json", R"({"userTitle": "Kickoff"})");
  const auto snapshot = RecapMetadata::read(folder.path());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->userTitle, "Kickoff");
  EXPECT_EQ(testing::readFile(folder.path() / "metadata.json"), R"({"userTitle": "Kickoff"})") << "only read";
}

}  // namespace
}  // namespace murmelvane::app
