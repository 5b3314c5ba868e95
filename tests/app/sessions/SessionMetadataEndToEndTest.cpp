// One session's metadata.json through processing: the checkpoint, other owners adding their keys,
// the final record with AI usage and the calendar event, then the files renamed after a title and
// the record written again to the titled copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/categories/CategoryManager.h"
#include "app/sessions/SessionMetadataWriter.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionMetadataFile.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Dates;
using platform::Json;
using platform::JsonFile;
using testing::readFile;
using testing::writeFile;

Json read(const fs::path& file) {
  const auto result = JsonFile::readObject(file);
  EXPECT_TRUE(result.isObject()) << file << ": " << result.error;
  return result.object;
}

// What another owner of a key does: one locked read-modify-write that replaces its key.
void setKey(const fs::path& file, const std::string& key, const Json& value) {
  SessionMetadataFile::update(file.parent_path(), [&](Json& object) {
    object[key] = value;
    return true;
  });
}

TEST(SessionMetadataEndToEnd, CheckpointFinalRecordAndTitledFiles) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment zone("TZ", "Europe/Berlin");
  CategoryManager::normalizeStoredCategories();
  ASSERT_TRUE(CategoryManager::addCategory("Acme").has_value());

  const fs::path data = home.path() / "Documents/Murmelvane-App";
  const fs::path folder = data / "acme/2026/03/05/14-03-00";
  const platform::TimePoint recordedAt = *Dates::parseISO8601("2026-03-05T13:03:00Z");
  const Json event =
      Json::parse(R"({"eventId": "evt-7", "accountEmail": "me@acme.io", "calendarId": "primary",
    "title": "Q3 Review & Planning", "startDate": "2026-03-05T14:00:00+01:00",
    "endDate": "2026-03-05T15:00:00+01:00", "attendees": ["Me <me@acme.io>", "Zoe <zoe@client.io>"],
    "linkedAt": "2026-03-05T14:03:05+01:00", "linkMethod": "automatic"})");
  writeFile(folder / "recording.m4a", "audio");
  writeFile(folder / "transcript.md", "transcript");
  writeFile(folder / ".recap-input.vtt", "WEBVTT");

  // The pipeline's checkpoint.
  SessionMetadataWrite checkpoint;
  checkpoint.recordingURL = folder / "recording.m4a";
  checkpoint.recordedAt = recordedAt;
  checkpoint.calendarEvent = event;
  checkpoint.calendarMatchDiagnostics = Json{{"attempted", true}, {"reason", "single_overlap"}};
  checkpoint.processingMode = ProcessingMode::hybrid;
  checkpoint.durationSeconds = 3600;
  SessionMetadataWriter::writeMetadataFile(checkpoint);
  const fs::path plain = folder / "metadata.json";
  EXPECT_EQ(read(plain)["template"], "none");
  EXPECT_EQ(read(plain)["category"], "acme");

  // Other owners: Drive sync, the user's title, and a person added by hand to the meeting context.
  setKey(plain, "cloudSync", Json{{"state", "pending"}});
  setKey(plain, "userTitle", "Q3 Review & Planning");
  ASSERT_TRUE(SessionContextStore::updateContext(folder, [](SessionContext& context) {
    return context.upsert(*MeetingParticipant::parse("Ann <ann@acme.io>", std::string("acme.io"),
                                                     std::nullopt, ParticipantSource::manual));
  }));
  const std::int64_t revision = SessionContextStore::context(read(plain))->revision;

  // The final record: the recap's AI usage, written from the current context revision.
  SessionMetadataWrite finished = checkpoint;
  AIUsageMetadata usage;
  usage.model = AIModelInfo{"gemini-2.5-pro", "Gemini 2.5 Pro", "gemini", 1.25, 10.0, 0.2, 8192};
  usage.promptTokens = 10'000;
  usage.responseTokens = 2'000;
  usage.totalTokens = 12'000;
  usage.processingTimeSeconds = 20;
  finished.usage = usage;
  finished.whisper =
      SessionMetadata::WhisperMetadata{"base", "en", std::nullopt, std::string("en"), std::nullopt, 40, {}, {}, {}};
  finished.processingTimeSeconds = 75;
  finished.contextRevision = revision;
  SessionMetadataWriter::writeMetadataFile(finished);

  Json written = read(plain);
  EXPECT_EQ(written["ai"]["estimatedCostUSD"], 0.0325);
  EXPECT_EQ(written["ai"]["contextRevision"], revision);
  EXPECT_EQ(written["gemini"]["totalTokens"], 12000);
  EXPECT_EQ(written["whisper"]["model"], "base");
  EXPECT_EQ(written["processingTimeSeconds"], 75);
  EXPECT_EQ(written["template"], "detailed");
  EXPECT_EQ(written["cloudSync"]["state"], "pending");
  EXPECT_EQ(written["userTitle"], "Q3 Review & Planning");
  EXPECT_EQ(written["calendarEvent"], event);
  const auto context = SessionContextStore::context(written);
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->revision, revision);
  EXPECT_TRUE(std::any_of(context->participants.begin(), context->participants.end(),
                          [](const MeetingParticipant& p) { return p.email == "ann@acme.io"; }));
  EXPECT_FALSE(SessionContextStore::isRecapStale(written));
  const SessionMetadata record = SessionMetadata::fromJson(written);
  EXPECT_EQ(record.recordedAt, recordedAt);
  EXPECT_EQ(record.categoryName, "Acme");

  // Titling the session renames its files, the metadata among them.
  writeFile(folder / "summary.md", "older recap");
  const std::string stem = SessionFileNaming::renameFiles(folder, recordedAt, "Q3 Review & Planning");
  EXPECT_EQ(stem, "2026-03-05_14-03_q3-review-and-planning");
  const fs::path titled = folder / (stem + ".metadata.json");
  EXPECT_FALSE(fs::exists(plain));
  EXPECT_EQ(read(titled), written);
  EXPECT_EQ(readFile(folder / (stem + ".transcript.md")), "transcript");
  EXPECT_EQ(readFile(folder / (stem + ".recap.md")), "older recap");
  EXPECT_TRUE(fs::exists(folder / ".recap-input.vtt"));

  // A later write goes to the titled copy and keeps what the others own.
  setKey(titled, "cloudSync", Json{{"state", "uploaded"}});
  SessionMetadataWriter::writeMetadataFile(finished);
  EXPECT_FALSE(fs::exists(plain));
  written = read(titled);
  EXPECT_EQ(written["cloudSync"]["state"], "uploaded");
  EXPECT_EQ(written["userTitle"], "Q3 Review & Planning");
  EXPECT_EQ(SessionContextStore::context(written)->revision, revision);
  EXPECT_EQ(sessionFile(folder, SessionFileKind::metadata), titled);
}

}  // namespace
}  // namespace murmelvane::app
