// Calibration and classification of the channel activity bins, remote speech, sample masks and the
// labels of stretches of the recording.
#include "core/speakers/ChannelDiarizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/transcription/ChannelActivityClassifier.h"

namespace murmelvane {
namespace {

double finiteOr(const std::optional<double>& value, double fallback) {
  return value && std::isfinite(*value) ? *value : fallback;
}

double rounded(double value, double scale) {
  return std::round(value * scale) / scale;
}

bool isSpeech(const std::string& label) {
  return label == "local" || label == "overlap";
}

}  // namespace

double ChannelDiarizer::percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double index = std::trunc(p * static_cast<double>(values.size()));
  const auto i = static_cast<std::size_t>(std::clamp(index, 0.0, static_cast<double>(values.size() - 1)));
  return values[i];
}

std::string ChannelDiarizer::normalizedLabel(const std::optional<std::string>& dominant) {
  return ChannelActivityClassifier::normalizedChannelLabel(dominant);
}

std::optional<std::string> ChannelDiarizer::displayLabel(const std::string& label) {
  if (label == "local") return "Local";
  if (label == "remote") return "Remote";
  if (label == "overlap") return "Overlap";
  return std::nullopt;
}

ChannelDiarizer::ChannelDiarizer(const ChannelActivityFile& document) {
  std::vector<ChannelActivityFile::Bin> sorted = document.bins;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.start < b.start; });
  const std::size_t n = sorted.size();

  double b = 1;
  if (document.binSeconds && *document.binSeconds > 0) {
    b = *document.binSeconds;
  } else if (n > 0 && sorted.front().end - sorted.front().start > 0) {
    b = sorted.front().end - sorted.front().start;
  }
  // Sample minimums as doubles, so that a tiny bin length cannot overflow an integer.
  auto minimum = [b](double seconds, double floor) { return std::max(std::round(seconds / b), floor); };

  std::vector<double> local(n), remote(n);
  bool echoCancelled = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (const auto& l = sorted[i].local) {
      if (l->echoCancelledRms) echoCancelled = true;
      if (l->echoCancelledRms && std::isfinite(*l->echoCancelledRms) && *l->echoCancelledRms >= 0) {
        local[i] = *l->echoCancelledRms;
      } else {
        local[i] = std::max(finiteOr(l->rms, 0), 0.0);
      }
    }
    if (const auto& r = sorted[i].remote) remote[i] = std::max(finiteOr(r->rms, 0), 0.0);
  }

  const double a = percentile(local, n < 20 ? 0.05 : 0.02);
  std::vector<double> quietRemote;
  for (std::size_t i = 0; i < n; ++i) {
    if (remote[i] < 0.0015) quietRemote.push_back(local[i]);
  }
  const double bFloor = double(quietRemote.size()) >= minimum(10, 10) ? percentile(quietRemote, 0.1) : a;
  const double localFloor = std::clamp(std::min(a, bFloor), 0.0005, 0.012);

  const double remoteFloor = std::clamp(percentile(remote, 0.05), 0.0002, 0.003);
  const double remoteThreshold = std::max(3 * remoteFloor, 0.0025);
  const double strongRemote = std::max(6 * remoteFloor, 0.015);

  std::vector<double> ratios;
  for (std::size_t i = 0; i < n; ++i) {
    if (remote[i] > strongRemote) ratios.push_back(std::max(local[i] - localFloor, 0.0) / remote[i]);
  }
  double p20 = 0, p50 = 0, gain = 0;
  if (double(ratios.size()) >= minimum(6, 12)) {
    p20 = percentile(ratios, 0.2);
    p50 = percentile(ratios, 0.5);
    const double candidate = std::max(1.15 * p20, std::min(1.75 * p20, 1.1 * p50));
    if (echoCancelled)
      gain = p20 >= 0.04 ? std::min(candidate, 0.5) : 0;
    else
      gain = p20 >= 0.08 ? std::min(candidate, 0.65) : 0;
  }
  const double localThreshold = std::max(2.5 * localFloor, 0.0035);

  std::vector<double> effectiveRemote(n), excess(n), residual(n);
  std::vector<char> echo(n, 0), tail(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const double previous = i > 0 ? remote[i - 1] : 0;
    effectiveRemote[i] = std::max(remote[i], 0.65 * previous);
    excess[i] = std::max(remote[i] - remoteFloor, 0.0);
    residual[i] = std::max(local[i] - localFloor - gain * effectiveRemote[i], 0.0);
    const auto& l = sorted[i].local;
    if (!l || !l->echoCorrelation || !std::isfinite(*l->echoCorrelation)) continue;
    const double c = *l->echoCorrelation;
    echo[i] = c >= 0.65 && effectiveRemote[i] >= remoteThreshold && residual[i] < 0.25 * effectiveRemote[i];
    tail[i] = !echo[i] && c >= 0.45 && previous >= strongRemote && remote[i] < remoteThreshold &&
              residual[i] < 0.2 * previous;
  }

  std::vector<double> soloLocal, soloRemote;
  for (std::size_t i = 0; i < n; ++i) {
    if (!echo[i] && !tail[i] && remote[i] < remoteThreshold && residual[i] >= 1.5 * localThreshold) {
      soloLocal.push_back(residual[i]);
    }
    if (excess[i] >= 2 * remoteThreshold && (echo[i] || tail[i] || residual[i] < localThreshold)) {
      soloRemote.push_back(excess[i]);
    }
  }
  double boost = 1;
  const double soloMinimum = minimum(12, 12);
  if (double(soloLocal.size()) >= soloMinimum && double(soloRemote.size()) >= soloMinimum) {
    const double ratio =
        std::max(percentile(soloRemote, 0.65), 0.015) / std::max(percentile(soloLocal, 0.65), 0.015);
    boost = ratio < 0.5 ? 0.5 : std::min(ratio, 2.5);
  }

  auto& c = calibration_;
  bins_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    ClassifiedBin bin{sorted[i].start, sorted[i].end, "silence", 0, 0, false};
    const bool remoteActive = excess[i] >= remoteThreshold;
    const bool localActive = residual[i] >= localThreshold;
    const double boosted = boost * residual[i];
    if (!sorted[i].local && !sorted[i].remote) {
      bin.label = normalizedLabel(sorted[i].dominant);
      bin.localEnergy = isSpeech(bin.label) ? 1 : 0;
      bin.remoteEnergy = bin.label == "remote" || bin.label == "overlap" ? 1 : 0;
    } else if (echo[i]) {
      if (remoteActive) {
        bin.label = "remote";
        bin.remoteEnergy = excess[i];
      } else {
        bin.isEchoTail = true;
      }
    } else if (tail[i]) {
      bin.isEchoTail = true;
    } else if (!localActive) {
      if (remoteActive) {
        bin.label = "remote";
        bin.remoteEnergy = excess[i];
      }
    } else if (!remoteActive) {
      bin.label = "local";
      bin.localEnergy = boosted;
    } else {
      bin.localEnergy = boosted;
      bin.remoteEnergy = excess[i];
      if (excess[i] >= 1.75 * boosted)
        bin.label = "remote";
      else if (1.75 * excess[i] > boosted)
        bin.label = "overlap";
      else
        bin.label = "local";
    }
    if (bin.label == "local")
      ++c.classifiedLocalBins;
    else if (bin.label == "remote")
      ++c.classifiedRemoteBins;
    else if (bin.label == "overlap")
      ++c.classifiedOverlapBins;
    else
      ++c.classifiedSilenceBins;
    bins_.push_back(std::move(bin));
  }
  // An echo tail right before the local speaker starts talking is the local voice, not an echo.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!bins_[i].isEchoTail || !isSpeech(bins_[i + 1].label)) continue;
    const auto& next = sorted[i + 1].local;
    const bool weakEcho = !next || !next->echoCorrelation || *next->echoCorrelation < 0.45;
    if (weakEcho) bins_[i].isEchoTail = false;
  }

  c.binSeconds = b;
  c.binCount = static_cast<std::int64_t>(n);
  c.usedWaveformEchoCancellation = echoCancelled;
  c.localNoiseFloor = rounded(localFloor, 1e5);
  c.remoteNoiseFloor = rounded(remoteFloor, 1e5);
  c.localActiveThreshold = rounded(localThreshold, 1e5);
  c.remoteActiveThreshold = rounded(remoteThreshold, 1e5);
  c.estimatedBleedP20 = rounded(p20, 1e4);
  c.estimatedBleedP50 = rounded(p50, 1e4);
  c.appliedBleedGain = rounded(gain, 1e4);
  c.localGainBoost = rounded(boost, 1e4);
  c.soloLocalBins = static_cast<std::int64_t>(soloLocal.size());
  c.soloRemoteBins = static_cast<std::int64_t>(soloRemote.size());
}

