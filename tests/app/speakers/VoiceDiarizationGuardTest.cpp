// label: unit
// The time limit of a diarization run: exactly one outcome reaches the caller, the operation's or
// the timeout's, also when both come at the same moment.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/speakers/VoiceDiarizationGuard.h"
#include "app/speakers/VoiceDiarizationTimeoutError.h"
#include "platform/MainThread.h"

namespace murmelvane::app {
namespace {

using platform::MainThread;

struct Outcomes {
  int count = 0;
  std::optional<VoiceDiarizationDocument> document;
  std::shared_ptr<const Error> error;
};

void run(double seconds, VoiceDiarizationGuard::Operation operation, Outcomes& outcomes,
         std::atomic<bool>* finished = nullptr) {
  VoiceDiarizationGuard::runWithTimeout(
      seconds, std::move(operation),
      [&outcomes](std::optional<VoiceDiarizationDocument> d, std::shared_ptr<const Error> e) {
        ++outcomes.count;
        outcomes.document = std::move(d);
        outcomes.error = std::move(e);
      },
      [finished] {
        if (finished) *finished = true;
      });
  ASSERT_TRUE(MainThread::pumpUntil([&] { return outcomes.count > 0; }, 10'000));
}

TEST(VoiceDiarizationGuard, TheOperationsResultOrError) {
  Outcomes ok;
  run(
      10, [](std::stop_token) { return VoiceDiarizationDocument{}; }, ok);
  EXPECT_TRUE(ok.document);
  EXPECT_FALSE(ok.error);
  Outcomes failed;
  run(
      10, [](std::stop_token) -> VoiceDiarizationDocument { throw Error("Engine", 7, "broken"); }, failed);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->code(), 7);
  EXPECT_FALSE(failed.document);
}

TEST(VoiceDiarizationGuard, TheTimeoutStopsTheOperationAndDropsItsLateResult) {
  Outcomes outcomes;
  std::atomic<bool> finished{false};
  run(
      0.1,
      [](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return VoiceDiarizationDocument{};
      },
      outcomes, &finished);
  const auto* timeout = dynamic_cast<const VoiceDiarizationTimeoutError*>(outcomes.error.get());
  ASSERT_TRUE(timeout);
  EXPECT_EQ(timeout->timeoutSeconds(), 0);  // floored
  EXPECT_EQ(VoiceDiarizationTimeoutError(45).description(), "Voice diarization timed out after 45s");
  ASSERT_TRUE(MainThread::pumpUntil([&] { return finished.load(); }, 10'000));
  MainThread::pumpUntil([] { return false; }, 50);
  EXPECT_EQ(outcomes.count, 1);
}

TEST(VoiceDiarizationGuard, ExactlyOneOutcomeWhenBothFinishTogether) {
  for (int i = 0; i < 20; ++i) {
    Outcomes outcomes;
    std::atomic<bool> finished{false};
    run(
        0.05,
        [](std::stop_token) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          return VoiceDiarizationDocument{};
        },
        outcomes, &finished);
    ASSERT_TRUE(MainThread::pumpUntil([&] { return finished.load(); }, 10'000));
    MainThread::pumpUntil([] { return false; }, 20);
    EXPECT_EQ(outcomes.count, 1) << i;
    EXPECT_NE(outcomes.document.has_value(), outcomes.error != nullptr) << i;
  }
}

}  // namespace
}  // namespace murmelvane::app
