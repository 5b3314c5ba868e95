// The dictation strip's texts and the waveform's levels and bars.
#include "app/dictation/DictationOverlayModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/dictation/DictationManager.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/transcription/WhisperModelVariant.h"

namespace murmelvane::app {

// --- the waveform's levels -----------------------------------------------------------------------

DictationWaveformModel::DictationWaveformModel(QObject* parent) : QObject(parent) {
  samples_.assign(initialCount, 0.0);
}

double DictationWaveformModel::sampleValue(double averagePower, double peakPower) {
  const double average = std::max(averagePower - 0.06, 0.0);
  const double peak = std::max(peakPower - 0.06, 0.0);
  const double level = average * 0.82 + peak * 0.18;
  if (!(level > 0.004)) return 0;
  const double shaped = std::pow(std::min(level / 0.94 * 1.42, 1.0), 1.08);
  return shaped / (1 + 0.22 * shaped) * 1.08;
}

int DictationWaveformModel::visibleCount(double width) {
  return std::max(static_cast<int>(std::floor(width / pitch)), 1);
}

double DictationWaveformModel::gain(const std::vector<double>& visible) {
  const double loudest = visible.empty() ? 0 : *std::max_element(visible.begin(), visible.end());
  if (loudest <= 0.12) return 1.22;
  return std::min(0.82 / loudest, 1.22);
}

void DictationWaveformModel::append(double value) {
  samples_.push_back(value);
  while (samples_.size() > static_cast<std::size_t>(maximumCount)) {
    samples_.pop_front();
    ++firstSample_;
  }
  emit samplesChanged();
  emit appended();
}

void DictationWaveformModel::reset() {
  // The silent levels that start again are new ones: nothing animates from the old bars to them.
  firstSample_ += samples_.size();
  samples_.assign(initialCount, 0.0);
  emit samplesChanged();
}

std::vector<DictationWaveformModel::Bar> DictationWaveformModel::bars(double width, double height) const {
  const std::size_t shown = std::min(samples_.size(), static_cast<std::size_t>(visibleCount(width)));
  const std::vector<double> visible(samples_.end() - static_cast<std::ptrdiff_t>(shown), samples_.end());
  const double g = gain(visible);
  const double n = static_cast<double>(visible.size());
  const double x0 = std::max(width - ((n < 2 ? 0 : n - 1) * pitch + barWidth), 0.0);
  const double tallest = height * 0.84;
  const double tall = std::max(tallest * 0.94, 1.5);
  std::vector<Bar> result;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const double s = visible[i];
    if (!(s > 0.015)) continue;
    const double index = static_cast<double>(i);
    const double h = g * s * (std::sin(1.73 * index) * 0.08 + 0.92);
    double bar = h < 0.94 ? std::max(tallest * h, 1.5) : tall;
    bar = std::min(bar, tallest);
    result.push_back({x0 + pitch * index, height / 2 - bar / 2, barWidth, bar,
                      0.58 + 0.42 * index / std::max(n - 1, 1.0),
                      firstSample_ + (samples_.size() - visible.size()) + i});
  }
  return result;
}

std::vector<DictationWaveformModel::Bar> DictationWaveformModel::animatedBars(const std::vector<Bar>& from,
                                                                              const std::vector<Bar>& to,
                                                                              double progress) {
  const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
  const auto between = [p](double a, double b) { return a + (b - a) * p; };
  std::vector<Bar> result;
  result.reserve(from.size() + to.size());
  // Both lists run oldest first, by level number.
  std::size_t f = 0;
  for (const Bar& target : to) {
    for (; f < from.size() && from[f].sample < target.sample; ++f) {
      Bar leaving = from[f];
      leaving.opacity *= 1 - p;
      result.push_back(leaving);
    }
    if (f < from.size() && from[f].sample == target.sample) {
      const Bar& start = from[f++];
      result.push_back({between(start.x, target.x), between(start.y, target.y), target.width,
                        between(start.height, target.height), between(start.opacity, target.opacity), target.sample});
    } else {
      const double middle = target.y + target.height / 2;
      result.push_back({target.x, between(middle, target.y), target.width, target.height * p, target.opacity,
                        target.sample});
    }
  }
  for (; f < from.size(); ++f) {
    Bar leaving = from[f];
    leaving.opacity *= 1 - p;
    result.push_back(leaving);
  }
  return result;
}

