// label: unit
// The coordinator's call-speaker port over the real tracker reading a scripted accessibility tree:
// the local user's names loaded off the main thread reach the next start, a generation is taken
// once, and a stop's final write is awaited on a worker and answered on the main thread with the
// call's meeting link.
#include "app/coordinator/ports/CallSpeakerTrackerPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "support/ScriptedAccessibilityTree.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::MainThread;
using testing::ScriptedAccessibilityTree;

constexpr pid_t chromePid = 4200;

class CallSpeakerTrackerPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::resetForTesting();
    CallSpeakerTracker::Environment environment;
    environment.clock = &clock_;
    environment.tree = tree_;
    environment.runningApps = [] {
      return std::vector<CandidateApp>{{{chromePid, 99}, "chrome", true, std::nullopt}};
    };
    environment.enabledInSettings = [] { return true; };
    environment.configuredMeetTalkingClasses = [] { return std::set<std::string>{}; };
    environment.browserAccessibility.isOn = [](const platform::ProcessIdentity&) { return true; };
    environment.browserAccessibility.switchOn = [](const platform::ProcessIdentity&) { return 0; };
    environment.browserAccessibility.switchOff = [](const platform::ProcessIdentity&) {};
    environment.runTimers = false;
    tracker_ = std::make_shared<CallSpeakerTracker>(std::move(environment));
    tree_->addMeetCallWindow(chromePid);
    tracker_->refreshCandidateApps();
  }

  std::set<std::string> localKeys() {
    std::set<std::string> keys;
    tracker_->inspect([&](const CallSpeakerSessionState* state) {
      if (state != nullptr) keys = state->localIdentityKeys;
    });
    return keys;
  }
  void poll() {
    clock_.advance(std::chrono::milliseconds(450));
    tracker_->poll(tracker_->activeGeneration());
  }

  platform::FakeClock clock_;
  std::shared_ptr<ScriptedAccessibilityTree> tree_ = std::make_shared<ScriptedAccessibilityTree>();
  std::shared_ptr<CallSpeakerTracker> tracker_;
  platform::TaskRoot tasks_;
  platform::TempDir folder_;
};

TEST_F(CallSpeakerTrackerPortTest, NamesLoadedOffTheMainThreadReachTheNextStart) {
  std::atomic<int> loads = 0;
  std::atomic<bool> offMainThread = true;
  std::vector<std::string> names{"Bruno Costa"};
  std::mutex namesLock;
  CallSpeakerTrackerPort port(
      tracker_,
      [&] {
        offMainThread = offMainThread && !MainThread::isCurrent();
        ++loads;
        std::lock_guard lock(namesLock);
        return names;
      },
      tasks_);
  ASSERT_TRUE(testing::eventually([&] { return !port.knownNames().empty(); })) << "the names never loaded";
  EXPECT_EQ(port.knownNames(), std::vector<std::string>{"Bruno Costa"});

  {
    std::lock_guard lock(namesLock);
    names = {"Bruno Costa", "Carla Dias"};
  }
  port.start(folder_.path(), [] { return platform::LiveAudioChannelActivity::unknown; });
  EXPECT_EQ(localKeys().size(), 1u) << "the start uses the names loaded so far";
  // Each start loads them again for the next recording.
  ASSERT_TRUE(testing::eventually([&] { return port.knownNames().size() == 2; }))
      << "the start did not load the names again";
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(offMainThread);
  port.cancel();
}

TEST_F(CallSpeakerTrackerPortTest, AStopIsAwaitedOnAWorkerAndAnswersWithTheMeetingLink) {
  CallSpeakerTrackerPort port(
      tracker_, [] { return std::vector<std::string>{}; }, tasks_);
  EXPECT_EQ(port.takeActiveGeneration(), std::nullopt) << "nothing tracked yet";
  port.start(folder_.path(), [] { return platform::LiveAudioChannelActivity::unknown; });
  poll();
  poll();
  const auto generation = port.takeActiveGeneration();
  ASSERT_TRUE(generation);
  EXPECT_EQ(port.takeActiveGeneration(), std::nullopt) << "a generation is taken once";

  std::optional<std::optional<std::string>> answer;
  bool onMainThread = false;
  port.stopAndFlush(*generation, folder_.path(), [&](std::optional<std::string> meetingURL) {
    onMainThread = MainThread::isCurrent();
    answer = std::move(meetingURL);
  });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return answer.has_value(); }, 20000));
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(*answer, std::optional<std::string>("https://meet.google.com/abc-defg-hij"));
  EXPECT_TRUE(fs::exists(folder_.path() / ".channels" / "speakers.json"));

  // A generation that is no longer tracked still answers, without a link.
  answer.reset();
  port.stopAndFlush(*generation, folder_.path(),
                    [&](std::optional<std::string> meetingURL) { answer = std::move(meetingURL); });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return answer.has_value(); }, 20000));
  EXPECT_EQ(*answer, std::nullopt);
}

}  // namespace
}  // namespace murmelvane::app
