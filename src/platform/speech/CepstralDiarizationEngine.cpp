// Voice activity from frame levels, embeddings from windowed cepstral and pitch statistics under
// per-recording normalisation, average-linkage clustering cut at the parameter file's distance.
#include "platform/speech/CepstralDiarizationEngine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <utility>

#include "platform/speech/DiarizationModelStore.h"

namespace murmelvane::platform {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int pitchDecimation = 4;  // pitch is searched at 4 kHz, where voice fundamentals lie well inside
constexpr std::size_t maxWindows = 4000;  // bounds the pairwise distance table (about 32 MB)

void checkStop(const std::stop_token& stop) {
  if (stop.stop_requested()) {
    throw DiarizationEngineError(DiarizationEngineError::cancelled, "Voice diarization was cancelled.");
  }
}

// Power spectrum of one real frame by an iterative radix-2 transform.
class PowerSpectrum {
 public:
  explicit PowerSpectrum(int size) : size_(size), buffer_(static_cast<std::size_t>(size)) {
    int bits = 0;
    while ((1 << bits) < size) ++bits;
    reversed_.resize(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
      int r = 0;
      for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
      reversed_[static_cast<std::size_t>(i)] = r;
    }
    twiddles_.resize(static_cast<std::size_t>(size / 2));
    for (int k = 0; k < size / 2; ++k)
      twiddles_[static_cast<std::size_t>(k)] = std::polar(1.0, -2 * pi * k / size);
  }

  // `frame` holds `size` values (zero-padded by the caller); `power` receives size/2 + 1 values.
  void compute(const std::vector<double>& frame, std::vector<double>& power) {
    for (int i = 0; i < size_; ++i) {
      buffer_[static_cast<std::size_t>(reversed_[static_cast<std::size_t>(i)])] = {
          frame[static_cast<std::size_t>(i)], 0};
    }
    for (int len = 2; len <= size_; len <<= 1) {
      const int half = len / 2;
      const int stride = size_ / len;
      for (int start = 0; start < size_; start += len) {
        for (int k = 0; k < half; ++k) {
          const auto w = twiddles_[static_cast<std::size_t>(k * stride)];
          auto& a = buffer_[static_cast<std::size_t>(start + k)];
          auto& b = buffer_[static_cast<std::size_t>(start + k + half)];
          const auto t = w * b;
          b = a - t;
          a = a + t;
        }
      }
    }
    power.resize(static_cast<std::size_t>(size_ / 2 + 1));
    for (int k = 0; k <= size_ / 2; ++k)
      power[static_cast<std::size_t>(k)] = std::norm(buffer_[static_cast<std::size_t>(k)]);
  }

