// Which side of a call a stretch of speech came from, from the per-channel activity bins; and the
// strict decoding of the three channel files.
#include <algorithm>
#include <cmath>

#include "cli/transcribe/TranscribeCommand.h"
#include "platform/Text.h"

namespace murmelvane::cli {
using platform::Json;

namespace {

// Strict readers: an absent or null optional key is absent; a present key of another type spoils
// the whole record (`ok` turns false).
std::optional<double> optionalNumber(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<double>();
}

std::optional<std::int64_t> optionalInteger(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e18) {
      return static_cast<std::int64_t>(value);
    }
  }
  ok = false;
  return std::nullopt;
}

std::optional<bool> optionalBool(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<bool>();
}

std::optional<std::string> optionalString(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<std::string>();
}

std::optional<std::vector<std::string>> optionalStrings(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) {
    ok = false;
    return std::nullopt;
  }
  std::vector<std::string> values;
  for (const auto& item : *it) {
    if (!item.is_string()) {
      ok = false;
      return std::nullopt;
    }
    values.push_back(item.get<std::string>());
  }
  return values;
}

double requiredNumber(const Json& object, const char* key, bool& ok) {
  const auto value = optionalNumber(object, key, ok);
  if (!value) ok = false;
  return value.value_or(0);
}

const Json* requiredArray(const Json& object, const char* key, bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) {
    ok = false;
    return nullptr;
  }
  return &*it;
}

std::optional<TranscribeCommand::ChannelActivityStats> optionalStats(const Json& object, const char* key,
                                                                     bool& ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) {
    ok = false;
    return std::nullopt;
  }
  TranscribeCommand::ChannelActivityStats stats;
  stats.rms = optionalNumber(*it, "rms", ok);
  stats.peak = optionalNumber(*it, "peak", ok);
  stats.active = optionalBool(*it, "active", ok);
  stats.echoCancelledRms = optionalNumber(*it, "echoCancelledRms", ok);
  stats.echoCorrelation = optionalNumber(*it, "echoCorrelation", ok);
  return stats;
}

}  // namespace

std::optional<TranscribeCommand::ChannelActivityFile> TranscribeCommand::ChannelActivityFile::decode(
    const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  ChannelActivityFile file;
  file.containsAudio = optionalBool(json, "containsAudio", ok);
  const Json* bins = requiredArray(json, "bins", ok);
  if (!ok) return std::nullopt;
  for (const auto& item : *bins) {
    if (!item.is_object()) return std::nullopt;
    ChannelActivityBin bin;
    bin.start = requiredNumber(item, "start", ok);
    bin.end = requiredNumber(item, "end", ok);
    bin.dominant = optionalString(item, "dominant", ok);
    bin.local = optionalStats(item, "local", ok);
    bin.remote = optionalStats(item, "remote", ok);
    if (!ok) return std::nullopt;
    file.bins.push_back(std::move(bin));
  }
  return file;
}

std::optional<TranscribeCommand::CLICallSpeakerFile> TranscribeCommand::CLICallSpeakerFile::decode(
    const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  CLICallSpeakerFile file;
  file.containsAudio = optionalBool(json, "containsAudio", ok);
  file.localParticipantName = optionalString(json, "localParticipantName", ok);
  file.participants = optionalStrings(json, "participants", ok);
  const Json* samples = requiredArray(json, "samples", ok);
  if (!ok) return std::nullopt;
  for (const auto& item : *samples) {
    if (!item.is_object()) return std::nullopt;
    CLICallSpeakerSample sample;
    sample.t = requiredNumber(item, "t", ok);
    sample.activeSpeaker = optionalString(item, "activeSpeaker", ok);
    sample.participants = optionalStrings(item, "participants", ok);
    sample.hasUnlistedRemoteParticipants = optionalBool(item, "hasUnlistedRemoteParticipants", ok);
    if (!ok) return std::nullopt;
    file.samples.push_back(std::move(sample));
  }
  return file;
}

