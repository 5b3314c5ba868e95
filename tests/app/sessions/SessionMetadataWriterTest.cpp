// The application's metadata.json writer: the record it writes, the AI sections, the folder and
// template, the keys of other owners it keeps, files it must not replace, titled copies, and the
// meeting context brought in step with a linked event.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>

#include "app/sessions/SessionMetadataWriter.h"
#include "core/recap/AIRunRecord.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionLock.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "support/LockWaiters.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Dates;
using platform::Json;
using platform::JsonFile;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::TemporaryHome;
using testing::writeFile;

AIUsageMetadata usage(std::string provider, std::string model, std::int64_t prompt, std::int64_t response,
                      std::int64_t total) {
  AIUsageMetadata result;
  result.model.id = std::move(model);
  result.model.provider = std::move(provider);
  result.promptTokens = prompt;
  result.responseTokens = response;
  result.totalTokens = total;
  return result;
}

Json calendarEvent() {
  return Json::parse(R"({"eventId": "evt-1", "accountEmail": "me@acme.io", "calendarId": "primary",
    "title": "Q3 Review", "startDate": "2026-03-05T14:00:00+01:00", "endDate": "2026-03-05T15:00:00+01:00",
    "attendees": ["Me <me@acme.io>", "Zoe Client <zoe@client.io>"], "linkedAt": "2026-03-05T14:01:00+01:00",
    "linkMethod": "automatic"})");
}

class SessionMetadataWriterTest : public ::testing::Test {
 protected:
  // The session folder the recording made.
  void SetUp() override { fs::create_directories(folder()); }
  fs::path data() const { return home.path() / "Documents/Murmelvane-App"; }
  fs::path folder() const { return data() / "2026/03/05/14-03-00"; }
  Json stored(const fs::path& file) const {
    const auto read = JsonFile::readObject(file);
    EXPECT_TRUE(read.isObject()) << file << ": " << read.error;
    return read.object;
  }
  SessionMetadataWrite checkpoint() const {
    SessionMetadataWrite write;
    write.recordingURL = folder() / "recording.m4a";
    write.dataDirectory = data();
    write.recordedAt = *Dates::parseISO8601("2026-03-05T13:03:00Z");
    write.processingMode = ProcessingMode::recordOnly;
    write.durationSeconds = 1234.5;
    return write;
  }

  TemporaryHome home;
  ScopedEnvironment zone{"TZ", "Europe/Berlin"};
};