 private:
  int size_;
  std::vector<std::complex<double>> buffer_;
  std::vector<int> reversed_;
  std::vector<std::complex<double>> twiddles_;
};

double hzToMel(double hz) {
  return 2595.0 * std::log10(1.0 + hz / 700.0);
}
double melToHz(double mel) {
  return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

// Triangular mel filters followed by a DCT-II: the cepstrum of one power spectrum.
class Cepstrum {
 public:
  Cepstrum(const DiarizationParameters& p) : bands_(p.melBands), cepstra_(p.cepstra) {
    const int bins = p.fftSize / 2 + 1;
    const double melLow = hzToMel(p.minFrequency), melHigh = hzToMel(p.maxFrequency);
    std::vector<double> edges(static_cast<std::size_t>(bands_ + 2));
    for (int i = 0; i < bands_ + 2; ++i) {
      edges[static_cast<std::size_t>(i)] =
          melToHz(melLow + (melHigh - melLow) * i / (bands_ + 1)) * p.fftSize / 16000.0;
    }
    filters_.resize(static_cast<std::size_t>(bands_));
    for (int m = 0; m < bands_; ++m) {
      const double left = edges[static_cast<std::size_t>(m)], centre = edges[static_cast<std::size_t>(m + 1)],
                   right = edges[static_cast<std::size_t>(m + 2)];
      auto& f = filters_[static_cast<std::size_t>(m)];
      f.first = std::max(0, static_cast<int>(std::floor(left)));
      const int last = std::min(bins - 1, static_cast<int>(std::ceil(right)));
      for (int k = f.first; k <= last; ++k) {
        double w = 0;
        if (k > left && k <= centre)
          w = (k - left) / std::max(centre - left, 1e-9);
        else if (k > centre && k < right)
          w = (right - k) / std::max(right - centre, 1e-9);
        f.second.push_back(w);
      }
    }
    dct_.resize(static_cast<std::size_t>(cepstra_ * bands_));
    for (int c = 0; c < cepstra_; ++c) {
      for (int m = 0; m < bands_; ++m) {
        dct_[static_cast<std::size_t>(c * bands_ + m)] = std::cos(pi * c * (m + 0.5) / bands_);
      }
    }
    logMel_.resize(static_cast<std::size_t>(bands_));
  }

  // Writes c1 … c(cepstra-1) to `out`.
  void compute(const std::vector<double>& power, float* out) {
    for (int m = 0; m < bands_; ++m) {
      const auto& f = filters_[static_cast<std::size_t>(m)];
      double energy = 0;
      for (std::size_t i = 0; i < f.second.size(); ++i)
        energy += f.second[i] * power[static_cast<std::size_t>(f.first) + i];
      logMel_[static_cast<std::size_t>(m)] = std::log(std::max(energy, 1e-10));
    }
    for (int c = 1; c < cepstra_; ++c) {
      double sum = 0;
      const double* row = &dct_[static_cast<std::size_t>(c * bands_)];
      for (int m = 0; m < bands_; ++m) sum += row[m] * logMel_[static_cast<std::size_t>(m)];
      out[c - 1] = static_cast<float>(sum);
    }
  }

 private:
  int bands_;
  int cepstra_;
  std::vector<std::pair<int, std::vector<double>>> filters_;
  std::vector<double> dct_;
  std::vector<double> logMel_;
};

// The signal low-passed and kept every fourth sample, for the pitch search.
std::vector<float> decimateForPitch(const std::vector<float>& samples) {
  constexpr int taps = 31;
  const double cutoff = 1800.0 / 16000.0;
  std::vector<double> h(taps);
  double sum = 0;
  for (int i = 0; i < taps; ++i) {
    const double n = i - (taps - 1) / 2.0;
    const double sinc = n == 0 ? 2 * cutoff : std::sin(2 * pi * cutoff * n) / (pi * n);
    h[static_cast<std::size_t>(i)] = sinc * (0.54 - 0.46 * std::cos(2 * pi * i / (taps - 1)));
    sum += h[static_cast<std::size_t>(i)];
  }
  for (auto& v : h) v /= sum;
  std::vector<float> out(samples.size() / pitchDecimation);
  const auto count = static_cast<std::ptrdiff_t>(samples.size());
  for (std::size_t o = 0; o < out.size(); ++o) {
    const auto centre = static_cast<std::ptrdiff_t>(o) * pitchDecimation;
    double acc = 0;
    for (int i = 0; i < taps; ++i) {
      const auto idx = centre + i - (taps - 1) / 2;
      if (idx >= 0 && idx < count)
        acc += h[static_cast<std::size_t>(i)] * samples[static_cast<std::size_t>(idx)];
    }
    out[o] = static_cast<float>(acc);
  }
  return out;
}

// log2 of the fundamental around decimated index `centre`, or NaN when the frame is not voiced.
double pitchAt(const std::vector<float>& d, std::ptrdiff_t centre, int minLag, int maxLag) {
  constexpr int window = 160;  // 40 ms at 4 kHz: two periods of the lowest voices
  const std::ptrdiff_t start = centre - window / 2;
  if (start < 0 || start + window + maxLag + 1 > static_cast<std::ptrdiff_t>(d.size())) return std::nan("");
  const float* x = &d[static_cast<std::size_t>(start)];
  double e0 = 0;
  for (int i = 0; i < window; ++i) e0 += double(x[i]) * x[i];
  if (e0 < 1e-9) return std::nan("");
  std::vector<double> r(static_cast<std::size_t>(maxLag + 2), 0.0);
  double eLag = 0;
  for (int i = 0; i < window; ++i) eLag += double(x[i + minLag - 1]) * x[i + minLag - 1];
  for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
    if (lag > minLag - 1)
      eLag += double(x[window + lag - 1]) * x[window + lag - 1] - double(x[lag - 1]) * x[lag - 1];
    double num = 0;
    for (int i = 0; i < window; ++i) num += double(x[i]) * x[i + lag];
    r[static_cast<std::size_t>(lag)] = num / std::sqrt(e0 * std::max(eLag, 1e-12));
  }
  int best = minLag;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    if (r[static_cast<std::size_t>(lag)] > r[static_cast<std::size_t>(best)]) best = lag;
  }
  if (r[static_cast<std::size_t>(best)] < 0.5) return std::nan("");
  const double a = r[static_cast<std::size_t>(best - 1)], b = r[static_cast<std::size_t>(best)],
               c = r[static_cast<std::size_t>(best + 1)];
  const double denom = a - 2 * b + c;
  const double shift = std::abs(denom) > 1e-12 ? std::clamp(0.5 * (a - c) / denom, -0.5, 0.5) : 0.0;
  return std::log2(16000.0 / pitchDecimation / (best + shift));
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  const auto idx =
      std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(idx), values.end());
  return values[idx];
}

