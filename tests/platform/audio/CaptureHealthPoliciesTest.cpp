// The capture-health rules on dated events: back-off, repair planning, configuration churn, the
// delivery ledger and stability, digital zeros, confirmations, stall rules and the system-audio
// supervisor. No clock is read; every date is built from a fixed origin.
#include <gtest/gtest.h>

#include "platform/audio/health/CaptureRepairPlanner.h"
#include "platform/audio/health/DeliveryConfirmation.h"
#include "platform/audio/health/MicrophoneConfigurationChurn.h"
#include "platform/audio/health/MicrophoneDeliveryLedger.h"
#include "platform/audio/health/MicrophoneStabilityPolicy.h"
#include "platform/audio/health/MicrophoneZeroDetector.h"
#include "platform/audio/health/RecordingWriteHealth.h"
#include "platform/audio/health/Seconds.h"
#include "platform/audio/health/SystemAudioSupervisor.h"

namespace murmelvane::platform {
namespace {

const TimePoint origin{std::chrono::seconds(1'800'000'000)};

TimePoint at(double seconds) {
  return addingSeconds(origin, seconds);
}

TEST(RetryBackoffTest, ListThenMaximum) {
  const RetryBackoff supervisor{{2, 5, 10}, 30};
  struct Case {
    int attempt;
    double delay;
  };
  for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 2}, Case{3, 10}, Case{4, 30}, Case{50, 30}}) {
    EXPECT_EQ(supervisor.delay(c.attempt), c.delay) << "attempt " << c.attempt;
  }
  const RetryBackoff repair = CaptureRepairPlanner::backoff();
  const double expected[] = {0, 0.5, 1, 2, 5, 10, 20, 30, 30};
  for (int attempt = 0; attempt < 9; ++attempt) EXPECT_EQ(repair.delay(attempt), expected[attempt]);
}

TEST(CaptureRepairPlannerTest, FirstRepairRebuildsLaterOnesSwitchWhenTheyCan) {
  using A = CaptureRepairAction;
  struct Case {
    int previous;
    bool blocked, usingBuiltIn, builtInAvailable, unstable;
    A expected;
  };
  const Case cases[] = {
      {0, false, false, true, false, A::rebuild},
      {1, false, false, true, false, A::switchToBuiltInMicrophone},
      {0, false, false, true, true, A::switchToBuiltInMicrophone},
      {3, true, false, true, true, A::rebuild},    // fallback already in force or rejected
      {3, false, true, true, true, A::rebuild},    // already on the built-in microphone
      {3, false, false, false, true, A::rebuild},  // no built-in microphone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        CaptureRepairPlanner::action(c.previous, c.blocked, c.usingBuiltIn, c.builtInAvailable, c.unstable),
        c.expected);
  }
  EXPECT_EQ(captureRepairActionName(A::switchToBuiltInMicrophone), "switchToBuiltInMicrophone");
}

TEST(MicrophoneConfigurationChurnTest, BurstsDoNotCountSpreadChangesDo) {
  MicrophoneConfigurationChurn burst;
  burst.record(at(0));
  burst.record(at(1));
  EXPECT_FALSE(burst.record(at(2)));  // three changes within 2 s: one device switch

  MicrophoneConfigurationChurn spread;
  spread.record(at(0));
  spread.record(at(6));
  EXPECT_TRUE(spread.record(at(12)));
  EXPECT_TRUE(spread.isUnstable(at(29)));
  EXPECT_FALSE(spread.isUnstable(at(37)));  // only the change at 12 s is left in the window
  spread.prune(at(37));
  ASSERT_EQ(spread.changes.size(), 1u);  // 0 s and 6 s are more than 30 s old
  EXPECT_EQ(spread.changes.front(), at(12));
}

TEST(MicrophoneConfigurationChurnTest, OldChangesAreStableEvenWhenManyAndReset) {
  MicrophoneConfigurationChurn churn;
  churn.changes = {at(0), at(10), at(20)};
  EXPECT_TRUE(churn.isUnstable(at(25)));
  EXPECT_FALSE(churn.isUnstable(at(100)));
  churn.reset();
  EXPECT_TRUE(churn.changes.empty());
}

