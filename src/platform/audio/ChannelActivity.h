// Loudness statistics of the two sides of a recording (local: the microphone, remote: the system
// audio) in fixed bins on the recording's timeline, with the live summary of who is audible now.
// Snapshots share the bins already complete, so taking one every minute of a long recording is
// cheap however many bins there are.
//
// Threading: none of its own; the owner serialises changes. Snapshots are immutable values that
// may be read on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace murmelvane::platform {

struct ChannelActivityStats {
  double sumSquares = 0;  // of the samples divided by 32768
  double peak = 0;        // largest magnitude, divided by 32768
  std::int64_t samples = 0;
  // From the echo estimator, on the local side only; absent until the bin is estimated.
  std::optional<double> echoResidualRatio;
  std::optional<double> echoCorrelation;

  // sqrt(sumSquares / samples); 0 without samples or when not finite.
  double rms() const;
};

struct ChannelActivityBin {
  std::int64_t index = 0;
  std::int64_t startSample = 0;
  std::int64_t endSample = 0;
  ChannelActivityStats local;
  ChannelActivityStats remote;
};

// One block's share of one bin.
struct ChannelActivityContribution {
  std::size_t offset = 0;  // first frame within the block
  double sumSquares = 0;
  double peak = 0;
  std::size_t samples = 0;
};

// Who is audible right now.
enum class LiveAudioChannelActivity { silence, local, remote, both, unknown };
std::string_view liveAudioChannelActivityName(LiveAudioChannelActivity activity);

class ChannelActivity {
 public:
  explicit ChannelActivity(std::int64_t binSamples);

  std::int64_t binSamples() const { return binSamples_; }
  // Samples of the timeline accounted so far.
  std::int64_t cursor() const { return cursor_; }
  std::size_t binCount() const { return binCount_; }

  // Splits a block that starts at `cursor` at the bin boundaries.
  static std::vector<ChannelActivityContribution> contributions(std::int64_t cursor, std::int64_t binSamples,
                                                                std::span<const std::int16_t> block);
  std::vector<ChannelActivityContribution> contributions(std::span<const std::int16_t> block) const {
    return contributions(cursor_, binSamples_, block);
  }

  // Adds one block's pieces (either side may be absent) and moves the cursor by `frameCount`.
  void accumulate(const std::vector<ChannelActivityContribution>* local,
                  const std::vector<ChannelActivityContribution>* remote, std::size_t frameCount);
  // Stores an echo estimate on the local side of an existing bin; other bins are ignored.
  void applyEchoEstimate(std::int64_t bin, double residualRatio, double correlation);
  // Empty bins up to the index.
  void ensureBin(std::int64_t index);

  // Over the last min(bins, 5) bins: local mean (echo-cancelled RMS where known) from 0.008 and
  // remote mean from 0.004 count as active; unknown without bins.
  LiveAudioChannelActivity liveActivity() const;

  class Snapshot {
   public:
    std::size_t size() const { return size_; }
    const ChannelActivityBin& operator[](std::size_t index) const;
    std::int64_t totalSamples() const { return totalSamples_; }

   private:
    friend class ChannelActivity;
    std::vector<std::shared_ptr<const std::vector<ChannelActivityBin>>> chunks_;
    std::size_t size_ = 0;
    std::int64_t totalSamples_ = 0;
  };
  Snapshot snapshot() const;

  void reset();

 private:
  static constexpr std::size_t chunkBins = 512;
  ChannelActivityBin& mutableBin(std::int64_t index);
  const ChannelActivityBin& bin(std::size_t index) const;

  std::int64_t binSamples_;
  std::int64_t cursor_ = 0;
  std::size_t binCount_ = 0;
  // Copy on write: a chunk still shared with a snapshot is copied before it changes.
  std::vector<std::shared_ptr<std::vector<ChannelActivityBin>>> chunks_;
};

}  // namespace murmelvane::platform
