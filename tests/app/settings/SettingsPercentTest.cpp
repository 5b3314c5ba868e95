// The settings pages' percentages: cut for the mix levels and the model downloads, rounded for the
// diarization download; the ends and a value that is no finite number.
#include "app/settings/SettingsPercent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace murmelvane::app {
namespace {

TEST(SettingsPercentTest, CutAndRounded) {
  struct Case {
    double fraction;
    const char* cut;
    const char* rounded;
  };
  const std::vector<Case> cases = {
      {0.456, "45%", "46%"}, {0.999, "99%", "100%"}, {0.426, "42%", "43%"}, {0.005, "0%", "1%"},
      {1, "100%", "100%"},   {1.5, "150%", "150%"},  {0, "0%", "0%"},       {std::nan(""), "0%", "0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    EXPECT_EQ(SettingsPercent::cut(c.fraction), c.cut);
    EXPECT_EQ(SettingsPercent::rounded(c.fraction), c.rounded);
  }
  EXPECT_EQ(SettingsPercent::cut(0.7f), "69%") << "the single-precision 0.7";
}

}  // namespace
}  // namespace murmelvane::app
