// Strict decoding of .channels/activity.json.
#include "core/transcription/ChannelActivityFile.h"

#include "core/transcription/ChannelFileFields.h"

namespace murmelvane {
using platform::Json;
using F = ChannelFileFields;

namespace {

std::optional<ChannelActivityFile::Stats> optionalStats(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) {
    ok = false;
    return std::nullopt;
  }
  ChannelActivityFile::Stats stats;
  stats.rms = F::optionalNumber(*it, "rms", ok);
  stats.peak = F::optionalNumber(*it, "peak", ok);
  stats.active = F::optionalBool(*it, "active", ok);
  stats.echoCancelledRms = F::optionalNumber(*it, "echoCancelledRms", ok);
  stats.echoCorrelation = F::optionalNumber(*it, "echoCorrelation", ok);
  return stats;
}

}  // namespace

std::optional<ChannelActivityFile> ChannelActivityFile::decode(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  ChannelActivityFile file;
  file.containsAudio = F::optionalBool(json, "containsAudio", ok);
  file.binSeconds = F::optionalNumber(json, "binSeconds", ok);
  const Json* bins = F::requiredArray(json, "bins", ok);
  if (!ok) return std::nullopt;
  for (const auto& item : *bins) {
    if (!item.is_object()) return std::nullopt;
    Bin bin;
    bin.start = F::requiredNumber(item, "start", ok);
    bin.end = F::requiredNumber(item, "end", ok);
    bin.dominant = F::optionalString(item, "dominant", ok);
    bin.local = optionalStats(item, "local", ok);
    bin.remote = optionalStats(item, "remote", ok);
    if (!ok) return std::nullopt;
    file.bins.push_back(std::move(bin));
  }
  return file;
}

}  // namespace murmelvane
