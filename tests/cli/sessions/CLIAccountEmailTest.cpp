// The recording account's e-mail taken from recent sessions: which session and which field win,
// and what is passed over.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/sessions/CLIAccountEmail.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;

class CLIAccountEmailTest : public ::testing::Test {
 protected:
  CLIAccountEmailTest() {
    home_.writeFile(".config/murmelvane-app/settings.json",
                    R"({"dataDirectory": ")" + (home_.path() / "data").string() + R"("})");
  }

  void session(const std::string& relative, const std::string& metadata) const {
    const fs::path folder = home_.path() / "data" / relative;
    testing::writeFile(folder / "recording.wav", "x");
    if (!metadata.empty()) testing::writeFile(folder / "metadata.json", metadata);
  }

  static std::string context(const std::string& accountEmail, bool calendarSource = false) {
    return R"({"title": "", "accountEmail": ")" + accountEmail + R"(", "participants": [], "sources": [)" +
           (calendarSource ? R"({"kind": "calendar", "eventId": "e"})" : "") + "]}";
  }

  testing::TemporaryHome home_;
  testing::ScopedEnvironment zone_{"TZ", "UTC"};
};

TEST_F(CLIAccountEmailTest, NothingToFind) {
  EXPECT_EQ(CLIAccountEmail::lookUp(), std::nullopt);
  session("2026/03/18/10-00-00", "");
  session("2026/03/18/11-00-00", R"({"meetingContext": {"title": "", "participants": [], "sources": []}})");
  EXPECT_EQ(CLIAccountEmail::lookUp(), std::nullopt);
}

TEST_F(CLIAccountEmailTest, TheNewestSessionWithAnAddressWins) {
  session("2026/03/17/09-00-00", R"({"meetingContext": )" + context("old@acme.com") + "}");
  session("work/2026/03/18/09-00-00", R"({"calendarEvent": {"accountEmail": "event@acme.com"}})");
  session("2026/03/19/09-00-00", "{broken");
  session("2026/03/19/10-00-00", R"({"meetingContext": {"title": "", "participants": [], "sources": []}})");
  EXPECT_EQ(CLIAccountEmail::lookUp(), "event@acme.com")
      << "the newest readable session with an address, across the main folder and the recording folders";
}

TEST_F(CLIAccountEmailTest, TheContextsAddressComesBeforeTheEventsInOneSession) {
  session("2026/03/18/09-00-00",
          R"({"meetingContext": )" + context("context@acme.com", true) +
              R"(, "calendarEvent": {"accountEmail": "event@acme.com", "eventId": "e"}})");
  EXPECT_EQ(CLIAccountEmail::lookUp(), "context@acme.com");
}

TEST_F(CLIAccountEmailTest, OnlyTheNewestSixtySessionsAreRead) {
  session("2026/01/01/09-00-00", R"({"meetingContext": )" + context("too-old@acme.com") + "}");
  for (int index = 0; index < 60; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "2026/02/01/10-%02d-00", index);
    session(name, "{}");
  }
  EXPECT_EQ(CLIAccountEmail::lookUp(), std::nullopt);
}

}  // namespace
}  // namespace murmelvane::cli