// Weighted root-mean-square difference: every dimension counts by its weight.
double distance(const float* a, const float* b, const std::vector<float>& weights, double weightSum) {
  double sum = 0;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    const double diff = double(a[k]) - b[k];
    sum += weights[k] * diff * diff;
  }
  return std::sqrt(sum / weightSum);
}

struct Window {
  std::size_t begin = 0;  // frames
  std::size_t end = 0;
  std::size_t region = 0;
  double centre() const { return 0.5 * (double(begin) + double(end)); }
};

// Average-linkage clustering by the nearest-neighbour chain; returns one cluster per item, the
// dendrogram cut where merging would join groups further apart than `threshold`.
std::vector<std::size_t> averageLinkage(std::vector<float> table, std::size_t n, double threshold,
                                        const std::stop_token& stop) {
  auto at = [n](std::size_t i, std::size_t j) {
    if (i > j) std::swap(i, j);
    return i * (2 * n - i - 1) / 2 + (j - i - 1);
  };
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&parent](std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  std::vector<char> active(n, 1);
  std::vector<double> size(n, 1);
  std::vector<std::size_t> chain;
  for (std::size_t merges = 0; merges + 1 < n; ++merges) {
    checkStop(stop);
    if (chain.empty()) {
      for (std::size_t i = 0; i < n; ++i) {
        if (active[i]) {
          chain.push_back(i);
          break;
        }
      }
    }
    while (true) {
      const std::size_t a = chain.back();
      const std::size_t previous = chain.size() >= 2 ? chain[chain.size() - 2] : n;
      std::size_t best = previous;
      float bestDistance = previous < n ? table[at(a, previous)] : std::numeric_limits<float>::infinity();
      for (std::size_t c = 0; c < n; ++c) {
        if (!active[c] || c == a) continue;
        const float d = table[at(a, c)];
        if (d < bestDistance) {
          bestDistance = d;
          best = c;
        }
      }
      if (best == previous) {
        chain.pop_back();
        chain.pop_back();
        if (bestDistance <= threshold) parent[find(a)] = find(best);
        // The merged group lives on at `best`; Lance-Williams update for average linkage.
        for (std::size_t c = 0; c < n; ++c) {
          if (!active[c] || c == a || c == best) continue;
          table[at(best, c)] = static_cast<float>(
              (size[a] * table[at(a, c)] + size[best] * table[at(best, c)]) / (size[a] + size[best]));
        }
        size[best] += size[a];
        active[a] = 0;
        break;
      }
      chain.push_back(best);
    }
  }
  std::vector<std::size_t> labels(n);
  for (std::size_t i = 0; i < n; ++i) labels[i] = find(i);
  return labels;
}

}  // namespace

CepstralDiarizationEngine::CepstralDiarizationEngine(DiarizationParameters parameters)
    : parameters_(std::move(parameters)) {}

std::unique_ptr<CepstralDiarizationEngine> CepstralDiarizationEngine::load(
    const std::filesystem::path& modelFolder) {
  return std::make_unique<CepstralDiarizationEngine>(
      DiarizationParameters::load(modelFolder / DiarizationModelStore::parametersFileName));
}

