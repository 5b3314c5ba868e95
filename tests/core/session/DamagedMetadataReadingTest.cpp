// Readers that go on without a session's metadata.json when it, or one of its values, cannot be
// used: each says which file and what is wrong once, and leaves the file as it was.
// label: unit
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/recap/RecapFile.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionMetadata.h"
#include "core/session/SessionMetadataFile.h"
#include "platform/UnreadableInput.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::UnreadableInput;

class DamagedMetadataReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UnreadableInput::forgetReportedForTesting();
    UnreadableInput::setSink([this](std::string_view message) { messages_.emplace_back(message); });
  }
  void TearDown() override {
    UnreadableInput::setSink({});
    UnreadableInput::forgetReportedForTesting();
  }

  fs::path writeMetadata(const std::string& bytes) const {
    testing::writeFile(folder_ / "metadata.json", bytes);
    return folder_ / "metadata.json";
  }

  testing::TemporaryHome home_;
  fs::path folder_ = home_.path() / "2026/03/18/14-30-05";
  std::vector<std::string> messages_;
};

TEST_F(DamagedMetadataReadingTest, AFileThatCannotBeReadIsReportedOnceAndLeftAsItIs) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  const Case cases[] = {
      {"truncated", R"({"recordedAt": "2026-03-18T14:30:05Z", "title": "Bud)", "is not valid JSON"},
      {"invalid UTF-8", "{\"title\": \"caf\xE9\"}", "is not valid JSON"},
      {"not an object", R"(["recordedAt"])", "does not hold a JSON object"},
      {"nested too deep", std::string(300, '[') + std::string(300, ']'), "nested deeper than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnreadableInput::forgetReportedForTesting();
    messages_.clear();
    const fs::path file = writeMetadata(c.bytes);
    EXPECT_EQ(SessionMetadataFile::readOptional(folder_), std::nullopt);
    EXPECT_EQ(SessionMetadataFile::readOptional(folder_), std::nullopt);
    ASSERT_EQ(messages_.size(), 1u) << "once per file per run";
    EXPECT_EQ(messages_[0].rfind(file.string(), 0), 0u) << messages_[0];
    EXPECT_NE(messages_[0].find(c.problem), std::string::npos) << messages_[0];
    EXPECT_TRUE(messages_[0].ends_with(". It was ignored.")) << messages_[0];
    EXPECT_EQ(testing::readFile(file), c.bytes);
  }
}

TEST_F(DamagedMetadataReadingTest, ReadersThatStopOnDamageAreToldWhyAndTheFileStays) {
  fs::create_directories(folder_);
  EXPECT_EQ(SessionMetadataFile::readObject(folder_), Json::object());  // no file yet
  writeMetadata("");
  EXPECT_EQ(SessionMetadataFile::readObject(folder_), Json::object());
  for (const std::string bytes : {R"({"title": "Bud)", R"(["recordedAt"])"}) {
    SCOPED_TRACE(bytes);
    const fs::path file = writeMetadata(bytes);
    try {
      SessionMetadataFile::readObject(folder_);
      ADD_FAILURE() << "a damaged file was read as an object";
    } catch (const SessionMetadataError& error) {
      EXPECT_EQ(error.code(), platform::Json::accept(bytes) ? SessionMetadataError::notObject : SessionMetadataError::unreadableFile);
      EXPECT_TRUE(error.description().starts_with("The session metadata could not be read")) << error.description();
    }
    EXPECT_EQ(testing::readFile(file), bytes);
  }
}

TEST_F(DamagedMetadataReadingTest, MissingAndEmptyFilesAreNotDamage) {
  fs::create_directories(folder_);
  EXPECT_EQ(SessionMetadataFile::readOptional(folder_), std::nullopt);
  writeMetadata("");
  EXPECT_EQ(SessionMetadataFile::readOptional(folder_), Json::object());
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(DamagedMetadataReadingTest, AValueOfTheWrongTypeIsReportedAndPassedOver) {
  struct Case {
    const char* name;
    const char* metadata;
    const char* message;  // after the file's path
  };
  const Case cases[] = {
      {"recordedAt a number", R"({"recordedAt": 20260318})",
       R"(: "recordedAt" is not a text. It was ignored.)"},
      {"recordedAt not a date", R"({"recordedAt": "yesterday"})",
       R"(: "recordedAt" is not a date. It was ignored.)"},
  };
  const fs::path audio = folder_ / "recording.wav";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnreadableInput::forgetReportedForTesting();
    messages_.clear();
    const fs::path file = writeMetadata(c.metadata);
    testing::writeFile(audio, "RIFF");
    const auto date = RecapFile::recordedDate(audio);
    if (date) {
      EXPECT_LE(*date, std::chrono::system_clock::now());  // the audio file's own date
    }
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], file.string() + c.message);
    EXPECT_EQ(testing::readFile(file), c.metadata);
  }

  UnreadableInput::forgetReportedForTesting();
  messages_.clear();
  const fs::path file = writeMetadata(R"({"durationSeconds": "long"})");
  const auto metadata = SessionMetadataFile::readOptional(folder_);
  ASSERT_TRUE(metadata);
  EXPECT_EQ(SessionMetadataFile::number(folder_, *metadata, "durationSeconds"), std::nullopt);
  EXPECT_EQ(SessionMetadataFile::number(folder_, Json{{"durationSeconds", "61.5"}}, "durationSeconds"), 61.5);
  EXPECT_EQ(messages_, std::vector<std::string>{file.string() +
                                                R"(: "durationSeconds" is not a number. It was ignored.)"});
}

// A wrong-typed field inside the meeting context once made the whole context read as empty without
// a word; readers still go on with what the legacy event gives, and now say why.
TEST_F(DamagedMetadataReadingTest, AMeetingContextThatCannotBeDecodedIsReported) {
  const std::string text = R"({"meetingContext": {"title": "Budget", "revision": "2"},
    "calendarEvent": {"eventId": "e1", "title": "Budget review", "attendees": []}})";
  const fs::path file = writeMetadata(text);
  const auto metadata = SessionMetadataFile::readOptional(folder_);
  ASSERT_TRUE(metadata);
  const auto context = SessionContextStore::contextReporting(*metadata, folder_);
  EXPECT_EQ(context, SessionContextStore::context(*metadata));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(file.string() + ": \"meetingContext\" could not be read (", 0), 0u)
      << messages_[0];
  EXPECT_EQ(testing::readFile(file), text);

  messages_.clear();
  UnreadableInput::forgetReportedForTesting();
  const auto sound = Json::parse(R"({"meetingContext": {"title": "Budget", "revision": 2}})");
  EXPECT_TRUE(SessionContextStore::contextReporting(sound, folder_));
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace murmelvane
