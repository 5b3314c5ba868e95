// Building and writing the channel-activity file.
#include "platform/audio/ChannelActivityDocument.h"

#include <algorithm>
#include <cmath>

#include "platform/AtomicFile.h"
#include "platform/audio/AudioLevels.h"

namespace murmelvane::platform {

namespace {

constexpr double sampleRate = 16000;

double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double result = std::round(value * scale) / scale;
  return std::isfinite(result) ? result : 0;
}

std::optional<double> echoCancelled(const ChannelActivityStats& stats) {
  if (!stats.echoResidualRatio) return std::nullopt;
  const double value = std::max(0.0, *stats.echoResidualRatio * stats.rms());
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

Json applicationStats(const ChannelActivityStats& stats) {
  Json object = Json::object();
  object["active"] = ChannelActivityDocument::isActive(stats);
  object["peak"] = std::isfinite(stats.peak) ? rounded(stats.peak, 6) : 0.0;
  object["rms"] = rounded(stats.rms(), 6);
  object["samples"] = stats.samples;
  if (const auto cancelled = echoCancelled(stats)) object["echoCancelledRms"] = rounded(*cancelled, 6);
  if (stats.echoCorrelation && std::isfinite(*stats.echoCorrelation)) {
    object["echoCorrelation"] = rounded(*stats.echoCorrelation, 4);
  }
  return object;
}

Json toolStats(const ChannelActivityStats& stats) {
  Json object = Json::object();
  object["active"] = ChannelActivityDocument::isActive(stats);
  object["peak"] = std::isfinite(stats.peak) ? stats.peak : 0.0;
  object["rms"] = stats.rms();
  object["samples"] = stats.samples;
  return object;
}

Json thresholds() {
  return Json{{"dominanceRatio", ChannelActivityDocument::dominanceRatio}, {"peak", 0.002}, {"rms", 0.0004}};
}

}  // namespace

bool ChannelActivityDocument::isActive(const ChannelActivityStats& stats) {
  const double peakThreshold = static_cast<double>(AudioLevels::audiblePeakThreshold);
  const double rmsThreshold = static_cast<double>(AudioLevels::audibleRMSThreshold);
  return stats.peak >= peakThreshold || (stats.samples > 0 && stats.rms() >= rmsThreshold);
}

std::string ChannelActivityDocument::applicationDominance(const ChannelActivityBin& bin) {
  const bool local = isActive(bin.local);
  const bool remote = isActive(bin.remote);
  if (!local && !remote) return "silence";
  if (remote && !local) return "remote";
  if (local && !remote) return "local";
  const double localLevel = echoCancelled(bin.local).value_or(bin.local.rms());
  const double remoteLevel = echoCancelled(bin.remote).value_or(bin.remote.rms());
  if (remoteLevel >= dominanceRatio * localLevel) return "remote";
  if (localLevel >= dominanceRatio * remoteLevel) return "local";
  return "overlap";
}

std::string ChannelActivityDocument::toolDominance(const ChannelActivityBin& bin) {
  const bool local = isActive(bin.local);
  const bool remote = isActive(bin.remote);
  if (!local && !remote) return "silence";
  if (remote && !local) return "remote";
  if (local && !remote) return "local";
  auto level = [](const ChannelActivityStats& stats) {
    return stats.samples > 0 ? std::max(stats.rms(), 0.05 * stats.peak) : 0.05 * stats.peak;
  };
  const double localLevel = level(bin.local);
  const double remoteLevel = level(bin.remote);
  if (localLevel * dominanceRatio <= remoteLevel) return "remote";
  if (remoteLevel * dominanceRatio <= localLevel) return "local";
  return "overlap";
}

Json ChannelActivityDocument::application(const ChannelActivity::Snapshot& bins, const std::string& status,
                                          TimePoint updatedAt) {
  Json list = Json::array();
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const auto& bin = bins[i];
    list.push_back(Json{{"dominant", applicationDominance(bin)},
                        {"end", static_cast<double>(bin.endSample) / sampleRate},
                        {"index", bin.index},
                        {"local", applicationStats(bin.local)},
                        {"remote", applicationStats(bin.remote)},
                        {"start", static_cast<double>(bin.startSample) / sampleRate}});
  }
  return Json{{"binSeconds", 0.25},
              {"bins", std::move(list)},
              {"containsAudio", false},
              {"privacy",
               "Derived RMS/peak/echo activity only; this file is not audio and cannot reconstruct speech."},
              {"sampleRate", 16000},
              {"status", status},
              {"thresholds", thresholds()},
              {"totalSamples", bins.totalSamples()},
              {"updatedAt", Dates::iso8601(updatedAt)},
              {"version", 2}};
}

Json ChannelActivityDocument::tool(const ChannelActivity::Snapshot& bins, const std::string& status,
                                   TimePoint updatedAt) {
  Json list = Json::array();
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const auto& bin = bins[i];
    list.push_back(Json{{"dominant", toolDominance(bin)},
                        {"end", static_cast<double>(bin.endSample) / sampleRate},
                        {"index", bin.index},
                        {"local", toolStats(bin.local)},
                        {"remote", toolStats(bin.remote)},
                        {"start", static_cast<double>(bin.startSample) / sampleRate}});
  }
  return Json{
      {"binSeconds", 1},
      {"bins", std::move(list)},
      {"containsAudio", false},
      {"privacy", "Derived RMS/peak activity only; this file is not audio and cannot reconstruct speech."},
      {"sampleRate", 16000},
      {"status", status},
      {"thresholds", thresholds()},
      {"totalSamples", bins.totalSamples()},
      {"updatedAt", Dates::iso8601(updatedAt)},
      {"version", 1}};
}

void ChannelActivityDocument::write(const std::filesystem::path& file, const Json& document, bool pretty) {
  AtomicFile::write(file,
                    pretty ? JsonFile::pretty(document) + "\n" : JsonFile::compact(document));
}

}  // namespace murmelvane::platform
