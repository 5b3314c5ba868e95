// Reports of optional inputs that could not be used: once per file, the sentence they make, secrets
// hidden, and the log as the place they go when no program installed its own.
// label: unit
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/TempDir.h"
#include "platform/UnreadableInput.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;

// The facility is process-wide: every test starts and ends with the default sink and nothing reported.
class UnreadableInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    UnreadableInput::setSink([this](std::string_view message) { messages_.emplace_back(message); });
  }
  void TearDown() override { reset(); }
  static void reset() {
    UnreadableInput::setSink({});
    UnreadableInput::forgetReportedForTesting();
    Log::setLogFile({});
    Log::forgetSecretsForTesting();
  }

  std::vector<std::string> messages_;
};

TEST_F(UnreadableInputTest, EachFileIsReportedOncePerRun) {
  UnreadableInput::report("/d/s/metadata.json", "/d/s/metadata.json is not valid JSON");
  UnreadableInput::report("/d/s/./metadata.json", "/d/s/metadata.json is not valid JSON");
  UnreadableInput::report("/d/s/metadata.json", "/d/s/metadata.json: \"recordedAt\" is not a date");
  UnreadableInput::report("/d/t/metadata.json", "/d/t/metadata.json does not hold a JSON object.");
  EXPECT_EQ(messages_,
            (std::vector<std::string>{"/d/s/metadata.json is not valid JSON. It was ignored.",
                                      "/d/t/metadata.json does not hold a JSON object. It was ignored."}));

  UnreadableInput::forgetReportedForTesting();
  UnreadableInput::report("/d/s/metadata.json", "/d/s/metadata.json is not valid JSON");
  EXPECT_EQ(messages_.size(), 3u);
}

TEST_F(UnreadableInputTest, TheConsequenceFollowsTheProblem) {
  struct Case {
    const char* problem;
    const char* consequence;
    const char* message;
  };
  const Case cases[] = {
      {"/a is not UTF-8 text", "The tags were ignored.", "/a is not UTF-8 text. The tags were ignored."},
      {"/b does not hold a JSON object.", "It was ignored.",
       "/b does not hold a JSON object. It was ignored."},
      {"The session metadata could not be read, so it is shown as empty: /c is not valid JSON", "",
       "The session metadata could not be read, so it is shown as empty: /c is not valid JSON"},
  };
  int index = 0;
  for (const Case& c : cases) {
    UnreadableInput::report("/file" + std::to_string(index++), c.problem, c.consequence);
    EXPECT_EQ(messages_.back(), c.message);
  }
}

TEST_F(UnreadableInputTest, KnownSecretsNeverReachTheMessage) {
  Log::registerSecret("sk-live-0123456789");
  UnreadableInput::report("/p/prompts.json",
                          "/p/prompts.json is not valid JSON: last read: '\"sk-live-0123456789'");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].find("sk-live"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find(Log::redactedMarker), std::string::npos) << messages_[0];
}

TEST_F(UnreadableInputTest, WithoutASinkTheLogGetsAWarning) {
  UnreadableInput::setSink({});
  const TempDir dir;
  const fs::path logFile = dir.path() / "app.log";
  Log::setLogFile(logFile);
  UnreadableInput::report("/d/s/.channels/activity.json", "/d/s/.channels/activity.json is not valid JSON");
  Log::setLogFile({});
  const std::string log = testing::readFile(logFile);
  EXPECT_NE(log.find(" warning "), std::string::npos) << log;
  EXPECT_NE(log.find("/d/s/.channels/activity.json is not valid JSON. It was ignored.\n"), std::string::npos)
      << log;
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace murmelvane::platform