std::optional<TranscribeCommand::CLIVoiceDiarizationFile> TranscribeCommand::CLIVoiceDiarizationFile::decode(
    const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  CLIVoiceDiarizationFile file;
  file.containsAudio = optionalBool(json, "containsAudio", ok);
  file.speakerCount = optionalInteger(json, "speakerCount", ok);
  const Json* segments = requiredArray(json, "segments", ok);
  if (!ok) return std::nullopt;
  for (const auto& item : *segments) {
    if (!item.is_object()) return std::nullopt;
    CLIVoiceDiarizationSegment segment;
    segment.start = requiredNumber(item, "start", ok);
    segment.end = requiredNumber(item, "end", ok);
    const auto cluster = optionalInteger(item, "clusterId", ok);
    if (!cluster) ok = false;
    if (!ok) return std::nullopt;
    segment.clusterId = *cluster;
    file.segments.push_back(segment);
  }
  return file;
}

std::string TranscribeCommand::normalizedChannelLabel(const std::optional<std::string>& label) {
  if (!label) return "silence";
  const std::string normalized = platform::Text::lowercased(platform::Text::trim(*label));
  if (normalized == "local" || normalized == "remote" || normalized == "overlap") return normalized;
  return "silence";
}

namespace {

double nonNegative(double value) {
  return value < 0 ? 0 : value;
}

}  // namespace

std::string TranscribeCommand::binClass(const ChannelActivityBin& bin) {
  if (!bin.local || !bin.remote) return normalizedChannelLabel(bin.dominant);
  const ChannelActivityStats& local = *bin.local;
  const ChannelActivityStats& remote = *bin.remote;

  double localLevel = 0;
  if (local.echoCancelledRms) {
    localLevel = nonNegative(*local.echoCancelledRms);
  } else if (local.rms) {
    localLevel = nonNegative(*local.rms);
  } else if (local.peak) {
    localLevel = *local.peak * 0.05;
  }
  double remoteLevel = 0;
  if (remote.rms) {
    remoteLevel = nonNegative(*remote.rms);
  } else if (remote.peak) {
    remoteLevel = *remote.peak * 0.05;
  }

  const bool remoteActive = remote.active ? *remote.active : remoteLevel > 0;
  bool localActive;
  if (local.echoCancelledRms) {
    const double cancelled = *local.echoCancelledRms;
    const bool looksLikeEcho =
        cancelled < 0.0025 && remoteLevel > 0.004 && local.echoCorrelation && *local.echoCorrelation >= 0.45;
    localActive = !looksLikeEcho && cancelled >= 0.0018;
  } else {
    localActive = local.active ? *local.active : localLevel > 0;
  }

  if (localActive && !remoteActive) return "local";
  if (localActive && remoteActive) {
    if (remoteLevel >= 1.75 * localLevel) return "remote";
    if (localLevel >= 1.75 * remoteLevel) return "local";
    return "overlap";
  }
  if (remoteActive) return "remote";
  return normalizedChannelLabel(bin.dominant);
}

std::optional<std::string> TranscribeCommand::channelSpeakerKey(double start, double end,
                                                                const std::vector<ChannelActivityBin>& bins) {
  if (bins.empty()) return std::nullopt;
  const double lo = std::isnan(start) ? 0.0 : std::max(start, 0.0);
  const double hi = std::max(end, lo + 0.25);

  double localTime = 0, remoteTime = 0, overlapTime = 0;
  for (const auto& bin : bins) {
    if (!(lo < bin.end && bin.start < hi)) continue;
    const double overlap = std::min(bin.end, hi) - std::max(bin.start, lo);
    if (!(overlap > 0)) continue;
    const std::string kind = binClass(bin);
    if (kind == "local") localTime += overlap;
    if (kind == "remote") remoteTime += overlap;
    if (kind == "overlap") overlapTime += overlap;
  }
  if (localTime > 0 || remoteTime > 0 || overlapTime > 0) {
    if (localTime >= remoteTime && localTime >= overlapTime) return "local";
    if (remoteTime >= overlapTime) return "remote";
    return "overlap";
  }

  const ChannelActivityBin* nearest = nullptr;
  double nearestDistance = 0;
  for (const auto& bin : bins) {
    const double distance = std::fabs(bin.start - lo);
    if (nearest == nullptr || distance < nearestDistance) {
      nearest = &bin;
      nearestDistance = distance;
    }
  }
  const double gap = std::min(std::fabs(lo - nearest->start), std::fabs(lo - nearest->end));
  if (gap > 1.5) return std::nullopt;
  const std::string kind = binClass(*nearest);
  if (kind == "silence") return std::nullopt;
  return kind;
}

}  // namespace murmelvane::cli