TEST(MicrophoneDeliveryLedgerTest, PrunesInBatchesAndCountsAHalfOpenSpan) {
  MicrophoneDeliveryLedger ledger;
  ledger.record(at(0), 1);
  ledger.record(at(60), 1);
  ledger.record(at(120), 1);  // the oldest is exactly 120 s old: kept
  EXPECT_EQ(ledger.entries.size(), 3u);
  ledger.record(at(120.5), 1);  // now more than twice the retention: everything over 60 s goes
  EXPECT_EQ(ledger.entries.size(), 2u);
  EXPECT_EQ(ledger.entries.front().at, at(120));

  MicrophoneDeliveryLedger span;
  span.record(at(1), 0.25);
  span.record(at(2), 0.5);
  span.record(at(3), 1.0);
  EXPECT_DOUBLE_EQ(span.deliveredSeconds(at(1), at(3)), 1.5);  // excludes 1 s, includes 3 s
  EXPECT_DOUBLE_EQ(span.deliveredSeconds(at(0), at(2)), 0.75);

  const MicrophoneStabilityPolicy policy;
  EXPECT_TRUE(policy.isUnstable(2.9, 6));
  EXPECT_FALSE(policy.isUnstable(3, 6));
  EXPECT_FALSE(policy.isUnstable(0, 5.9));
}

TEST(MicrophoneZeroDetectorTest, ZerosWhileBuffersArrive) {
  MicrophoneZeroDetector detector;
  for (double t = 0; t <= 6; t += 0.25) detector.observe(true, false, at(t));
  EXPECT_TRUE(detector.isDeliveringOnlyZeros(at(6)));
  EXPECT_FALSE(detector.isDeliveringOnlyZeros(at(9)));  // no buffer for 3 s: a stall, not silence

  detector.observe(true, true, at(9.5));  // muted zeros are expected
  EXPECT_FALSE(detector.zerosSince.has_value());
  detector.observe(false, false, at(10));
  EXPECT_EQ(detector.lastNonZeroAt, at(10));
  detector.observe(true, false, at(10.5));
  EXPECT_EQ(detector.zerosSince, at(10.5));
  EXPECT_FALSE(detector.isDeliveringOnlyZeros(at(15.4)));
  detector.observe(true, false, at(15.5));
  EXPECT_TRUE(detector.isDeliveringOnlyZeros(at(15.5)));
}

TEST(DeliveryConfirmationTest, SustainedFreshnessConfirmsAndABreakRestarts) {
  DeliveryConfirmation confirmation;
  EXPECT_FALSE(confirmation.update(true, at(0)));
  EXPECT_FALSE(confirmation.update(true, at(1)));
  EXPECT_FALSE(confirmation.update(true, at(2)));
  EXPECT_TRUE(confirmation.update(true, at(3)));
  EXPECT_TRUE(confirmation.update(true, at(4)));
  EXPECT_FALSE(confirmation.update(false, at(5)));
  EXPECT_FALSE(confirmation.update(true, at(6)));
  EXPECT_TRUE(confirmation.update(true, at(9)));
}

TEST(RecordingWriteHealthTest, StallSecondsFromDeliveryOrExpectation) {
  const RecordingWriteHealth health;
  // No delivery yet: reported once the engine has run 6 s, or 10 s after delivery was expected.
  EXPECT_FALSE(health.stallSeconds(std::nullopt, at(4), at(4), at(9.9)));
  EXPECT_DOUBLE_EQ(health.stallSeconds(std::nullopt, at(0), at(0), at(6)).value(), 6);
  EXPECT_DOUBLE_EQ(health.stallSeconds(at(20), at(0), at(0), at(26.5)).value(), 6.5);
  EXPECT_FALSE(health.stallSeconds(at(20), at(0), at(0), at(25)));
  // A rebuilt engine (active since 30) after a long undelivered gap since 0: the undelivered rule.
  EXPECT_DOUBLE_EQ(health.stallSeconds(std::nullopt, at(30), at(0), at(31)).value(), 31);
}

TEST(RecordingWriteHealthTest, RepairProblemsInOrder) {
  const RecordingWriteHealth health;
  RecordingWriteHealth::Counts none;
  EXPECT_FALSE(health.repairProblem(none, at(0), at(0), at(7.9)));
  auto problem = health.repairProblem(none, at(0), at(0), at(8));
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->code(), RecorderError::noInputBuffers);
  EXPECT_EQ(problem->description(), "Recording did not receive any microphone buffers after 8 seconds");

  RecordingWriteHealth::Counts arrived;
  arrived.microphoneBuffersArrived = 3;
  EXPECT_EQ(health.repairProblem(arrived, at(0), at(0), at(8))->code(), RecorderError::noAudioWritten);

  RecordingWriteHealth::Counts writing;
  writing.totalFramesWritten = 16000;
  writing.lastSuccessfulWriteAt = at(1);
  writing.microphoneBuffersWritten = 10;
  writing.lastMicrophoneWrittenAt = at(1);
  EXPECT_FALSE(health.repairProblem(writing, at(0), at(0), at(12.9)));
  problem = health.repairProblem(writing, at(0), at(0), at(13));
  EXPECT_EQ(problem->code(), RecorderError::audioWriteStalled);
  EXPECT_EQ(problem->description(), "Recording stopped writing audio for 12 seconds");

  // The file is written (system audio alone) but the microphone never was.
  RecordingWriteHealth::Counts systemOnly = writing;
  systemOnly.lastSuccessfulWriteAt = at(9);
  systemOnly.microphoneBuffersWritten = 0;
  systemOnly.lastMicrophoneWrittenAt.reset();
  problem = health.repairProblem(systemOnly, at(0), at(0), at(9.5));
  EXPECT_EQ(problem->code(), RecorderError::microphoneStalled);
  EXPECT_EQ(problem->seconds(), 9.5);

  // The microphone stopped while system audio keeps the file going.
  RecordingWriteHealth::Counts micStopped = writing;
  micStopped.lastSuccessfulWriteAt = at(20);
  micStopped.lastMicrophoneWrittenAt = at(7);
  EXPECT_EQ(health.repairProblem(micStopped, at(0), at(0), at(20))->description(),
            "The microphone sent no audio for 13 seconds");
  // Within the startup grace only the undelivered rule applies.
  EXPECT_FALSE(health.repairProblem(micStopped, at(15), at(15), at(20)));
}