// --- the waveform's drawing ----------------------------------------------------------------------

LiveDictationWaveformView::LiveDictationWaveformView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setOpaquePainting(false);
  setAntialiasing(true);
  append_.setStartValue(0.0);
  append_.setEndValue(1.0);
  append_.setDuration(DictationWaveformModel::appendAnimationMilliseconds);
  append_.setEasingCurve(QEasingCurve::Linear);
  connect(&append_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void LiveDictationWaveformView::setModel(DictationWaveformModel* model) {
  if (model_ == model) return;
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  append_.stop();
  if (model_) {
    connect(model_, &DictationWaveformModel::samplesChanged, this, [this] { update(); });
    // A new level animates from what is on screen now, also when it cuts a running append short.
    connect(model_, &DictationWaveformModel::appended, this, [this] {
      from_ = shown_;
      append_.stop();
      append_.start();
    });
  }
  emit modelChanged();
  update();
}

void LiveDictationWaveformView::paint(QPainter* painter) {
  const double w = width();
  const double h = height();
  painter->setRenderHint(QPainter::Antialiasing, true);
  shown_.clear();
  if (model_) {
    shown_ = model_->bars(w, h);
    if (append_.state() == QAbstractAnimation::Running)
      shown_ = DictationWaveformModel::animatedBars(from_, shown_, append_.currentValue().toDouble());
    for (const auto& bar : shown_) {
      QPainterPath path;
      path.addRoundedRect(QRectF(bar.x, bar.y, bar.width, bar.height), 1, 1);
      painter->fillPath(path, QColor::fromRgbF(1, 1, 1, static_cast<float>(bar.opacity)));
    }
  }
  QPen dashes(QColor::fromRgbF(1, 1, 1, 0.56f), 1);
  dashes.setCapStyle(Qt::RoundCap);
  dashes.setJoinStyle(Qt::MiterJoin);
  dashes.setMiterLimit(10);
  // The pattern is in units of the pen's width.
  dashes.setDashPattern({1.4, 3.0});
  dashes.setDashOffset(0);
  painter->setPen(dashes);
  painter->drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
}

// --- the strip's texts ---------------------------------------------------------------------------

DictationOverlayModel::DictationOverlayModel(DictationManager* dictation, WhisperServiceModel* whisper,
                                             const platform::Clock& clock, QObject* parent)
    : QObject(parent), dictation_(dictation), whisper_(whisper), clock_(clock) {
  auto follow = [this] { setInputs(read()); };
  if (dictation_) {
    connect(dictation_, &DictationManager::stateChanged, this, follow);
    connect(dictation_, &DictationManager::audioMeterChanged, this, follow);
  }
  if (whisper_) {
    connect(whisper_, &WhisperServiceModel::loadingModelIdChanged, this, follow);
    connect(whisper_, &WhisperServiceModel::loadedModelIdChanged, this, follow);
  }
  elapsedTimer_.setInterval(1000);
  connect(&elapsedTimer_, &QTimer::timeout, this,
          [this] { changes_.announce(&DictationOverlayModel::elapsedTextChanged); });
  inputs_.state.kind = DictationState::Kind::error;  // differs from what is read: the first one counts
  setInputs(read());
  changes_.settle();
}

DictationOverlayModel::Inputs DictationOverlayModel::read() const {
  Inputs inputs;
  if (dictation_) {
    inputs.state = dictation_->state();
    inputs.averagePower = dictation_->audioMeter().averagePower;
    inputs.peakPower = dictation_->audioMeter().peakPower;
  }
  if (whisper_) {
    inputs.isModelLoading = whisper_->isModelLoading();
    inputs.lastModelLoadDurationSeconds = whisper_->lastModelLoadDurationSeconds();
    if (dictation_)
      inputs.modelName = WhisperModelVariant::displayNameFor(whisper_->resolvedModelId(dictation_->preferredModelId()));
  }
  return inputs;
}

void DictationOverlayModel::setInputs(Inputs inputs) {
  const bool wasRecording = inputs_.state.is(DictationState::Kind::recording);
  const bool recording = inputs.state.is(DictationState::Kind::recording);
  const bool meterMoved = inputs.averagePower != inputs_.averagePower || inputs.peakPower != inputs_.peakPower;
  const bool stateMoved = !(inputs.state == inputs_.state) || inputs.isModelLoading != inputs_.isModelLoading ||
                          inputs.lastModelLoadDurationSeconds != inputs_.lastModelLoadDurationSeconds ||
                          inputs.modelName != inputs_.modelName;
  inputs_ = std::move(inputs);
  const double level = DictationWaveformModel::sampleValue(inputs_.averagePower, inputs_.peakPower);
  if (recording && !wasRecording) {
    // The recording layout comes on screen anew: its waveform starts from silence and the reading
    // of the moment.
    waveform_.reset();
    waveform_.append(level);
    elapsedTimer_.start();
  } else if (recording && meterMoved) {
    waveform_.append(level);
  } else if (!recording && wasRecording) {
    elapsedTimer_.stop();
  }
  if (stateMoved) changes_.publish();
}

QString DictationOverlayModel::state() const { return QString::fromStdString(inputs_.state.name()); }

bool DictationOverlayModel::isRecording() const { return inputs_.state.is(DictationState::Kind::recording); }

QString DictationOverlayModel::colorName() const {
  switch (inputs_.state.kind) {
    case DictationState::Kind::recording: return "red";
    case DictationState::Kind::loadingModel:
    case DictationState::Kind::transcribing: return "yellow";
    case DictationState::Kind::pasting: return "green";
    case DictationState::Kind::idle:
    case DictationState::Kind::error: return "accent";
  }
  return "accent";
}

QString DictationOverlayModel::symbol() const {
  switch (inputs_.state.kind) {
    case DictationState::Kind::recording: return "mic.fill";
    case DictationState::Kind::loadingModel: return "square.stack.3d.up.fill";
    case DictationState::Kind::transcribing: return "waveform.badge.magnifyingglass";
    default: return "text.cursor";
  }
}

QString DictationOverlayModel::title() const {
  switch (inputs_.state.kind) {
    case DictationState::Kind::recording: return {};
    case DictationState::Kind::error: return "Dictation failed";
    case DictationState::Kind::idle: return "Ready";
    case DictationState::Kind::loadingModel: return "Loading Whisper";
    case DictationState::Kind::transcribing: return "Transcribing";
    case DictationState::Kind::pasting: return "Pasting";
  }
  return {};
}

QString DictationOverlayModel::loadDurationText(double seconds) {
  char buffer[64];
  if (seconds < 10)
    std::snprintf(buffer, sizeof buffer, "%.1fs", seconds);
  else
    std::snprintf(buffer, sizeof buffer, "%.0fs", std::round(seconds));
  return QString::fromLatin1(buffer);
}

QString DictationOverlayModel::detail() const {
  const auto& state = inputs_.state;
  switch (state.kind) {
    case DictationState::Kind::error: return QString::fromStdString(state.message);
    case DictationState::Kind::idle: return "Ready";
    case DictationState::Kind::transcribing: return "Whisper is turning your voice into text locally.";
    case DictationState::Kind::pasting: return "Pasting into the app that had focus.";
    case DictationState::Kind::recording: return {};
    case DictationState::Kind::loadingModel: {
      const auto& last = inputs_.lastModelLoadDurationSeconds;
      const QString ending = last ? ". Last load took " + loadDurationText(*last) + "." : ". First load can take a bit.";
      return "Preparing " + QString::fromStdString(inputs_.modelName) + ending;
    }
  }
  return {};
}

bool DictationOverlayModel::showsSpinner() const {
  const auto kind = inputs_.state.kind;
  return kind == DictationState::Kind::loadingModel || kind == DictationState::Kind::transcribing ||
         kind == DictationState::Kind::pasting;
}

bool DictationOverlayModel::showsFirstLoad() const { return inputs_.isModelLoading; }

QString DictationOverlayModel::elapsedText(double seconds) {
  const long whole = seconds > 0 ? static_cast<long>(std::floor(seconds)) : 0;
  return QString::asprintf("%ld:%02ld", whole / 60, whole % 60);
}

QString DictationOverlayModel::elapsedText() const {
  if (!isRecording()) return elapsedText(0.0);
  return elapsedText(std::chrono::duration<double>(clock_.now() - inputs_.state.startedAt).count());
}

void DictationOverlayModel::done() {
  if (onDone) return onDone();
  if (dictation_) dictation_->handleHotkeyPressed();
}

}  // namespace murmelvane::app
