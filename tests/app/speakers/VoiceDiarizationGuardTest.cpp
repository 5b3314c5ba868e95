// label: unit
// The time limit of a diarization run: exactly one outcome reaches the caller, the operation's or
// the timeout's, also when both come at the same moment; a stop ends the wait at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/speakers/VoiceDiarizationGuard.h"
#include "app/speakers/VoiceDiarizationTimeoutError.h"
#include "platform/Tasks.h"

namespace murmelvane::app {
namespace {

using GuardOutcome = VoiceDiarizationGuard::Outcome;

// The guard blocks its caller: the tests call it as the speaker stage's worker does.
class VoiceDiarizationGuardTest : public ::testing::Test {
 protected:
  // A late operation ends before the test does.
  platform::TaskRoot tasks_;
};

bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(VoiceDiarizationGuardTest, TheOperationsResultOrError) {
  const GuardOutcome ok = VoiceDiarizationGuard::runWithTimeout(
      tasks_, 10, [](std::stop_token) { return VoiceDiarizationDocument{}; });
  EXPECT_TRUE(ok.document);
  EXPECT_FALSE(ok.error);
  const GuardOutcome failed = VoiceDiarizationGuard::runWithTimeout(
      tasks_, 10, [](std::stop_token) -> VoiceDiarizationDocument { throw Error("Engine", 7, "broken"); });
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->code(), 7);
  EXPECT_FALSE(failed.document);
}

TEST_F(VoiceDiarizationGuardTest, TheTimeoutStopsTheOperationAndDropsItsLateResult) {
  std::atomic<bool> finished{false};
  const GuardOutcome outcome = VoiceDiarizationGuard::runWithTimeout(
      tasks_, 0.1,
      [](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return VoiceDiarizationDocument{};
      },
      {}, [&finished] { finished = true; });
  const auto* timeout = dynamic_cast<const VoiceDiarizationTimeoutError*>(outcome.error.get());
  ASSERT_TRUE(timeout);
  EXPECT_FALSE(outcome.document);
  EXPECT_EQ(timeout->timeoutSeconds(), 0);  // floored
  EXPECT_EQ(VoiceDiarizationTimeoutError(45).description(), "Voice diarization timed out after 45s");
  EXPECT_TRUE(eventually([&] { return finished.load(); }));
}

TEST_F(VoiceDiarizationGuardTest, ExactlyOneOutcomeWhenBothFinishTogether) {
  for (int i = 0; i < 20; ++i) {
    std::atomic<bool> finished{false};
    const GuardOutcome outcome = VoiceDiarizationGuard::runWithTimeout(
        tasks_, 0.05,
        [](std::stop_token) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return VoiceDiarizationDocument{};
        },
        {}, [&finished] { finished = true; });
    EXPECT_TRUE(eventually([&] { return finished.load(); }));
    EXPECT_NE(outcome.document.has_value(), outcome.error != nullptr) << i;
  }
}

TEST_F(VoiceDiarizationGuardTest, AStopEndsTheWaitAndStopsTheOperation) {
  std::stop_source caller;
  std::atomic<bool> sawStop{false};
  auto stopper = std::jthread([&caller] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    caller.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  const GuardOutcome outcome = VoiceDiarizationGuard::runWithTimeout(
      tasks_, 60,
      [&sawStop](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sawStop = true;
        return VoiceDiarizationDocument{};
      },
      caller.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), "Tasks");
  EXPECT_TRUE(eventually([&] { return sawStop.load(); }));
}

}  // namespace
}  // namespace murmelvane::app
