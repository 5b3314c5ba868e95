// Channel activity bins and their live summary.
#include "platform/audio/ChannelActivity.h"

#include <algorithm>
#include <cmath>

namespace murmelvane::platform {

double ChannelActivityStats::rms() const {
  if (samples <= 0) return 0;
  const double value = std::sqrt(sumSquares / static_cast<double>(samples));
  return std::isfinite(value) ? value : 0;
}

std::string_view liveAudioChannelActivityName(LiveAudioChannelActivity activity) {
  switch (activity) {
    case LiveAudioChannelActivity::silence:
      return "silence";
    case LiveAudioChannelActivity::local:
      return "local";
    case LiveAudioChannelActivity::remote:
      return "remote";
    case LiveAudioChannelActivity::both:
      return "both";
    case LiveAudioChannelActivity::unknown:
      return "unknown";
  }
  return "unknown";
}

ChannelActivity::ChannelActivity(std::int64_t binSamples)
    : binSamples_(std::max<std::int64_t>(binSamples, 1)) {}

std::vector<ChannelActivityContribution> ChannelActivity::contributions(std::int64_t cursor,
                                                                        std::int64_t binSamples,
                                                                        std::span<const std::int16_t> block) {
  std::vector<ChannelActivityContribution> pieces;
  std::size_t position = 0;
  while (position < block.size()) {
    const std::int64_t absolute = cursor + static_cast<std::int64_t>(position);
    const std::int64_t boundary = (absolute / binSamples + 1) * binSamples;
    const std::size_t end = std::min(block.size(), position + static_cast<std::size_t>(boundary - absolute));
    ChannelActivityContribution piece;
    piece.offset = position;
    piece.samples = end - position;
    for (std::size_t i = position; i < end; ++i) {
      const double value = block[i] / 32768.0;
      piece.sumSquares += value * value;
      piece.peak = std::max(piece.peak, std::fabs(value));
    }
    pieces.push_back(piece);
    position = end;
  }
  return pieces;
}

const ChannelActivityBin& ChannelActivity::bin(std::size_t index) const {
  return (*chunks_[index / chunkBins])[index % chunkBins];
}

ChannelActivityBin& ChannelActivity::mutableBin(std::int64_t index) {
  auto& chunk = chunks_[static_cast<std::size_t>(index) / chunkBins];
  if (chunk.use_count() > 1) chunk = std::make_shared<std::vector<ChannelActivityBin>>(*chunk);
  return (*chunk)[static_cast<std::size_t>(index) % chunkBins];
}

void ChannelActivity::ensureBin(std::int64_t index) {
  while (static_cast<std::int64_t>(binCount_) <= index) {
    const std::size_t next = binCount_;
    if (next % chunkBins == 0) {
      auto chunk = std::make_shared<std::vector<ChannelActivityBin>>();
      chunk->reserve(chunkBins);
      chunks_.push_back(std::move(chunk));
    }
    auto& chunk = chunks_.back();
    if (chunk.use_count() > 1) chunk = std::make_shared<std::vector<ChannelActivityBin>>(*chunk);
    ChannelActivityBin added;
    added.index = static_cast<std::int64_t>(next);
    added.startSample = static_cast<std::int64_t>(next) * binSamples_;
    added.endSample = added.startSample + binSamples_;
    chunk->push_back(added);
    ++binCount_;
  }
}

void ChannelActivity::accumulate(const std::vector<ChannelActivityContribution>* local,
                                 const std::vector<ChannelActivityContribution>* remote,
                                 std::size_t frameCount) {
  auto add = [&](const std::vector<ChannelActivityContribution>& pieces, bool isLocal) {
    for (const auto& piece : pieces) {
      const std::int64_t index = (cursor_ + static_cast<std::int64_t>(piece.offset)) / binSamples_;
      ensureBin(index);
      auto& stats = isLocal ? mutableBin(index).local : mutableBin(index).remote;
      stats.sumSquares += piece.sumSquares;
      stats.peak = std::max(stats.peak, piece.peak);
      stats.samples += static_cast<std::int64_t>(piece.samples);
    }
  };
  if (local != nullptr) add(*local, true);
  if (remote != nullptr) add(*remote, false);
  cursor_ += static_cast<std::int64_t>(frameCount);
}

void ChannelActivity::applyEchoEstimate(std::int64_t index, double residualRatio, double correlation) {
  if (index < 0 || index >= static_cast<std::int64_t>(binCount_)) return;
  auto& local = mutableBin(index).local;
  local.echoResidualRatio = residualRatio;
  local.echoCorrelation = correlation;
}

LiveAudioChannelActivity ChannelActivity::liveActivity() const {
  if (binCount_ == 0) return LiveAudioChannelActivity::unknown;
  const std::size_t taken = std::min<std::size_t>(binCount_, 5);
  double localSum = 0;
  double remoteSum = 0;
  for (std::size_t i = binCount_ - taken; i < binCount_; ++i) {
    const auto& b = bin(i);
    double localValue = 0;
    if (b.local.samples > 0) {
      localValue = b.local.rms();
      if (b.local.echoResidualRatio) {
        const double cancelled = std::max(0.0, *b.local.echoResidualRatio * localValue);
        if (std::isfinite(cancelled)) localValue = cancelled;
      }
    }
    const double remoteValue = b.remote.samples > 0 ? b.remote.rms() : 0;
    if (std::isfinite(localValue)) localSum += localValue;
    if (std::isfinite(remoteValue)) remoteSum += remoteValue;
  }
  const double localMean = localSum / static_cast<double>(taken);
  const double remoteMean = remoteSum / static_cast<double>(taken);
  const bool remoteActive = remoteMean >= 0.004;
  const bool localActive = localMean >= 0.008;
  if (!remoteActive && !localActive) return LiveAudioChannelActivity::silence;
  if (remoteActive && !localActive) return LiveAudioChannelActivity::remote;
  if (localActive && (!remoteActive || remoteMean * 2 <= localMean)) return LiveAudioChannelActivity::local;
  if (remoteMean >= 2 * localMean) return LiveAudioChannelActivity::remote;
  return LiveAudioChannelActivity::both;
}

const ChannelActivityBin& ChannelActivity::Snapshot::operator[](std::size_t index) const {
  return (*chunks_[index / chunkBins])[index % chunkBins];
}

ChannelActivity::Snapshot ChannelActivity::snapshot() const {
  Snapshot snapshot;
  snapshot.chunks_.assign(chunks_.begin(), chunks_.end());
  snapshot.size_ = binCount_;
  snapshot.totalSamples_ = cursor_;
  return snapshot;
}

void ChannelActivity::reset() {
  cursor_ = 0;
  binCount_ = 0;
  chunks_.clear();
}

}  // namespace murmelvane::platform
