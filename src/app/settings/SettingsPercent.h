// Percentages as the settings pages write them: a whole number followed by "%". The Recording
// page cuts (a mix level of 0.7 stored in single precision reads "69%", a model download at 99.9%
// is not yet "100%"); the Advanced page's diarization download rounds.
#pragma once

#include <QString>

namespace murmelvane::app {

struct SettingsPercent {
  SettingsPercent() = delete;

  // 0.456 → "45%"; not a finite number reads "0%".
  static QString cut(double fraction);
  // 0.426 → "43%"; not a finite number reads "0%".
  static QString rounded(double fraction);
};

}  // namespace murmelvane::app
