// The notice of a stop that waits for its disk: said once the stop outlasts its time, naming the
// folder, and again when the stop went on; nothing said for a stop that ends in time or never began.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/StopWaitNotice.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;

struct Said {
  std::mutex lock;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& line) {
      std::lock_guard guard(lock);
      lines.push_back(line);
    };
  }
  std::vector<std::string> all() {
    std::lock_guard guard(lock);
    return lines;
  }
};

TEST(StopWaitNotice, AStopThatOutlastsItsTimeIsSaidWithItsFolderAndAgainWhenItWentOn) {
  Said said;
  {
    StopWaitNotice notice("/media/disk/Recordings/2026/12/14/10-00-00", said.sink(), 200ms);
    notice.arm();
    notice.arm();  // a second signal changes nothing
    ASSERT_TRUE(murmelvane::testing::eventually([&] { return said.all().size() == 1; }, 5000ms));
    EXPECT_EQ(said.all()[0], StopWaitNotice::waitingText("/media/disk/Recordings/2026/12/14/10-00-00", 0));
    EXPECT_NE(said.all()[0].find("/media/disk/Recordings/2026/12/14/10-00-00"), std::string::npos);
    notice.done();
  }
  ASSERT_EQ(said.all().size(), 2u);
  EXPECT_TRUE(said.all()[1].starts_with("The disk of /media/disk/Recordings/2026/12/14/10-00-00 answered"))
      << said.all()[1];
}

TEST(StopWaitNotice, SaysNothingForAStopInTimeOrOneNeverBegun) {
  Said said;
  {
    StopWaitNotice notice("/data", said.sink(), 200ms);
    notice.arm();
    notice.done();
    std::this_thread::sleep_for(400ms);
  }
  { StopWaitNotice never("/data", said.sink(), 1ms); }
  EXPECT_TRUE(said.all().empty());
}

}  // namespace
}  // namespace murmelvane::platform
