// label: unit
// The echo estimator: neutral bins without sound on either side, the delay and strength of an
// echo within and beyond the search range, when bins become ready, and the end of a recording.
#include <gtest/gtest.h>

#include <random>

#include "platform/audio/ChannelEchoEstimator.h"

namespace murmelvane::platform {
namespace {

std::vector<std::int16_t> noise(std::size_t count, int amplitude, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-amplitude, amplitude);
  std::vector<std::int16_t> out(count);
  for (auto& v : out) v = static_cast<std::int16_t>(value(random));
  return out;
}

// The remote signal heard by the microphone `delay` samples later at half its level.
std::vector<std::int16_t> delayed(const std::vector<std::int16_t>& remote, std::size_t delay) {
  std::vector<std::int16_t> out(remote.size(), 0);
  for (std::size_t i = delay; i < remote.size(); ++i)
    out[i] = static_cast<std::int16_t>(remote[i - delay] / 2);
  return out;
}

std::vector<std::pair<std::int64_t, ChannelEchoEstimate>> feed(ChannelEchoEstimator& e,
                                                               const std::vector<std::int16_t>& local,
                                                               const std::vector<std::int16_t>& remote,
                                                               bool localSilent = false,
                                                               bool remoteSilent = false) {
  std::vector<std::pair<std::int64_t, ChannelEchoEstimate>> all;
  // In blocks of 1024 frames, as capture delivers them.
  for (std::size_t at = 0; at < local.size(); at += 1024) {
    const auto count = static_cast<std::int64_t>(std::min<std::size_t>(1024, local.size() - at));
    auto ready =
        e.append(local.data() + at, count, localSilent, remote.empty() ? nullptr : remote.data() + at,
                 remote.empty() ? 0 : count, remoteSilent, count);
    all.insert(all.end(), ready.begin(), ready.end());
  }
  return all;
}

TEST(ChannelEchoEstimator, DerivedSizesWithTheRecordersArguments) {
  const ChannelEchoEstimator e;
  EXPECT_EQ(e.decimatedRate(), 2000);
  EXPECT_EQ(e.decimatedSamplesPerBin(), 500);
  EXPECT_EQ(e.minLagSamples(), -160);
  EXPECT_EQ(e.maxLagSamples(), 280);
  EXPECT_EQ(e.futureMarginSamples(), 160);
  EXPECT_EQ(e.historyCapacity(), 1068);
}

TEST(ChannelEchoEstimator, BinsWithoutSoundOnEitherSideAreNeutral) {
  const auto remote = noise(32000, 6000, 1);
  const std::vector<std::int16_t> quiet(32000, 0);
  for (const auto& [local, other, localSilent] :
       {std::tuple{quiet, remote, false}, std::tuple{delayed(remote, 320), remote, true},
        std::tuple{noise(32000, 6000, 2), quiet, false}}) {
    ChannelEchoEstimator e;
    const auto bins = feed(e, local, other, localSilent);
    ASSERT_FALSE(bins.empty());
    for (const auto& [bin, estimate] : bins) EXPECT_EQ(estimate, ChannelEchoEstimate{}) << bin;
  }
}

TEST(ChannelEchoEstimator, FindsTheDelayAndStrengthOfAnEcho) {
  const auto remote = noise(48000, 6000, 3);
  {
    ChannelEchoEstimator e;
    const auto bins = feed(e, delayed(remote, 320), remote);  // 20 ms
    ASSERT_GE(bins.size(), 10u);
    for (std::size_t i = 1; i < bins.size(); ++i) {
      EXPECT_GT(bins[i].second.correlation, 0.95) << i;
      EXPECT_EQ(bins[i].second.bestLagMs, 20) << i;
      EXPECT_LT(bins[i].second.residualRatio, 0.1) << i;
    }
    // Bin 0 has no history before the recording: it only looks at negative lags.
    EXPECT_LT(bins[0].second.correlation, 0.35);
    EXPECT_EQ(bins[0].second.residualRatio, 1.0);
  }
  {
    ChannelEchoEstimator e;
    const auto bins = feed(e, delayed(remote, 1600), remote);  // 100 ms
    for (std::size_t i = 1; i < bins.size(); ++i) EXPECT_EQ(bins[i].second.bestLagMs, 100) << i;
  }
  {
    ChannelEchoEstimator e;
    const auto bins = feed(e, delayed(remote, 2400), remote);  // 150 ms: beyond the search
    for (const auto& [bin, estimate] : bins) {
      EXPECT_LT(estimate.correlation, 0.35) << bin;
      EXPECT_EQ(estimate.residualRatio, 1.0) << bin;
    }
  }
}

TEST(ChannelEchoEstimator, BinsBecomeReadyAfterTheLookAheadAndTheRestAtTheEnd) {
  const auto remote = noise(4800, 6000, 4);  // 0.3 s
  const auto local = delayed(remote, 320);
  // One frame short of bin 0 and its look-ahead.
  const auto almostRemote = noise(5279, 6000, 4);
  const auto almostLocal = delayed(almostRemote, 320);
  ChannelEchoEstimator e;
  EXPECT_TRUE(e.append(almostLocal.data(), 5279, false, almostRemote.data(), 5279, false, 5279).empty());
  EXPECT_TRUE(e.append(nullptr, 0, false, nullptr, 0, false, 0).empty());
  ChannelEchoEstimator f;
  const auto first = f.append(local.data(), 4800, false, remote.data(), 4800, false, 4800);
  EXPECT_TRUE(first.empty());  // 600 decimated samples: bin 0 still waits for its look-ahead
  // The recording ends: complete bins are evaluated without the look-ahead.
  ASSERT_GE(f.totalDecimatedSamples(), (f.nextBinToEvaluate() + 1) * f.decimatedSamplesPerBin());
  const auto last = f.estimate(0, f.decimatedSamplesPerBin());
  EXPECT_LT(last.correlation, 0.35);  // only negative lags reach into it

  std::vector<std::int16_t> more(8000, 100);
  ChannelEchoEstimator g;
  g.append(local.data(), 4800, false, remote.data(), 4800, false, 4800);
  const auto ready = g.append(more.data(), 480, false, more.data(), 480, false, 480);
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].first, 0);
  EXPECT_EQ(g.totalDecimatedSamples(), 660);
  // A window older than the ring is neutral.
  const auto long_ = noise(48000, 6000, 5);
  ChannelEchoEstimator h;
  feed(h, delayed(long_, 320), long_);
  EXPECT_EQ(h.estimate(0, 500), ChannelEchoEstimate{});
  h.reset();
  EXPECT_EQ(h.totalDecimatedSamples(), 0);
  EXPECT_EQ(h.nextBinToEvaluate(), 0);
}

}  // namespace
}  // namespace murmelvane::platform
