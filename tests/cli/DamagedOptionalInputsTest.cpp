// The built tool over sessions whose optional files are damaged (truncated JSON, invalid UTF-8, a
// value of the wrong type): every command that reads them goes on, names the file and what is wrong
// in one warning line on standard error, keeps its JSON answer valid, and leaves the file as it was.
// label: integration
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/SessionToolFixture.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;

constexpr const char* sessionPath = "2026/03/18/09-00-00";

struct Damage {
  const char* name;
  std::string bytes;
  const char* problem;  // what the warning says after the file's path
};

// What every reader meets: the file itself cannot be read.
const std::vector<Damage> unreadableMetadata = {
    {"truncated JSON", R"({"recordedAt": "2026-03-18T09:00:00Z", "title": "Bud)", " is not valid JSON: "},
    {"invalid UTF-8", "{\"title\": \"caf\xE9\"}", " is not valid JSON: "},
    {"not an object", R"(["recordedAt"])", " does not hold a JSON object. It was ignored."},
};

class DamagedOptionalInputsTest : public testsupport::SessionToolFixture {
 protected:
  // Runs a command that must succeed with a JSON answer, and returns its standard error.
  static std::string runGoingOn(const std::vector<std::string>& arguments) {
    const auto result = runTool(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    EXPECT_FALSE(platform::JsonFile::parse(result.standardOutput).is_discarded())
        << "standard output is no longer JSON:\n"
        << result.standardOutput;
    return result.standardError;
  }

  // One warning line for the file, starting with its path; returns the rest of that line.
  static std::string warningFor(const std::string& standardError, const fs::path& file) {
    const std::string lead = "Warning: " + file.string();
    const auto first = standardError.find(lead);
    EXPECT_NE(first, std::string::npos) << standardError;
    if (first == std::string::npos) return "";
    EXPECT_EQ(standardError.find(lead, first + 1), std::string::npos) << "reported twice:\n" << standardError;
    EXPECT_TRUE(first == 0 || standardError[first - 1] == '\n') << standardError;
    const auto end = standardError.find('\n', first);
    EXPECT_NE(end, std::string::npos) << standardError;
    return standardError.substr(first + lead.size(), end - first - lead.size());
  }

  std::vector<std::vector<std::string>> readingCommands() const {
    return {{"list", "--date", "2026/03/18", "--json"},
            {"info", sessionPath, "--json"},
            {"status", "--json"},
            {"recap", sessionPath, "--text", "Notes.", "--json"}};
  }

  fs::path folder_ = session(sessionPath, {{"recording.wav", "RIFF"}, {"transcript.md", "Hello"}});
  fs::path metadata_ = folder_ / "metadata.json";
};

TEST_F(DamagedOptionalInputsTest, AMetadataFileThatCannotBeReadIsNamedOnceByEveryReader) {
  for (const Damage& damage : unreadableMetadata) {
    testing::writeFile(metadata_, damage.bytes);
    for (const auto& arguments : readingCommands()) {
      SCOPED_TRACE(std::string(damage.name) + ": " + arguments.front());
      const std::string rest = warningFor(runGoingOn(arguments), metadata_);
      EXPECT_EQ(rest.find(damage.problem), 0u) << rest;
      EXPECT_TRUE(rest.ends_with(". It was ignored.")) << rest;
      EXPECT_EQ(testing::readFile(metadata_), damage.bytes);
    }
  }
}

TEST_F(DamagedOptionalInputsTest, AValueOfTheWrongTypeIsNamedByTheReaderThatNeedsIt) {
  struct Case {
    std::vector<std::string> arguments;
    std::string metadata;
    const char* warning;
  };
  const Case cases[] = {
      {{"list", "--date", "2026/03/18", "--json"},
       R"({"recordedAt": 20260318})",
       R"(: "recordedAt" is not a text. It was ignored.)"},
      {{"list", "--date", "2026/03/18", "--json"},
       R"({"recordedAt": "yesterday"})",
       R"(: "recordedAt" is not a date. It was ignored.)"},
      {{"info", sessionPath, "--json"},
       R"({"durationSeconds": "long"})",
       R"(: "durationSeconds" is not a number. It was ignored.)"},
      {{"recap", sessionPath, "--text", "Notes.", "--json"},
       R"({"meetingContext": {"title": "Budget", "revision": "2"}})",
       R"(: "meetingContext" could not be read ()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " over " + c.metadata);
    testing::writeFile(metadata_, c.metadata);
    const std::string rest = warningFor(runGoingOn(c.arguments), metadata_);
    EXPECT_EQ(rest.find(c.warning), 0u) << rest;
    EXPECT_EQ(testing::readFile(metadata_), c.metadata);
  }
}

TEST_F(DamagedOptionalInputsTest, SoundFilesGiveNoWarning) {
  testing::writeFile(metadata_, R"({"recordedAt": "2026-03-18T09:00:00Z", "durationSeconds": 61.5})");
  testing::writeFile(folder_ / "tags.txt", "budget\n");
  for (const auto& arguments : readingCommands()) {
    SCOPED_TRACE(arguments.front());
    const std::string standardError = runGoingOn(arguments);
    EXPECT_EQ(standardError.find("Warning:"), std::string::npos) << standardError;
  }
}

// Tags that are not UTF-8 text were listed as none without a word.
TEST_F(DamagedOptionalInputsTest, TagsThatAreNotTextAreNamed) {
  const std::string tags = "caf\xE9\nbudget\n";
  testing::writeFile(folder_ / "tags.txt", tags);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"list", "--date", "2026/03/18", "--json"},
        {"info", sessionPath, "--json"}}) {
    SCOPED_TRACE(arguments.front());
    const std::string rest = warningFor(runGoingOn(arguments), folder_ / "tags.txt");
    EXPECT_EQ(rest, " is not UTF-8 text. The tags were ignored.");
    EXPECT_EQ(testing::readFile(folder_ / "tags.txt"), tags);
  }
}

}  // namespace
}  // namespace murmelvane::cli