bool ChannelDiarizer::hasRemoteSpeech() const {
  return std::any_of(bins_.begin(), bins_.end(),
                     [](const auto& b) { return b.label == "remote" || b.label == "overlap"; });
}

double ChannelDiarizer::remoteSpeechSeconds() const {
  double seconds = 0;
  for (const auto& b : bins_) {
    if (b.label == "remote" || b.label == "overlap") seconds += std::max(b.end - b.start, 0.0);
  }
  return seconds;
}

namespace {

// Zeroes the runs of bins that `masked` selects, each trimmed by `padding` at an end whose
// neighbouring bin `pads` selects, with `fadeSamples` of fade on either side.
template <typename Masked, typename Pads>
double maskRuns(const std::vector<ChannelDiarizer::ClassifiedBin>& bins, std::vector<float>& samples,
                double rate, double padding, std::size_t fadeSamples, Masked masked, Pads pads) {
  if (samples.empty() || !(rate > 0) || bins.empty()) return 0;
  padding = std::max(padding, 0.0);
  const std::size_t count = samples.size();
  double seconds = 0;
  for (std::size_t i = 0; i < bins.size();) {
    if (!masked(bins[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < bins.size() && masked(bins[j + 1])) ++j;
    double start = bins[i].start, end = bins[j].end;
    if (i > 0 && pads(bins[i - 1])) start += padding;
    if (j + 1 < bins.size() && pads(bins[j + 1])) end -= padding;
    i = j + 1;
    if (!(start < end)) continue;
    const double firstValue = std::clamp(std::floor(rate * start), 0.0, double(count));
    const auto first = static_cast<std::size_t>(firstValue);
    const auto last = static_cast<std::size_t>(std::clamp(std::ceil(rate * end), 0.0, double(count)));
    if (last <= first) continue;
    if (fadeSamples >= 1) {
      const std::size_t n = first - (first > fadeSamples ? first - fadeSamples : 0);
      for (std::size_t m = 0; m < n; ++m) samples[first - n + m] *= float(n - m) / float(n + 1);
      const std::size_t n2 = std::min(last + fadeSamples, count) - last;
      for (std::size_t m = 0; m < n2; ++m) samples[last + m] *= float(m + 1) / float(n2 + 1);
    }
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(first),
              samples.begin() + static_cast<std::ptrdiff_t>(last), 0.0f);
    seconds += double(last - first) / rate;
  }
  return seconds;
}

}  // namespace

double ChannelDiarizer::maskSamples(std::vector<float>& samples, double sampleRate, double padding,
                                    double fade) const {
  const auto fadeSamples =
      static_cast<std::size_t>(std::max(0.0, std::round(sampleRate * std::max(fade, 0.0))));
  return maskRuns(
      bins_, samples, sampleRate, padding, fadeSamples,
      [](const ClassifiedBin& b) { return b.label == "remote" || b.isEchoTail; },
      [](const ClassifiedBin& b) { return isSpeech(b.label); });
}

double ChannelDiarizer::maskLocalSamples(std::vector<float>& samples, double sampleRate,
                                         double padding) const {
  return maskRuns(
      bins_, samples, sampleRate, padding, 0, [](const ClassifiedBin& b) { return b.label == "local"; },
      [](const ClassifiedBin& b) { return b.label != "silence"; });
}

std::optional<std::string> ChannelDiarizer::channelLabel(double from, double to,
                                                         double minimumDuration) const {
  if (bins_.empty()) return std::nullopt;
  const double a = std::max(from, 0.0);
  const double b = std::max(to, a + std::max(minimumDuration, 0.05));
  auto it = std::partition_point(bins_.begin(), bins_.end(),
                                 [a](const ClassifiedBin& bin) { return bin.end <= a; });
  double localWeight = 0, localTime = 0, remoteWeight = 0, remoteTime = 0;
  for (; it != bins_.end() && it->start < b; ++it) {
    if (it->label == "silence") continue;
    const double overlap = std::min(it->end, b) - std::max(it->start, a);
    if (overlap <= 0) continue;
    if (it->localEnergy > 0) {
      localWeight += overlap * it->localEnergy;
      localTime += overlap;
    }
    if (it->remoteEnergy > 0) {
      remoteWeight += overlap * it->remoteEnergy;
      remoteTime += overlap;
    }
  }
  if (localTime <= 0 && remoteTime <= 0) return nearestChannelLabel(a, b);
  if (remoteTime <= 0) return "Local";
  if (localTime <= 0) return "Remote";
  if (1.75 * localWeight <= remoteWeight) return "Remote";
  if (1.75 * remoteWeight > localWeight) return "Overlap";
  return "Local";
}

std::optional<std::string> ChannelDiarizer::nearestChannelLabel(double from, double to) const {
  const ClassifiedBin* best = nullptr;
  double bestGap = std::numeric_limits<double>::infinity();
  for (const auto& bin : bins_) {
    if (bin.label == "silence") continue;
    double gap = 0;
    if (bin.end <= from)
      gap = from - bin.end;
    else if (bin.start >= to)
      gap = bin.start - to;
    if (gap < bestGap) {
      bestGap = gap;
      best = &bin;
    }
  }
  if (!best || bestGap > 1.5) return std::nullopt;
  return displayLabel(best->label);
}

}  // namespace murmelvane
