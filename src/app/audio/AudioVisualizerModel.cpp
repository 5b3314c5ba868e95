// The level bars' rules.
#include "app/audio/AudioVisualizerModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace murmelvane::app {

AudioVisualizerStyle AudioVisualizerStyle::recorderColumn() {
  AudioVisualizerStyle style;
  style.barCount = 12;
  style.maxHeight = 28;
  style.cornerRadius = 1.5;
  style.peakContribution = 0.3;
  style.responseExponent = 0.88;
  return style;
}

AudioVisualizerModel::AudioVisualizerModel(AudioVisualizerStyle style, std::optional<std::uint32_t> seed,
                                           QObject* parent)
    : QObject(parent), style_(std::move(style)) {
  const int count = std::max(style_.barCount, 0);
  std::mt19937 generator(seed ? *seed : std::random_device{}());
  // Both bounds included: the largest value below the upper bound's successor.
  std::uniform_real_distribution<double> draw(
      style_.sensitivityRange.first,
      std::nextafter(style_.sensitivityRange.second, std::numeric_limits<double>::max()));
  for (int i = 0; i < count; ++i) multipliers_.push_back(draw(generator));
  scales_.assign(static_cast<std::size_t>(count), restScale());
}

double AudioVisualizerModel::restScale() const {
  return style_.minHeight / std::max(style_.maxHeight, 1.0);
}

double AudioVisualizerModel::level(const AudioMeter& meter, const AudioVisualizerStyle& style) {
  double value = std::max(meter.averagePower, meter.peakPower * style.peakContribution);
  // Not above the floor, or not a number: at rest.
  if (!(value > style.noiseFloor)) return 0;
  value = (value - style.noiseFloor) / std::max(1 - style.noiseFloor, 0.001);
  value = std::min(style.levelGain * std::max(value, 0.0), 1.0);
  return std::pow(value, style.responseExponent);
}

void AudioVisualizerModel::updateBars(double level) {
  const int count = static_cast<int>(multipliers_.size());
  if (count == 0) return;
  const int half = count / 2;
  const double unit = std::max(style_.maxHeight, 1.0);
  std::vector<double> scales;
  for (int i = 0; i < count; ++i) {
    // One bar has no neighbours to fall off towards.
    const double falloff = half == 0 ? 1.0 : 1 - style_.positionFalloff * std::abs(i - half) / half;
    double height = style_.minHeight + (style_.maxHeight - style_.minHeight) * level * falloff * multipliers_[i];
    height = std::max(std::min(height, style_.maxHeight), style_.minHeight);
    // A level that hovers at half a pixel would flip the bar at every reading: a bar moves once its
    // height is most of a pixel away from the one shown.
    const double shown = scales_[static_cast<std::size_t>(i)] * unit;
    const double moved = std::abs(height - shown) < pixelHysteresis ? shown : std::round(height);
    scales.push_back(std::max(std::min(moved, style_.maxHeight), style_.minHeight) / unit);
  }
  setScales(std::move(scales));
}

void AudioVisualizerModel::resetBars() { setScales(std::vector<double>(multipliers_.size(), restScale())); }

void AudioVisualizerModel::setScales(std::vector<double> scales) {
  if (scales == scales_) return;
  scales_ = std::move(scales);
  emit barsChanged();
}

void AudioVisualizerModel::setMeter(const AudioMeter& meter) {
  const bool changed = meter != meter_;
  meter_ = meter;
  if (!changed) return;
  if (isActive_) {
    updateBars(level(meter_, style_));
  } else {
    resetBars();
  }
}

void AudioVisualizerModel::shown() {
  if (isActive_) updateBars(level(meter_, style_));
}

void AudioVisualizerModel::setActive(bool active) {
  if (active == isActive_) return;
  isActive_ = active;
  emit isActiveChanged();
  // Turning on waits for the next meter; turning off rests at once.
  if (!active) resetBars();
}

QVariantList AudioVisualizerModel::barScalesForView() const {
  QVariantList list;
  for (double scale : scales_) list.push_back(scale);
  return list;
}

}  // namespace murmelvane::app