std::vector<CepstralDiarizationEngine::Region> CepstralDiarizationEngine::speechRegions(
    const std::vector<float>& samples) const {
  const auto& p = parameters_;
  const auto frameLength = static_cast<std::size_t>(std::lround(p.frameSeconds * sampleRate));
  const auto hop = static_cast<std::size_t>(std::max(1L, std::lround(p.hopSeconds * sampleRate)));
  if (samples.size() < frameLength || frameLength == 0) return {};
  const std::size_t frames = 1 + (samples.size() - frameLength) / hop;
  std::vector<double> levels(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0;
    const float* x = &samples[f * hop];
    for (std::size_t i = 0; i < frameLength; ++i) sum += double(x[i]) * x[i];
    levels[f] = 10 * std::log10(sum / double(frameLength) + 1e-12);
  }
  const double threshold = std::max({percentile(levels, p.floorPercentile) + p.marginDb, p.absoluteFloorDb,
                                     percentile(levels, 0.95) - p.speechRangeDb});
  std::vector<char> speech(frames);
  for (std::size_t f = 0; f < frames; ++f) speech[f] = levels[f] >= threshold;
  const auto maxGap = static_cast<std::size_t>(std::lround(p.maxGapSeconds / p.hopSeconds));
  const auto minSpeech = static_cast<std::size_t>(std::lround(p.minSpeechSeconds / p.hopSeconds));
  std::vector<Region> runs;
  for (std::size_t f = 0; f < frames;) {
    if (!speech[f]) {
      ++f;
      continue;
    }
    std::size_t e = f;
    while (e < frames && speech[e]) ++e;
    if (!runs.empty() && f - runs.back().end <= maxGap)
      runs.back().end = e;
    else
      runs.push_back({f, e});
    f = e;
  }
  std::vector<Region> regions;
  for (const auto& r : runs) {
    if (r.end - r.begin >= std::max<std::size_t>(minSpeech, 1)) regions.push_back(r);
  }
  return regions;
}

