// Decimated rings of both channels, cross-correlation over lags, and a three-tap projection.
#include "platform/audio/ChannelEchoEstimator.h"

#include <algorithm>
#include <cmath>

namespace murmelvane::platform {

ChannelEchoEstimator::ChannelEchoEstimator(int sampleRate, int decimationFactor, double binSeconds)
    : sampleRate_(std::max(sampleRate, 1000)),
      binSeconds_(std::max(binSeconds, 0.05)),
      decimationFactor_(std::max(decimationFactor, 1)) {
  decimatedRate_ = std::max(sampleRate_ / decimationFactor_, 500);
  samplesPerBin_ = std::max<std::int64_t>(std::llround(binSeconds_ * decimatedRate_), 32);
  minLag_ = -std::llround(0.08 * decimatedRate_);
  maxLag_ = std::llround(0.14 * decimatedRate_);
  futureMargin_ = std::max<std::int64_t>(std::llround(0.08 * decimatedRate_), 0);
  capacity_ = std::max<std::int64_t>(samplesPerBin_ + maxLag_ + futureMargin_ + 128, 1024);
  localHistory_.assign(static_cast<std::size_t>(capacity_), 0.0f);
  remoteHistory_.assign(static_cast<std::size_t>(capacity_), 0.0f);
}

void ChannelEchoEstimator::reset() {
  std::fill(localHistory_.begin(), localHistory_.end(), 0.0f);
  std::fill(remoteHistory_.begin(), remoteHistory_.end(), 0.0f);
  total_ = 0;
  nextBin_ = 0;
  localSum_ = 0;
  remoteSum_ = 0;
  count_ = 0;
}

std::vector<std::pair<std::int64_t, ChannelEchoEstimate>> ChannelEchoEstimator::append(
    const std::int16_t* local, std::int64_t localCount, bool localSilent, const std::int16_t* remote,
    std::int64_t remoteCount, bool remoteSilent, std::int64_t frameCount) {
  std::vector<std::pair<std::int64_t, ChannelEchoEstimate>> ready;
  for (std::int64_t i = 0; i < frameCount; ++i) {
    localSum_ += (localSilent || !local || i >= localCount) ? 0.0f : static_cast<float>(local[i]) / 32768.0f;
    remoteSum_ +=
        (remoteSilent || !remote || i >= remoteCount) ? 0.0f : static_cast<float>(remote[i]) / 32768.0f;
    if (++count_ < decimationFactor_) continue;
    const float scale = 1.0f / static_cast<float>(decimationFactor_);
    const auto slot = static_cast<std::size_t>(total_ % capacity_);
    localHistory_[slot] = scale * localSum_;
    remoteHistory_[slot] = scale * remoteSum_;
    ++total_;
    localSum_ = remoteSum_ = 0;
    count_ = 0;
    if (total_ >= (nextBin_ + 1) * samplesPerBin_ + futureMargin_) {
      ready.emplace_back(nextBin_, estimate(nextBin_ * samplesPerBin_, (nextBin_ + 1) * samplesPerBin_));
      ++nextBin_;
    }
  }
  return ready;
}

ChannelEchoEstimate ChannelEchoEstimator::estimate(std::int64_t from, std::int64_t to) const {
  const ChannelEchoEstimate neutral;
  const std::int64_t n = to - from;
  if (n < 16) return neutral;
  const std::int64_t oldest = std::max<std::int64_t>(total_ - capacity_, 0);
  if (from < oldest || to > total_) return neutral;

  std::vector<double> x(static_cast<std::size_t>(n));
  double mean = 0;
  for (std::int64_t i = 0; i < n; ++i) mean += localAt(from + i);
  mean /= double(n);
  double energy = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    x[static_cast<std::size_t>(i)] = localAt(from + i) - mean;
    energy += x[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i)];
  }
  if (std::sqrt(energy / double(n)) < 0.0008 || energy <= 1e-12) return neutral;

  const std::int64_t lowest = std::max(minLag_, to - total_);
  const std::int64_t highest = std::min(maxLag_, from - oldest);
  if (lowest > highest) return neutral;

  const std::int64_t presenceFrom = std::max(from - std::max<std::int64_t>(highest, 0), oldest);
  const std::int64_t presenceTo = std::min(to - std::min<std::int64_t>(lowest, 0), total_);
  if (presenceFrom >= presenceTo) return neutral;
  double peak = 0;
  for (std::int64_t i = presenceFrom; i < presenceTo; i += 4) peak = std::max(peak, std::abs(remoteAt(i)));
  if (peak < 0.002) return neutral;

  // The remote samples every lag reads, laid out once in order: the correlation at each of the
  // couple of hundred lags is then a plain pass over memory instead of a ring lookup a sample.
  std::vector<double> remote(static_cast<std::size_t>(n + highest - lowest));
  for (std::size_t j = 0; j < remote.size(); ++j) remote[j] = remoteAt(from - highest + static_cast<std::int64_t>(j));
  // The remote window at a lag: remoteAt(from + i - lag) is window[i].
  const auto windowAt = [&](std::int64_t lag) { return remote.data() + (highest - lag); };

  auto correlationAt = [&](std::int64_t lag, double& out) {
    double cross = 0, power = 0;
    const double* window = windowAt(lag);
    for (std::int64_t i = 0; i < n; ++i) {
      const double y = window[i];
      cross += x[static_cast<std::size_t>(i)] * y;
      power += y * y;
    }
    if (power <= 1e-10) return false;
    out = std::abs(cross) / std::sqrt(energy * power);
    return true;
  };
  std::int64_t best = lowest;
  double bestCorrelation = 0;
  for (std::int64_t k = lowest; k <= highest; k += 2) {
    double c = 0;
    if (correlationAt(k, c) && c > bestCorrelation) {
      bestCorrelation = c;
      best = k;
    }
  }
  const std::int64_t coarse = best;
  for (const std::int64_t k : {coarse - 1, coarse + 1}) {
    double c = 0;
    if (k >= lowest && k <= highest && correlationAt(k, c) && c > bestCorrelation) {
      bestCorrelation = c;
      best = k;
    }
  }
  const double c = std::clamp(bestCorrelation, 0.0, 1.0);
  const double lagMs = double(best) / double(decimatedRate_) * 1000.0;
  if (c < correlationActivationThreshold) return {c, 1.0, lagMs};

  // A three-tap echo path: the remote window at the best lag and two steps either side, made
  // orthogonal, and what of the microphone window they cannot explain.
  std::vector<std::vector<double>> basis;
  for (const std::int64_t k : {best - 2, best, best + 2}) {
    if (k < lowest || k > highest) continue;
    std::vector<double> v(static_cast<std::size_t>(n));
    const double* window = windowAt(k);
    double m = 0;
    for (std::int64_t i = 0; i < n; ++i) m += window[i];
    m /= double(n);
    for (std::int64_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = window[i] - m;
    for (const auto& u : basis) {
      double dot = 0;
      for (std::size_t i = 0; i < v.size(); ++i) dot += v[i] * u[i];
      for (std::size_t i = 0; i < v.size(); ++i) v[i] -= dot * u[i];
    }
    double length = 0;
    for (const double value : v) length += value * value;
    length = std::sqrt(length);
    if (length <= 1e-6) continue;
    for (auto& value : v) value /= length;
    basis.push_back(std::move(v));
  }
  std::vector<double> residual = x;
  for (const auto& u : basis) {
    double dot = 0;
    for (std::size_t i = 0; i < residual.size(); ++i) dot += residual[i] * u[i];
    for (std::size_t i = 0; i < residual.size(); ++i) residual[i] -= dot * u[i];
  }
  double left = 0;
  for (const double value : residual) left += value * value;
  const double r = left / energy;
  return {std::max(c, std::sqrt(std::clamp(1 - r, 0.0, 1.0))), std::sqrt(std::clamp(r, 0.0, 1.0)), lagMs};
}

}  // namespace murmelvane::platform
