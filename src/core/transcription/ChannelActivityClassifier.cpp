// The side of the call for a span: each bin classified by its levels and echo figures, then the span
// attributed to the side that covers most of it.
#include "core/transcription/ChannelActivityClassifier.h"

#include <algorithm>
#include <cmath>

#include "platform/Text.h"

namespace murmelvane {

std::string ChannelActivityClassifier::normalizedChannelLabel(const std::optional<std::string>& label) {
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

std::string ChannelActivityClassifier::binClass(const ChannelActivityFile::Bin& bin) {
  if (!bin.local || !bin.remote) return normalizedChannelLabel(bin.dominant);
  const ChannelActivityFile::Stats& local = *bin.local;
  const ChannelActivityFile::Stats& remote = *bin.remote;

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

std::optional<std::string> ChannelActivityClassifier::channelSpeakerKey(
    double start, double end, const std::vector<ChannelActivityFile::Bin>& bins) {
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

  const ChannelActivityFile::Bin* nearest = nullptr;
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

}  // namespace murmelvane