TEST(SessionMetadataAIRecord, BooksApiAndAgentRunsApart) {
  auto gemini = usage("gemini", "gemini-2.5-pro", 10'000, 2'000, 12'000);
  gemini.model.audioInputPricePerMillion = 1.25;
  gemini.model.outputPricePerMillion = 10.0;
  gemini.reasoningEffort = "high";
  gemini.serviceTier = "flex";
  gemini.processingTimeSeconds = 8.5;
  const auto ai = AIRunRecord::metadata(gemini, 2);
  EXPECT_EQ(ai.toJson(), Json::parse(R"({"provider": "gemini", "model": "gemini-2.5-pro", "execution": "api",
    "billing": "api_estimated", "processingTimeSeconds": 8.5, "promptTokens": 10000, "responseTokens": 2000,
    "totalTokens": 12000, "estimatedCostUSD": 0.0325, "contextRevision": 2})"));
  const auto geminiSection = SessionMetadataWriter::geminiMetadata(gemini);
  ASSERT_TRUE(geminiSection.has_value());
  EXPECT_EQ(geminiSection->toJson(), Json::parse(R"({"model": "gemini-2.5-pro", "promptTokens": 10000,
    "responseTokens": 2000, "totalTokens": 12000, "estimatedCostUSD": 0.0325, "processingTimeSeconds": 8.5})"));

  auto codex = usage("codex", "gpt-5-codex", 0, 0, 0);
  codex.reasoningEffort = "medium";
  codex.serviceTier = "fast";
  EXPECT_EQ(AIRunRecord::metadata(codex, std::nullopt).toJson(),
            Json::parse(R"({"provider": "codex", "model": "gpt-5-codex", "execution": "cli",
              "billing": "not_applicable_local_cli_or_subscription", "reasoningEffort": "medium",
              "serviceTier": "fast"})"));
  EXPECT_EQ(SessionMetadataWriter::geminiMetadata(codex), std::nullopt);

  auto claude = usage("claude", "sonnet", 5, 6, 11);
  claude.reasoningEffort = "high";
  claude.serviceTier = "priority";
  const Json claudeJson = AIRunRecord::metadata(claude, std::nullopt).toJson();
  EXPECT_EQ(claudeJson["reasoningEffort"], "high");
  EXPECT_FALSE(claudeJson.contains("serviceTier"));
  EXPECT_EQ(claudeJson["totalTokens"], 11);
  EXPECT_FALSE(claudeJson.contains("estimatedCostUSD"));

  // An API run writes its counts even when they are 0.
  const Json openai = AIRunRecord::metadata(usage("openai", "gpt-4.1", 0, 0, 0), std::nullopt).toJson();
  EXPECT_EQ(openai["execution"], "api");
  EXPECT_EQ(openai["totalTokens"], 0);
  EXPECT_EQ(openai["estimatedCostUSD"], 0.0);
  EXPECT_EQ(SessionMetadataWriter::geminiMetadata(usage("openai", "gpt-4.1", 0, 0, 0)), std::nullopt);
}

TEST_F(SessionMetadataWriterTest, CheckpointWritesTheRecordIntoTheSessionFolderButNeverMakesOne) {
  // A session folder that went away (its disk unmounted, the empty mount point left on the system
  // disk) is refused, never made again.
  SessionMetadataWrite gone = checkpoint();
  gone.recordingURL = data() / "2026/03/05/09-00-00/recording.m4a";
  try {
    SessionMetadataWriter::writeMetadataFile(gone);
    ADD_FAILURE() << "a missing session folder was written";
  } catch (const SessionLockError& error) {
    EXPECT_EQ(error.code(), SessionLockError::folderMissing);
  }
  EXPECT_FALSE(fs::exists(gone.recordingURL.parent_path()));

  const auto before = std::chrono::system_clock::now() - 1s;
  SessionMetadataWriter::writeMetadataFile(checkpoint());
  const Json written = stored(folder() / "metadata.json");
  EXPECT_EQ(written["recordedAt"], "2026-03-05T14:03:00+01:00");
  EXPECT_EQ(written["timezone"], "Europe/Berlin");
  EXPECT_EQ(written["durationSeconds"], 1234.5);
  EXPECT_EQ(written["template"], "none");
  EXPECT_EQ(written["processingMode"], "record-only");
  for (const char* absent : {"ai", "gemini", "whisper", "calendarEvent", "calendarMatchDiagnostics",
                             "category", "categoryName", "processingTimeSeconds", "meetingContext"}) {
    EXPECT_FALSE(written.contains(absent)) << absent;
  }
  const auto processedAt =
      Dates::parse(written["lastProcessedAt"].get<std::string>(), "yyyy-MM-dd'T'HH:mm:ssXXXXX");
  ASSERT_TRUE(processedAt.has_value());
  EXPECT_GE(*processedAt, before);
  EXPECT_LE(*processedAt, std::chrono::system_clock::now());
  // Pretty-printed with sorted keys.
  EXPECT_EQ(readFile(folder() / "metadata.json").substr(0, 4), "{\n  ");
  EXPECT_EQ(readFile(folder() / "metadata.json"), JsonFile::pretty(written) + "\n");
}

TEST_F(SessionMetadataWriterTest, FolderAndTemplate) {
  home.writeFile(".config/murmelvane-app/settings.json",
                 R"({"categories": [{"slug": "acme", "name": "ACME Corp"}]})");
  SessionMetadataWrite write = checkpoint();
  write.recordingURL = data() / "acme/2026/03/05/14-03-00/recording.wav";
  fs::create_directories(write.recordingURL.parent_path());
  write.usage = usage("codex", "gpt-5-codex", 0, 0, 0);
  SessionMetadataWriter::writeMetadataFile(write);
  Json written = stored(data() / "acme/2026/03/05/14-03-00/metadata.json");
  EXPECT_EQ(written["category"], "acme");
  EXPECT_EQ(written["categoryName"], "ACME Corp");
  EXPECT_EQ(written["template"], "detailed");

  struct Case {
    const char* prompts;
    const char* expected;
  } cases[] = {
      {R"({"active": "brief", "brief": "Summarise briefly."})", "brief"},
      {R"({"active": "missing", "brief": "Summarise briefly."})", "detailed"},
      {R"({"active": "brief", "brief": {"text": "not a text"}})", "detailed"},
      {R"({"active": 3})", "detailed"},
      {R"(not json)", "detailed"},
  };
  for (const auto& c : cases) {
    home.writeFile(".local/share/Quillhaven/prompts.json", c.prompts);
    EXPECT_EQ(SessionMetadataWriter::activeTemplateName(), c.expected) << c.prompts;
  }
  home.writeFile(".local/share/Quillhaven/prompts.json", R"({"active": "brief", "brief": "x"})");
  SessionMetadataWriter::writeMetadataFile(write);
  EXPECT_EQ(stored(data() / "acme/2026/03/05/14-03-00/metadata.json")["template"], "brief");
}

TEST_F(SessionMetadataWriterTest, KeepsEveryKeyItDoesNotOwnAndDropsItsOwnThatItLeavesOut) {
  const Json context = Json::parse(R"({"title": "Sync", "participants": [], "sources": [], "revision": 3})");
  const Json previous{{"userTitle", "Board prep"},
                      {"cloudSync", {{"state", "uploaded"}, {"fileIds", {"a", "b"}}}},
                      {"automationRuns", Json::array({Json{{"status", "ok"}}})},
                      {"meetingContext", context},
                      {"futureKey", 1},
                      {"notes", "Ask about the budget"},
                      {"calendarEvent", calendarEvent()},
                      {"ai", {{"provider", "gemini"}}},
                      {"whisper", {{"model", "base"}}},
                      {"processingTimeSeconds", 12}};
  writeFile(folder() / "metadata.json", previous.dump());
  SessionMetadataWriter::writeMetadataFile(checkpoint());
  const Json written = stored(folder() / "metadata.json");
  // The other owners' keys and the user's own (a recovered session's rewrite once lost them).
  for (const char* kept :
       {"userTitle", "cloudSync", "automationRuns", "meetingContext", "futureKey", "notes"}) {
    EXPECT_EQ(written[kept], previous[kept]) << kept;
  }
  // The record's own keys that this write does not pass.
  for (const char* dropped : {"calendarEvent", "ai", "whisper", "processingTimeSeconds"}) {
    EXPECT_FALSE(written.contains(dropped)) << dropped;
  }

  // An empty file holds nothing to keep and is simply replaced.
  writeFile(folder() / "metadata.json", "");
  SessionMetadataWriter::writeMetadataFile(checkpoint());
  EXPECT_EQ(stored(folder() / "metadata.json")["processingMode"], "record-only");
}

// A member of its own that is not of its type was not written by this record (a damaged file, another
// version's): a rewrite never loses it.
TEST_F(SessionMetadataWriterTest, KeepsItsOwnMembersOfAnotherTypeAsTheyStand) {
  const Json damaged{{"ai", Json::array({1})},
                     {"calendarEvent", "evt"},
                     {"calendarMatchDiagnostics", 4},
                     {"gemini", "flash"},
                     {"whisper", Json::array({2})},
                     {"durationSeconds", "long"},
                     {"processingTimeSeconds", Json::object()},
                     {"recordedAt", 17},
                     {"template", false},
                     {"durationSeconds.unreadable", "an earlier one"}};
  SessionMetadataWrite full = checkpoint();
  full.usage = usage("gemini", "gemini-2.5-flash", 1, 2, 3);
  full.calendarEvent = calendarEvent();
  full.calendarMatchDiagnostics = Json{{"candidates", Json::array()}};
  SessionMetadata::WhisperMetadata whisper;
  whisper.model = "tiny";
  whisper.language = "en";
  full.whisper = whisper;
  full.processingTimeSeconds = 9;

  struct Case {
    const char* key;
    Json checkpointValue;  // what a checkpoint, which leaves the member out, stores under the key
    const char* asideAfterFull;  // where a write of the member puts the old value
  };
  const Case cases[] = {
      {"ai", damaged["ai"], "ai.unreadable"},
      {"calendarEvent", damaged["calendarEvent"], "calendarEvent.unreadable"},
      {"calendarMatchDiagnostics", damaged["calendarMatchDiagnostics"], "calendarMatchDiagnostics.unreadable"},
      {"gemini", damaged["gemini"], "gemini.unreadable"},
      {"whisper", damaged["whisper"], "whisper.unreadable"},
      {"processingTimeSeconds", damaged["processingTimeSeconds"], "processingTimeSeconds.unreadable"},
      // Always written: the old value goes aside, past a name already taken.
      {"durationSeconds", 1234.5, "durationSeconds.unreadable-2"},
      {"recordedAt", "2026-03-05T14:03:00+01:00", "recordedAt.unreadable"},
      {"template", "none", "template.unreadable"},
  };
  writeFile(folder() / "metadata.json", damaged.dump());
  SessionMetadataWriter::writeMetadataFile(checkpoint());
  const Json afterCheckpoint = stored(folder() / "metadata.json");
  for (const Case& c : cases) EXPECT_EQ(afterCheckpoint[c.key], c.checkpointValue) << c.key;

  writeFile(folder() / "metadata.json", damaged.dump());
  SessionMetadataWriter::writeMetadataFile(full);
  const Json afterFull = stored(folder() / "metadata.json");
  for (const Case& c : cases) {
    EXPECT_EQ(afterFull[c.asideAfterFull], damaged[c.key]) << c.key;
    EXPECT_TRUE(SessionMetadata::hasMemberType(c.key, afterFull[c.key])) << c.key << ": " << afterFull[c.key];
  }
  EXPECT_EQ(afterFull["durationSeconds.unreadable"], "an earlier one");
  EXPECT_EQ(afterFull["whisper"]["model"], "tiny");
  EXPECT_EQ(afterFull["calendarEvent"], calendarEvent());
}

// A date that is text but no date is as much another writer's as a number: set aside, never lost.
TEST_F(SessionMetadataWriterTest, SetsAsideDatesThatAreTextButNoDate) {
  const Json kept{{"recordedAt", "2026-03-05T14:03:00+01:00"}, {"lastProcessedAt", "2026-03-05T15:00:00Z"}};
  for (const Json& text : {Json("not a date"), Json("99999-12-31T23:59:59Z"), Json("")}) {
    for (const char* key : {"recordedAt", "lastProcessedAt"}) {
      SCOPED_TRACE(std::string(key) + " = " + text.dump());
      Json previous = kept;
      previous[key] = text;
      writeFile(folder() / "metadata.json", previous.dump());
      SessionMetadataWriter::writeMetadataFile(checkpoint());
      const Json after = stored(folder() / "metadata.json");
      EXPECT_EQ(after[std::string(key) + ".unreadable"], text);
      EXPECT_TRUE(SessionMetadata::parseDate(after[key].get<std::string>())) << after[key];
    }
  }
  // A date in either form the record reads stays a date of the record: nothing goes aside.
  writeFile(folder() / "metadata.json", kept.dump());
  SessionMetadataWriter::writeMetadataFile(checkpoint());
  EXPECT_FALSE(stored(folder() / "metadata.json").contains("recordedAt.unreadable"));
}

TEST_F(SessionMetadataWriterTest, NeverReplacesAFileItCannotRead) {
  for (const std::string& broken :
       {std::string(R"({"userTitle": "Board prep", "cloudSync": )"),
        std::string(R"(["userTitle", "Board prep"])"), std::string("\x01garbage")}) {
    writeFile(folder() / "metadata.json", broken);
    try {
      SessionMetadataWriter::writeMetadataFile(checkpoint());
      ADD_FAILURE() << "an unreadable metadata.json was replaced: " << broken;
    } catch (const SessionMetadataError& error) {
      EXPECT_EQ(error.code(), platform::Json::accept(broken) ? SessionMetadataError::notObject : SessionMetadataError::unreadableFile);
      EXPECT_NE(error.description().find("left unchanged"), std::string::npos) << error.description();
    }
    EXPECT_EQ(readFile(folder() / "metadata.json"), broken);
  }
  // A metadata.json that is a folder cannot be read either.
  fs::remove(folder() / "metadata.json");
  fs::create_directories(folder() / "metadata.json");
  EXPECT_THROW(SessionMetadataWriter::writeMetadataFile(checkpoint()), SessionMetadataError);

  // A record that cannot be encoded leaves the previous file as it was.
  fs::remove(folder() / "metadata.json");
  writeFile(folder() / "metadata.json", R"({"userTitle": "Board prep"})");
  SessionMetadataWrite notFinite = checkpoint();
  notFinite.durationSeconds = std::numeric_limits<double>::infinity();
  EXPECT_THROW(SessionMetadataWriter::writeMetadataFile(notFinite), SessionMetadataError);
  EXPECT_EQ(readFile(folder() / "metadata.json"), R"({"userTitle": "Board prep"})");
}

TEST_F(SessionMetadataWriterTest, TitledCopyIsRewrittenAndThePlainFileRemoved) {
  const fs::path titled = folder() / "2026-03-05_14-03_q3-review.metadata.json";
  writeFile(titled, R"({"userTitle": "Q3 review"})");
  writeFile(folder() / "metadata.json", R"({"userTitle": "stale"})");
  SessionMetadataWriter::writeMetadataFile(checkpoint());
  EXPECT_FALSE(fs::exists(folder() / "metadata.json"));
  const Json written = stored(titled);
  EXPECT_EQ(written["userTitle"], "Q3 review");
  EXPECT_EQ(written["processingMode"], "record-only");
}

TEST_F(SessionMetadataWriterTest, MeetingContextTakesInTheLinkedEventWithoutRaisingItsRevision) {
  const Json handTyped = Json::parse(R"({"title": "Typed by hand", "participants": [
      {"name": "Ann", "email": "ann@acme.io", "affiliation": "internal", "source": "manual"}],
    "sources": [{"kind": "manual"}], "revision": 4})");
  writeFile(folder() / "metadata.json", Json{{"meetingContext", handTyped}}.dump());
  SessionMetadataWrite write = checkpoint();
  write.calendarEvent = calendarEvent();
  write.calendarMatchDiagnostics = Json{{"attempted", true}, {"reason", "single_overlap"}};
  SessionMetadataWriter::writeMetadataFile(write);

  Json written = stored(folder() / "metadata.json");
  EXPECT_EQ(written["calendarEvent"], calendarEvent());
  EXPECT_EQ(written["calendarMatchDiagnostics"]["reason"], "single_overlap");
  const auto merged = SessionContextStore::context(written);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->title, "Q3 Review");
  EXPECT_EQ(merged->revision, 4);
  EXPECT_EQ(written["meetingContext"]["revision"], 4);
  std::vector<std::string> emails;
  for (const auto& person : merged->participants) emails.push_back(person.email.value_or(""));
  EXPECT_NE(std::find(emails.begin(), emails.end(), "ann@acme.io"), emails.end());
  EXPECT_NE(std::find(emails.begin(), emails.end(), "zoe@client.io"), emails.end());
  EXPECT_TRUE(std::any_of(merged->sources.begin(), merged->sources.end(),
                          [](const ContextSource& s) { return s.kind == ParticipantSource::calendar; }));

  // A context that already has a calendar source stays as it was read.
  const Json synced = written["meetingContext"];
  SessionMetadataWrite other = write;
  other.calendarEvent = Json::parse(R"({"eventId": "evt-2", "title": "Another", "attendees": ["x@y.io"]})");
  SessionMetadataWriter::writeMetadataFile(other);
  written = stored(folder() / "metadata.json");
  EXPECT_EQ(written["meetingContext"], synced);

  // Without a linked event the context is copied untouched.
  writeFile(folder() / "metadata.json", Json{{"meetingContext", handTyped}}.dump());
  SessionMetadataWriter::writeMetadataFile(checkpoint());
  EXPECT_EQ(stored(folder() / "metadata.json")["meetingContext"], handTyped);
}

// Another owner that holds the session's lock for its read-modify-write and a rewrite that starts
// meanwhile must not lose each other's changes.
TEST_F(SessionMetadataWriterTest, RewriteAndAnotherOwnersUpdateKeepEachOther) {
  SessionMetadataWriter::writeMetadataFile(checkpoint());
  const fs::path file = folder() / "metadata.json";
  std::optional<SessionLock> lock(SessionLock::acquire(folder()));
  Json object = stored(file);
  std::thread writer([&] {
    SessionMetadataWrite finished = checkpoint();
    finished.processingMode = ProcessingMode::hybrid;
    SessionMetadataWriter::writeMetadataFile(finished);
  });
  // A writer that did not wait for the lock would rewrite the file before this one does.
  testing::waitForLockWaiter(folder() / SessionLock::fileName);
  object["cloudSync"] = Json{{"state", "uploaded"}};
  JsonFile::writePretty(file, object);
  lock.reset();
  writer.join();
  const Json written = stored(file);
  EXPECT_EQ(written["cloudSync"]["state"], "uploaded");
  EXPECT_EQ(written["processingMode"], "hybrid");
}

}  // namespace
}  // namespace murmelvane::app