class SystemAudioSupervisorTest : public ::testing::Test {
 protected:
  SystemAudioSupervisor supervisor_;
};

TEST_F(SystemAudioSupervisorTest, StartTimeoutRestartsWithBackOff) {
  supervisor_.phase = SystemAudioSupervisor::Starting{at(0)};
  EXPECT_EQ(supervisor_.evaluate(at(9.9), std::nullopt), SystemAudioSupervisor::Decision{});
  auto decision = supervisor_.evaluate(at(10), std::nullopt);
  EXPECT_EQ(decision.stallReason, "did not start within 10 s");
  EXPECT_EQ(decision.restartReason, "did not start within 10 s");
  decision = supervisor_.evaluate(at(11), std::nullopt);  // not restarted: due again, no new stall
  EXPECT_FALSE(decision.stallReason);
  EXPECT_EQ(decision.restartReason, "did not start within 10 s");

  supervisor_.noteRestart(at(10));
  for (double t : {11.0, 15.0, 19.9}) {
    EXPECT_EQ(supervisor_.evaluate(at(t), std::nullopt), SystemAudioSupervisor::Decision{}) << t;
  }
  decision = supervisor_.evaluate(at(20), std::nullopt);
  EXPECT_FALSE(decision.stallReason);
  EXPECT_EQ(decision.restartReason, "did not start within 10 s");
}

TEST_F(SystemAudioSupervisorTest, SilenceOfARunningStream) {
  supervisor_.phase = SystemAudioSupervisor::Running{at(0)};
  EXPECT_EQ(supervisor_.evaluate(at(6), at(1)), SystemAudioSupervisor::Decision{});
  const auto decision = supervisor_.evaluate(at(6.5), at(1));
  EXPECT_EQ(decision.stallReason, "no audio for 5 s");
  EXPECT_EQ(decision.restartReason, "no audio for 5 s");
}

TEST_F(SystemAudioSupervisorTest, RestartSpacingAndRecovery) {
  // A stream that keeps failing: restarts due at once, then 2, 5, 10 and 30 s after the last.
  supervisor_.phase = SystemAudioSupervisor::Failed{at(0), "failed to start: refused"};
  std::vector<double> restarts;
  for (double t = 0; t <= 120; t += 0.5) {
    const auto decision = supervisor_.evaluate(at(t), std::nullopt);
    if (decision.restartReason) {
      EXPECT_EQ(*decision.restartReason, "failed to start: refused");
      restarts.push_back(t);
      supervisor_.noteRestart(at(t));
      supervisor_.phase = SystemAudioSupervisor::Failed{at(t), "failed to start: refused"};
    }
  }
  EXPECT_EQ(restarts, (std::vector<double>{0, 2, 7, 17, 47, 77, 107}));
  EXPECT_TRUE(supervisor_.isStalled);

  // It comes back: recovered after 2 s of fresh audio, attempts back to 0 after 30 s.
  supervisor_.phase = SystemAudioSupervisor::Running{at(120)};
  bool recovered = false;
  for (double t = 121; t <= 151; t += 1) {
    const auto decision = supervisor_.evaluate(at(t), at(t - 0.1));
    if (decision.recovered) {
      EXPECT_FALSE(recovered);
      EXPECT_EQ(t, 123);
      recovered = true;
    }
  }
  EXPECT_TRUE(recovered);
  EXPECT_FALSE(supervisor_.isStalled);
  EXPECT_EQ(supervisor_.restartAttempts, 0);
  supervisor_.reset();
  EXPECT_FALSE(supervisor_.phase);
  EXPECT_EQ(supervisor_.evaluate(at(200), std::nullopt), SystemAudioSupervisor::Decision{});
}

}  // namespace
}  // namespace murmelvane::platform
