// What the channel diarizer measured and decided for one recording: floors, thresholds, bleed,
// gain and the label counts. Stored in the speaker-attribution report.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Json.h"

namespace murmelvane {

struct ChannelDiarizerCalibration {
  double binSeconds = 1;
  std::int64_t binCount = 0;
  bool usedWaveformEchoCancellation = false;
  double localNoiseFloor = 0;
  double remoteNoiseFloor = 0;
  double localActiveThreshold = 0;
  double remoteActiveThreshold = 0;
  double estimatedBleedP20 = 0;
  double estimatedBleedP50 = 0;
  double appliedBleedGain = 0;
  double localGainBoost = 1;
  std::int64_t soloLocalBins = 0;
  std::int64_t soloRemoteBins = 0;
  std::int64_t classifiedLocalBins = 0;
  std::int64_t classifiedRemoteBins = 0;
  std::int64_t classifiedOverlapBins = 0;
  std::int64_t classifiedSilenceBins = 0;
  bool operator==(const ChannelDiarizerCalibration&) const = default;

  platform::Json json() const;
  // All 17 keys required.
  static std::optional<ChannelDiarizerCalibration> decode(const platform::Json& json);
};

}  // namespace murmelvane
