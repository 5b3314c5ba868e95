// label: integration
// The X connections of the global shortcuts and of the paste, opened on a private X server that is
// held still (it takes connections and answers none, as a stopped one): each gives up at its limit
// and says so, where it used to wait for good; a server that answers late within the limit is
// waited for, and the wait is said.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/TempDir.h"
#include "platform/input/X11GlobalHotkeys.h"
#include "platform/input/X11SyntheticKeys.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;
using murmelvane::testing::patience;
using murmelvane::testing::readFile;

// One opening of each kind: whether it gave a connection.
struct OpeningCase {
  const char* name;
  std::function<bool(const std::string& display, std::chrono::milliseconds limit)> open;
  const char* unavailable;
};

const std::vector<OpeningCase>& openings() {
  static const std::vector<OpeningCase> cases{
      {"global shortcuts",
       [](const std::string& display, std::chrono::milliseconds limit) {
         return X11GlobalHotkeys::open(display, limit) != nullptr;
       },
       "global shortcuts are unavailable"},
      {"paste keys",
       [](const std::string& display, std::chrono::milliseconds limit) {
         return X11SyntheticKeys::open(display, limit) != nullptr;
       },
       "automatic paste is unavailable"},
  };
  return cases;
}

class X11OpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(server_.isRunning(), "Xvfb");
    Log::setLogFile(log_);
  }
  void TearDown() override {
    server_.resume();
    Log::setLogFile({});
  }

  std::string logText() const { return readFile(log_); }

  TempDir dir_;
  const std::filesystem::path log_ = dir_.path() / "x11.log";
  testing::PrivateXServer server_;
};

TEST_F(X11OpeningTest, AServerThatTakesTheConnectionButNeverAnswersIsGivenUpAtTheLimit) {
  constexpr auto limit = 3s;
  for (const auto& opening : openings()) {
    SCOPED_TRACE(opening.name);
    server_.pause();
    auto opened = std::async(std::launch::async, [&] { return opening.open(server_.displayName(), limit); });
    const bool ended = opened.wait_for(patience(limit + 5s)) == std::future_status::ready;
    // Answering again lets an opening that still waits end, so the test ends either way.
    server_.resume();
    ASSERT_TRUE(ended) << "the opening still waits for a server that does not answer";
    EXPECT_FALSE(opened.get());
    const std::string log = logText();
    EXPECT_NE(log.find("Waiting for the X display " + server_.displayName() + " to answer its connection"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The X display " + server_.displayName() +
                       " took the connection but did not answer it within 3 s: " + opening.unavailable),
              std::string::npos)
        << log;
    // Nothing of the given-up opening stands in the way of the next, now that the server answers.
    EXPECT_TRUE(opening.open(server_.displayName(), limit));
  }
}

TEST_F(X11OpeningTest, AServerThatAnswersWithinTheLimitIsWaitedFor) {
  for (const auto& opening : openings()) {
    SCOPED_TRACE(opening.name);
    Log::setLogFile({});
    std::filesystem::remove(log_);
    Log::setLogFile(log_);
    server_.pause();
    auto opened = std::async(std::launch::async, [&] { return opening.open(server_.displayName(), 10min); });
    const bool said = murmelvane::testing::eventually(
        [&] { return logText().find("Waiting for the X display") != std::string::npos; });
    server_.resume();
    EXPECT_TRUE(said) << logText();
    ASSERT_EQ(opened.wait_for(patience(30s)), std::future_status::ready);
    EXPECT_TRUE(opened.get());
    EXPECT_NE(logText().find("The X display " + server_.displayName() + " answered after"), std::string::npos)
        << logText();
  }
}

}  // namespace
}  // namespace murmelvane::platform
