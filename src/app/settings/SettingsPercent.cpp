#include "app/settings/SettingsPercent.h"

#include <algorithm>
#include <cmath>

namespace murmelvane::app {

namespace {

// A whole number of percent that always fits: not a finite number counts as 0.
long long wholePercentOf(double value, bool round) {
  if (!std::isfinite(value)) return 0;
  const double scaled = value * 100;
  const double whole = round ? std::round(scaled) : std::trunc(scaled);
  return static_cast<long long>(std::clamp(whole, -1e15, 1e15));
}

}  // namespace

QString SettingsPercent::cut(double fraction) { return QString::number(wholePercentOf(fraction, false)) + "%"; }
QString SettingsPercent::rounded(double fraction) { return QString::number(wholePercentOf(fraction, true)) + "%"; }

}  // namespace murmelvane::app
