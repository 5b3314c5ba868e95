// The level bars: the level a meter gives (silence and the noise floor at rest, the weighted peak,
// saturation), the heights with their falloff and seeded sensitivities in whole pixels, rest while
// inactive, a steady level that changes nothing (so the view draws nothing) and one at half a pixel
// that does not flip a bar, and a row without bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/audio/AudioVisualizerModel.h"

namespace murmelvane::app {
namespace {

TEST(AudioVisualizerModelTest, TheLevelOfAMeter) {
  const AudioVisualizerStyle style = AudioVisualizerStyle::compact();
  const double weighted = std::pow((0.175 - 0.025) / 0.975, 0.82);
  struct Row {
    AudioMeter meter;
    double level;
  };
  for (const Row& row : {
           Row{{0, 0}, 0},                                   // silence
           Row{{0.025, 0}, 0},                               // exactly the noise floor
           Row{{0, 0.025 / 0.35}, 0},                        // a weighted peak at the floor
           Row{{0.1, 0.5}, weighted},                        // the weighted peak (0.175) wins
           Row{{0.5, 0.5}, std::pow(0.475 / 0.975, 0.82)},  // the average wins
           Row{{1, 1}, 1},                                   // full scale
           Row{{std::numeric_limits<double>::quiet_NaN(), 0}, 0},
       }) {
    EXPECT_NEAR(AudioVisualizerModel::level(row.meter, style), row.level, 1e-12)
        << row.meter.averagePower << "/" << row.meter.peakPower;
  }
}

TEST(AudioVisualizerModelTest, BarsRiseFromTheCentreScaledByTheirSensitivityAndSaturate) {
  AudioVisualizerModel bars(AudioVisualizerStyle::compact(), 42);
  ASSERT_EQ(bars.barScales().size(), 7u);
  for (double multiplier : bars.sensitivityMultipliers()) {
    EXPECT_GE(multiplier, 0.4);
    EXPECT_LE(multiplier, 1.6);
  }
  for (double scale : bars.barScales()) EXPECT_DOUBLE_EQ(scale, 4.0 / 18);

  bars.updateBars(0.5);
  const auto& m = bars.sensitivityMultipliers();
  for (int i = 0; i < 7; ++i) {
    const double falloff = 1 - 0.3 * std::abs(i - 3) / 3.0;
    const double height = std::clamp(std::round(4 + 14 * 0.5 * falloff * m[static_cast<std::size_t>(i)]), 4.0, 18.0);
    EXPECT_DOUBLE_EQ(bars.barScales()[static_cast<std::size_t>(i)], height / 18) << "bar " << i;
  }

  bars.updateBars(1);
  EXPECT_LE(*std::max_element(bars.barScales().begin(), bars.barScales().end()), 1.0);
  if (m[3] >= 1) {
    EXPECT_DOUBLE_EQ(bars.barScales()[3], 1.0) << "the centre bar reaches the top";
  }

  // The same seed draws the same multipliers; resets keep them.
  const auto before = bars.sensitivityMultipliers();
  bars.resetBars();
  EXPECT_EQ(bars.sensitivityMultipliers(), before);
  EXPECT_EQ(AudioVisualizerModel(AudioVisualizerStyle::compact(), 42).sensitivityMultipliers(), before);
}

TEST(AudioVisualizerModelTest, AnInactiveRowRestsAndAnActiveOneFollowsTheNextMeter) {
  AudioVisualizerModel bars(AudioVisualizerStyle::compact(), 7);
  bars.setMeter({0.8, 0.9});
  for (double scale : bars.barScales()) EXPECT_DOUBLE_EQ(scale, bars.restScale()) << "inactive";

  bars.setActive(true);
  for (double scale : bars.barScales()) EXPECT_DOUBLE_EQ(scale, bars.restScale()) << "waits for a meter";
  bars.setMeter({0.6, 0.9});
  EXPECT_GT(bars.barScales()[3], bars.restScale());

  bars.setActive(false);
  for (double scale : bars.barScales()) EXPECT_DOUBLE_EQ(scale, bars.restScale());
}

TEST(AudioVisualizerModelTest, ALevelThatWobblesBelowAPixelChangesNoBar) {
  // A steady tone's meters differ in their last digits from one reading to the next; a bar moves
  // (and the view draws) only when a height changes by a pixel.
  AudioVisualizerModel bars(AudioVisualizerStyle::compact(), 11);
  bars.setActive(true);
  bars.setMeter({0.5, 0.6});
  int changes = 0;
  QObject::connect(&bars, &AudioVisualizerModel::barsChanged, [&changes] { ++changes; });
  for (const double wobble : {0.0001, -0.0002, 0.0003, -0.0001, 0.0002}) bars.setMeter({0.5 + wobble, 0.6 - wobble});
  EXPECT_EQ(changes, 0);
  for (double scale : bars.barScales()) EXPECT_DOUBLE_EQ(scale * 18, std::round(scale * 18)) << "whole pixels";

  bars.setMeter({0.9, 0.95});
  EXPECT_EQ(changes, 1) << "a louder level moves the bars once";

  // A level that puts the centre bar at half a pixel does not flip it between the two pixels.
  const double m = bars.sensitivityMultipliers()[3];
  const auto levelFor = [m](double height) { return (height - 4) / (14 * m); };
  bars.updateBars(levelFor(10.5));
  const double shown = bars.barScales()[3];
  for (const double height : {10.45, 10.55, 10.3, 10.7, 10.5}) {
    bars.updateBars(levelFor(height));
    EXPECT_DOUBLE_EQ(bars.barScales()[3], shown) << "at " << height << " px";
  }
  bars.updateBars(levelFor(11.8));
  EXPECT_DOUBLE_EQ(bars.barScales()[3] * 18, 12) << "most of a pixel away, it moves";
}

TEST(AudioVisualizerModelTest, TheRecorderColumnsTwelveBarsAndARowWithoutBars) {
  AudioVisualizerModel column(AudioVisualizerStyle::recorderColumn(), 3);
  ASSERT_EQ(column.barScales().size(), 12u);
  EXPECT_DOUBLE_EQ(column.restScale(), 4.0 / 28);
  column.updateBars(0.4);
  // Offsets run from -6 to 5: the last bar is not as far out as the first.
  const auto& m = column.sensitivityMultipliers();
  EXPECT_DOUBLE_EQ(column.barScales()[0], std::clamp(std::round(4 + 24 * 0.4 * 0.7 * m[0]), 4.0, 28.0) / 28);
  EXPECT_DOUBLE_EQ(column.barScales()[11], std::clamp(std::round(4 + 24 * 0.4 * 0.75 * m[11]), 4.0, 28.0) / 28);

  AudioVisualizerStyle none;
  none.barCount = 0;
  AudioVisualizerModel empty(none, 1);
  empty.setActive(true);
  empty.updateBars(1);
  EXPECT_TRUE(empty.barScales().empty());
}

}  // namespace
}  // namespace murmelvane::app
