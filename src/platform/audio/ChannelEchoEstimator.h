// How much of the microphone signal, bin by bin, is the system audio played back through the
// loudspeakers: the best correlation over a range of small delays, the share of the microphone's
// level a three-tap echo path leaves unexplained, and the delay.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace murmelvane::platform {

struct ChannelEchoEstimate {
  double correlation = 0;    // 0…1
  double residualRatio = 1;  // 0…1; 1: nothing explained
  double bestLagMs = 0;
  bool operator==(const ChannelEchoEstimate&) const = default;
};

// Threading: none; the recorder calls it on its audio-processing queue only. Appending allocates
// nothing per sample: both histories are rings allocated once.
class ChannelEchoEstimator {
 public:
  static constexpr double correlationActivationThreshold = 0.35;

  ChannelEchoEstimator(int sampleRate = 16000, int decimationFactor = 8, double binSeconds = 0.25);

  void reset();
  // Feeds one block of both channels (16-bit samples; a side absent or flagged silent counts as
  // zeros, and so do frames beyond its count); returns the bins that became ready, in bin order.
  std::vector<std::pair<std::int64_t, ChannelEchoEstimate>> append(
      const std::int16_t* local, std::int64_t localCount, bool localSilent, const std::int16_t* remote,
      std::int64_t remoteCount, bool remoteSilent, std::int64_t frameCount);
  // The estimate of the decimated samples [from, to).
  ChannelEchoEstimate estimate(std::int64_t from, std::int64_t to) const;

  int decimatedRate() const { return decimatedRate_; }
  std::int64_t decimatedSamplesPerBin() const { return samplesPerBin_; }
  std::int64_t totalDecimatedSamples() const { return total_; }
  std::int64_t nextBinToEvaluate() const { return nextBin_; }
  void setNextBinToEvaluate(std::int64_t bin) { nextBin_ = bin; }
  std::int64_t historyCapacity() const { return capacity_; }
  std::int64_t minLagSamples() const { return minLag_; }
  std::int64_t maxLagSamples() const { return maxLag_; }
  std::int64_t futureMarginSamples() const { return futureMargin_; }

 private:
  double localAt(std::int64_t n) const { return localHistory_[static_cast<std::size_t>(n % capacity_)]; }
  double remoteAt(std::int64_t n) const { return remoteHistory_[static_cast<std::size_t>(n % capacity_)]; }

  int sampleRate_;
  double binSeconds_;
  int decimationFactor_;
  int decimatedRate_;
  std::int64_t samplesPerBin_;
  std::int64_t minLag_;
  std::int64_t maxLag_;
  std::int64_t futureMargin_;
  std::int64_t capacity_;
  std::vector<float> localHistory_;
  std::vector<float> remoteHistory_;
  std::int64_t total_ = 0;
  std::int64_t nextBin_ = 0;
  float localSum_ = 0;
  float remoteSum_ = 0;
  int count_ = 0;
};

}  // namespace murmelvane::platform
