// The bars that dance with the recording level: the tuning of a row of bars, the level a meter
// gives, and each bar's height as a share of the row's height. The bars of the recorder bar's
// compact visualizer and of the recorder column are views over one of these.
// The bars step with the meters, at the meters' rate, without easing between heights: an eased
// move keeps its window drawing every frame for as long as anyone speaks. Heights are whole pixels,
// so a level that wobbles below a pixel changes nothing and draws nothing.
//
// Threading: main thread.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace murmelvane::app {

struct AudioMeter {
  double averagePower = 0;  // 0...1 (-60 dBFS or quieter ... full scale)
  double peakPower = 0;
  bool operator==(const AudioMeter&) const = default;
};

struct AudioVisualizerStyle {
  int barCount = 7;
  double minHeight = 4;
  double maxHeight = 18;
  double barWidth = 3;
  double barSpacing = 2;
  double cornerRadius = 1;
  double positionFalloff = 0.3;
  std::pair<double, double> sensitivityRange{0.4, 1.6};
  double peakContribution = 0.35;
  double noiseFloor = 0.025;
  double levelGain = 1.0;
  double responseExponent = 0.82;

  // The recorder bar's compact visualizer.
  static AudioVisualizerStyle compact() { return {}; }
  // The recorder column's larger row.
  static AudioVisualizerStyle recorderColumn();
};

class AudioVisualizerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made with the view that shows the bars")
  Q_PROPERTY(int barCount READ barCount CONSTANT FINAL)
  Q_PROPERTY(double minHeight READ minHeight CONSTANT FINAL)
  Q_PROPERTY(double maxHeight READ maxHeight CONSTANT FINAL)
  Q_PROPERTY(double barWidth READ barWidth CONSTANT FINAL)
  Q_PROPERTY(double barSpacing READ barSpacing CONSTANT FINAL)
  Q_PROPERTY(double cornerRadius READ cornerRadius CONSTANT FINAL)
  // Each bar's height divided by the row's height.
  Q_PROPERTY(QVariantList barScales READ barScalesForView NOTIFY barsChanged FINAL)
  Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged FINAL)

 public:
  // The multipliers are drawn once, from `seed` when given (tests), else from the system's
  // random source.
  explicit AudioVisualizerModel(AudioVisualizerStyle style = AudioVisualizerStyle::compact(),
                                std::optional<std::uint32_t> seed = std::nullopt, QObject* parent = nullptr);

  const AudioVisualizerStyle& style() const { return style_; }
  const std::vector<double>& sensitivityMultipliers() const { return multipliers_; }
  const std::vector<double>& barScales() const { return scales_; }
  double restScale() const;

  // The level 0...1 a meter gives with this style (0 at or below the noise floor).
  static double level(const AudioMeter& meter, const AudioVisualizerStyle& style);
  // How far a bar's height must be from the one shown, in pixels, before it moves.
  static constexpr double pixelHysteresis = 0.75;

  // New heights for a level, all at once, each a whole pixel; a bar within `pixelHysteresis` of its
  // height stays.
  void updateBars(double level);
  // Every bar back to rest.
  void resetBars();

  // A new meter: the bars follow it while active, else rest.
  void setMeter(const AudioMeter& meter);
  // The view came on screen: an active row takes the current meter's level.
  Q_INVOKABLE void shown();

  bool isActive() const { return isActive_; }
  void setActive(bool active);

  int barCount() const { return style_.barCount; }
  double minHeight() const { return style_.minHeight; }
  double maxHeight() const { return style_.maxHeight; }
  double barWidth() const { return style_.barWidth; }
  double barSpacing() const { return style_.barSpacing; }
  double cornerRadius() const { return style_.cornerRadius; }
  QVariantList barScalesForView() const;

 signals:
  void barsChanged();
  void isActiveChanged();

 private:
  void setScales(std::vector<double> scales);

  AudioVisualizerStyle style_;
  std::vector<double> multipliers_;
  std::vector<double> scales_;
  AudioMeter meter_;
  bool isActive_ = false;
};

}  // namespace murmelvane::app
