// The calibration record's JSON form.
#include "core/speakers/ChannelDiarizerCalibration.h"

#include "core/transcription/ChannelFileFields.h"

namespace murmelvane {
using platform::Json;
using F = ChannelFileFields;

Json ChannelDiarizerCalibration::json() const {
  return {{"binSeconds", binSeconds},
          {"binCount", binCount},
          {"usedWaveformEchoCancellation", usedWaveformEchoCancellation},
          {"localNoiseFloor", localNoiseFloor},
          {"remoteNoiseFloor", remoteNoiseFloor},
          {"localActiveThreshold", localActiveThreshold},
          {"remoteActiveThreshold", remoteActiveThreshold},
          {"estimatedBleedP20", estimatedBleedP20},
          {"estimatedBleedP50", estimatedBleedP50},
          {"appliedBleedGain", appliedBleedGain},
          {"localGainBoost", localGainBoost},
          {"soloLocalBins", soloLocalBins},
          {"soloRemoteBins", soloRemoteBins},
          {"classifiedLocalBins", classifiedLocalBins},
          {"classifiedRemoteBins", classifiedRemoteBins},
          {"classifiedOverlapBins", classifiedOverlapBins},
          {"classifiedSilenceBins", classifiedSilenceBins}};
}

std::optional<ChannelDiarizerCalibration> ChannelDiarizerCalibration::decode(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  ChannelDiarizerCalibration c;
  auto integer = [&](const char* key) {
    const auto value = F::optionalInteger(json, key, ok);
    if (!value) ok = false;
    return value.value_or(0);
  };
  c.binSeconds = F::requiredNumber(json, "binSeconds", ok);
  c.binCount = integer("binCount");
  const auto echo = F::optionalBool(json, "usedWaveformEchoCancellation", ok);
  if (!echo) ok = false;
  c.usedWaveformEchoCancellation = echo.value_or(false);
  c.localNoiseFloor = F::requiredNumber(json, "localNoiseFloor", ok);
  c.remoteNoiseFloor = F::requiredNumber(json, "remoteNoiseFloor", ok);
  c.localActiveThreshold = F::requiredNumber(json, "localActiveThreshold", ok);
  c.remoteActiveThreshold = F::requiredNumber(json, "remoteActiveThreshold", ok);
  c.estimatedBleedP20 = F::requiredNumber(json, "estimatedBleedP20", ok);
  c.estimatedBleedP50 = F::requiredNumber(json, "estimatedBleedP50", ok);
  c.appliedBleedGain = F::requiredNumber(json, "appliedBleedGain", ok);
  c.localGainBoost = F::requiredNumber(json, "localGainBoost", ok);
  c.soloLocalBins = integer("soloLocalBins");
  c.soloRemoteBins = integer("soloRemoteBins");
  c.classifiedLocalBins = integer("classifiedLocalBins");
  c.classifiedRemoteBins = integer("classifiedRemoteBins");
  c.classifiedOverlapBins = integer("classifiedOverlapBins");
  c.classifiedSilenceBins = integer("classifiedSilenceBins");
  if (!ok) return std::nullopt;
  return c;
}

}  // namespace murmelvane