DiarizationResult CepstralDiarizationEngine::diarize(const std::vector<float>& samples,
                                                     std::stop_token stop) {
  const auto& p = parameters_;
  DiarizationResult result;
  checkStop(stop);
  const auto regions = speechRegions(samples);
  if (regions.empty()) return result;

  const auto frameLength = static_cast<std::size_t>(std::lround(p.frameSeconds * sampleRate));
  const auto hop = static_cast<std::size_t>(std::lround(p.hopSeconds * sampleRate));
  const std::size_t dims = static_cast<std::size_t>(p.cepstra - 1);

  // Frame features of the speech frames only: cepstra and pitch.
  std::size_t speechFrames = 0;
  for (const auto& r : regions) speechFrames += r.end - r.begin;
  std::vector<float> cepstra(speechFrames * dims);
  std::vector<double> pitch(speechFrames, std::nan(""));
  std::vector<std::size_t> offset(regions.size());  // index of each region's first frame in the tables
  {
    PowerSpectrum spectrum(p.fftSize);
    Cepstrum cepstrum(p);
    std::vector<double> frame(static_cast<std::size_t>(p.fftSize)), power;
    std::vector<double> hamming(frameLength);
    for (std::size_t i = 0; i < frameLength; ++i)
      hamming[i] = 0.54 - 0.46 * std::cos(2 * pi * double(i) / double(frameLength - 1));
    const auto decimated = decimateForPitch(samples);
    const int minLag = static_cast<int>(std::floor(16000.0 / pitchDecimation / p.maxPitchHz));
    const int maxLag = static_cast<int>(std::ceil(16000.0 / pitchDecimation / p.minPitchHz));
    std::size_t row = 0;
    for (std::size_t r = 0; r < regions.size(); ++r) {
      offset[r] = row;
      checkStop(stop);
      for (std::size_t f = regions[r].begin; f < regions[r].end; ++f, ++row) {
        const float* x = &samples[f * hop];
        std::fill(frame.begin(), frame.end(), 0.0);
        for (std::size_t i = 0; i < frameLength; ++i) {
          const double previous = i > 0 ? x[i - 1] : (f * hop > 0 ? x[-1] : 0.0f);
          frame[i] = (x[i] - 0.97 * previous) * hamming[i];
        }
        spectrum.compute(frame, power);
        cepstrum.compute(power, &cepstra[row * dims]);
        // Pitch on every other frame, held for the next: voices change pitch slower than 20 ms.
        if ((f - regions[r].begin) % 2 == 0) {
          const auto centre = static_cast<std::ptrdiff_t>((f * hop + frameLength / 2) / pitchDecimation);
          pitch[row] = pitchAt(decimated, centre, std::max(minLag, 2), maxLag);
        } else {
          pitch[row] = pitch[row - 1];
        }
      }
    }
  }

  // Per-recording normalisation: every cepstral dimension to zero mean and unit spread over the
  // channel's speech, and pitch (in octaves) likewise over its voiced frames.
  for (std::size_t k = 0; k < dims; ++k) {
    double sum = 0, squares = 0;
    for (std::size_t i = 0; i < speechFrames; ++i) sum += cepstra[i * dims + k];
    const double mean = sum / double(speechFrames);
    for (std::size_t i = 0; i < speechFrames; ++i) squares += std::pow(cepstra[i * dims + k] - mean, 2);
    const double spread = std::max(std::sqrt(squares / double(speechFrames)), 1e-6);
    for (std::size_t i = 0; i < speechFrames; ++i) {
      cepstra[i * dims + k] = static_cast<float>((cepstra[i * dims + k] - mean) / spread);
    }
  }
  std::vector<double> voiced;
  for (const double v : pitch) {
    if (!std::isnan(v)) voiced.push_back(v);
  }
  const double pitchCentre = voiced.empty() ? 0 : percentile(voiced, 0.5);
  double pitchSpread = 0;
  for (const double v : voiced) pitchSpread += (v - pitchCentre) * (v - pitchCentre);
  pitchSpread = voiced.empty() ? 1 : std::max(std::sqrt(pitchSpread / double(voiced.size())), 0.05);

  // Embedding windows.
  auto windowFrames = static_cast<std::size_t>(std::max(1L, std::lround(p.windowSeconds / p.hopSeconds)));
  auto stepFrames = static_cast<std::size_t>(std::max(1L, std::lround(p.stepSeconds / p.hopSeconds)));
  if (speechFrames / stepFrames > maxWindows) {
    stepFrames = (speechFrames + maxWindows - 1) / maxWindows;
    windowFrames = std::max(windowFrames, stepFrames);
  }
  std::vector<Window> windows;
  for (std::size_t r = 0; r < regions.size(); ++r) {
    const auto [b, e] = regions[r];
    if (e - b < windowFrames + windowFrames / 2) {
      windows.push_back({b, e, r});
      continue;
    }
    std::size_t start = b;
    for (; start + windowFrames <= e; start += stepFrames)
      windows.push_back({start, start + windowFrames, r});
    if (windows.back().end < e) windows.push_back({e - windowFrames, e, r});
  }
  const std::size_t n = windows.size();
  const std::size_t width = 2 * dims + 1;
  std::vector<float> embeddings(n * width);
  std::vector<float> weights(width, 1.0f);
  weights[width - 1] = static_cast<float>(p.pitchWeight);
  const double weightSum = std::accumulate(weights.begin(), weights.end(), 0.0);
  for (std::size_t w = 0; w < n; ++w) {
    const auto& win = windows[w];
    const std::size_t first = offset[win.region] + (win.begin - regions[win.region].begin);
    const std::size_t count = win.end - win.begin;
    float* out = &embeddings[w * width];
    for (std::size_t k = 0; k < dims; ++k) {
      double sum = 0, squares = 0;
      for (std::size_t i = 0; i < count; ++i) sum += cepstra[(first + i) * dims + k];
      const double mean = sum / double(count);
      for (std::size_t i = 0; i < count; ++i) squares += std::pow(cepstra[(first + i) * dims + k] - mean, 2);
      out[k] = static_cast<float>(mean);
      out[dims + k] = static_cast<float>(std::sqrt(squares / double(count)));
    }
    std::vector<double> windowPitch;
    for (std::size_t i = 0; i < count; ++i) {
      if (!std::isnan(pitch[first + i])) windowPitch.push_back(pitch[first + i]);
    }
    // Too few voiced frames to say anything: the window sits at the channel's centre.
    out[width - 1] = windowPitch.size() < 5
                         ? 0.0f
                         : static_cast<float>((percentile(windowPitch, 0.5) - pitchCentre) / pitchSpread);
  }
  checkStop(stop);

  // Clustering.
  std::vector<std::size_t> labels(n, 0);
  if (n > 1) {
    std::vector<float> table(n * (n - 1) / 2);
    std::size_t idx = 0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        table[idx++] =
            static_cast<float>(distance(&embeddings[i * width], &embeddings[j * width], weights, weightSum));
      }
      if (i % 256 == 0) checkStop(stop);
    }
    labels = averageLinkage(std::move(table), n, p.clusteringThreshold, stop);
  }

  // Speech seconds per window: its frames nearest to its centre.
  std::vector<double> windowSeconds(n, 0);
  std::vector<std::size_t> frameWindow(speechFrames, 0);
  for (std::size_t r = 0, w = 0; r < regions.size(); ++r) {
    std::size_t firstWindow = w;
    while (w < n && windows[w].region == r) ++w;
    // Window centres rise through the region, so the nearest one only ever moves forward.
    std::size_t best = firstWindow;
    for (std::size_t f = regions[r].begin; f < regions[r].end; ++f) {
      while (best + 1 < w && std::abs(windows[best + 1].centre() - double(f)) <
                                 std::abs(windows[best].centre() - double(f))) {
        ++best;
      }
      frameWindow[offset[r] + (f - regions[r].begin)] = best;
      windowSeconds[best] += p.hopSeconds;
    }
  }

  // Voices with too little speech join the nearest larger voice; then every window moves to the
  // voice whose centroid (from the assignment so far) lies nearest, twice.
  auto centroids = [&](const std::vector<std::size_t>& assignment, const std::vector<std::size_t>& voices) {
    std::vector<std::vector<double>> sums(voices.size(), std::vector<double>(width, 0));
    std::vector<double> mass(voices.size(), 0);
    for (std::size_t w = 0; w < n; ++w) {
      const auto v = std::find(voices.begin(), voices.end(), assignment[w]);
      if (v == voices.end()) continue;
      const auto vi = static_cast<std::size_t>(v - voices.begin());
      const double m = std::max(windowSeconds[w], 1e-3);
      for (std::size_t k = 0; k < width; ++k) sums[vi][k] += m * embeddings[w * width + k];
      mass[vi] += m;
    }
    std::vector<float> out(voices.size() * width);
    for (std::size_t v = 0; v < voices.size(); ++v) {
      for (std::size_t k = 0; k < width; ++k)
        out[v * width + k] = static_cast<float>(sums[v][k] / std::max(mass[v], 1e-9));
    }
    return out;
  };
  auto nearest = [&](std::size_t w, const std::vector<float>& centres, std::size_t count) {
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t v = 0; v < count; ++v) {
      const double d = distance(&embeddings[w * width], &centres[v * width], weights, weightSum);
      if (d < bestDistance) {
        bestDistance = d;
        best = v;
      }
    }
    return best;
  };
  {
    std::vector<std::pair<std::size_t, double>> voiceSeconds;  // (label, seconds)
    for (std::size_t w = 0; w < n; ++w) {
      auto it = std::find_if(voiceSeconds.begin(), voiceSeconds.end(),
                             [&](const auto& v) { return v.first == labels[w]; });
      if (it == voiceSeconds.end())
        voiceSeconds.emplace_back(labels[w], windowSeconds[w]);
      else
        it->second += windowSeconds[w];
    }
    std::vector<std::size_t> large;
    for (const auto& [label, seconds] : voiceSeconds) {
      if (seconds >= p.minClusterSeconds) large.push_back(label);
    }
    if (large.empty()) {
      const auto most = std::max_element(voiceSeconds.begin(), voiceSeconds.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
      large.push_back(most->first);
    }
    for (int pass = 0; pass < 3; ++pass) {
      const auto centres = centroids(labels, large);
      for (std::size_t w = 0; w < n; ++w) labels[w] = large[nearest(w, centres, large.size())];
      std::vector<std::size_t> kept;
      for (const auto v : large) {
        if (std::find(labels.begin(), labels.end(), v) != labels.end()) kept.push_back(v);
      }
      large = std::move(kept);
    }
  }

  // Number the voices by first appearance and turn frames into segments.
  std::vector<std::pair<std::size_t, std::int64_t>> numbers;
  auto numberOf = [&numbers](std::size_t label) {
    for (const auto& [l, id] : numbers) {
      if (l == label) return id;
    }
    numbers.emplace_back(label, static_cast<std::int64_t>(numbers.size()));
    return numbers.back().second;
  };
  for (std::size_t r = 0; r < regions.size(); ++r) {
    std::size_t runStart = regions[r].begin;
    std::int64_t runVoice = numberOf(labels[frameWindow[offset[r]]]);
    for (std::size_t f = regions[r].begin + 1; f <= regions[r].end; ++f) {
      const std::int64_t voice =
          f < regions[r].end ? numberOf(labels[frameWindow[offset[r] + (f - regions[r].begin)]]) : -1;
      if (voice == runVoice) continue;
      const auto start = static_cast<float>(double(runStart) * p.hopSeconds);
      const auto end = static_cast<float>((double(f - 1) * double(hop) + double(frameLength)) / sampleRate);
      if (!result.segments.empty() && result.segments.back().speakers.front() == runVoice &&
          start - result.segments.back().end <= p.maxGapSeconds) {
        result.segments.back().end = end;
      } else {
        result.segments.push_back({{runVoice}, start, end});
      }
      runStart = f;
      runVoice = voice;
    }
  }
  result.speakerCount = static_cast<std::int64_t>(numbers.size());
  return result;
}

}  // namespace murmelvane::platform
