// The views' shared rules as tables: condensed one-line texts, the chips' row plan, colours from
// hexadecimal text (the constants' rule and the strict one for outside data), the floating panels'
// frame text, and the version texts.
#include "app/style/InterfaceHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/kit/FloatingPanelSupport.h"
#include "platform/Text.h"

namespace murmelvane::app {
namespace {

TEST(InterfaceHelpersTest, CondensedLineJoinsTheNonBlankLinesAndCutsToTheMaximum) {
  const std::string hundred(100, 'x');
  struct Row {
    std::string text;
    int maximum;
    std::string expected;
  };
  const Row rows[] = {
      {"a\n\n  b  ", 95, "a \u00b7 b"},
      {hundred, 95, std::string(92, 'x') + "..."},
      {hundred, 100, hundred},
      {"abcdef", 2, "..."},
      {"abcdef", -4, "..."},
      {"ab", 2, "ab"},
      {" \n\t\n  ", 95, ""},
      {"first line\r\nsecond line", 95, "first line \u00b7 second line"},
      // User-perceived characters: a flag is one character, never split.
      {"\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA", 3,
       "..."},
      {"\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EAabc", 5,
       "\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA..."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text + " at " + std::to_string(row.maximum));
    const std::string line = condensedLine(row.text, row.maximum);
    EXPECT_EQ(line, row.expected);
    if (row.maximum >= 3) {
      EXPECT_LE(platform::Text::graphemeCount(line), static_cast<std::size_t>(row.maximum));
    }
  }
  EXPECT_EQ(platform::Text::graphemeCount(condensedLine("a\n\n  b  ", 95)), 5u);
}

TEST(InterfaceHelpersTest, FlowRowsBreakByTheCharacterEstimate) {
  const std::string ten(10, 't');
  const std::string thirty(30, 'w'), forty(40, 'w');
  using Rows = std::vector<std::vector<std::string>>;
  struct Row {
    const char* name;
    std::vector<std::string> tags;
    double width;
    Rows expected;
  };
  const Row rows[] = {
      {"no tags", {}, 528, Rows{{}}},
      // 4 × 106 + 100 = 524 fits in 528; the sixth opens a row.
      {"ten-character tags", {ten, ten, ten, ten, ten, ten}, 528,
       Rows{{ten, ten, ten, ten, ten}, {ten}}},
      // Capped at 210: two share a row (216 + 210 = 426), the third does not (432 + 210 = 642).
      {"long tags", {thirty, forty, thirty}, 528, Rows{{thirty, forty}, {thirty}}},
      // A tag wider than the row still gets a row of its own.
      {"too wide", {forty, forty}, 100, Rows{{forty}, {forty}}},
      // Twelve one-character tags (37 + 6 each) fit: 11 × 43 + 37 = 510.
      {"one character", std::vector<std::string>(13, "a"), 528,
       Rows{std::vector<std::string>(12, "a"), {"a"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(flowRows(row.tags, row.width), row.expected);
  }
}

TEST(InterfaceHelpersTest, HexColorsReadByTheConstantsRule) {
  struct Row {
    std::optional<std::string_view> text;
    std::optional<RgbColor> expected;
  };
  const RgbColor card{0x16, 0x16, 0x1B};
  const Row rows[] = {
      {"#16161B", card},
      {"16161B", card},
      {"  #16161b \n", card},
      {"##16161B#", card},
      {"#FFF", std::nullopt},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"#1234567", std::nullopt},
      // Six characters of which the leading digits count.
      {"0x1234", RgbColor{0x00, 0x12, 0x34}},
      {"12G456", RgbColor{0x00, 0x00, 0x12}},
      {"GGGGGG", std::nullopt},
      {"#F2F2F4", RgbColor{0xF2, 0xF2, 0xF4}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text ? std::string(*row.text) : std::string("(none)"));
    EXPECT_EQ(HexColor::parse(row.text), row.expected);
  }
}

TEST(InterfaceHelpersTest, HexColorsFromOutsideDataMustBeExactlyHashAndSixDigits) {
  struct Row {
    const char* text;
    std::optional<RgbColor> expected;
  };
  const Row rows[] = {
      {"#a4bdfc", RgbColor{0xa4, 0xbd, 0xfc}},
      {" #A4BDFC ", RgbColor{0xa4, 0xbd, 0xfc}},
      {"a4bdfc", std::nullopt},
      {"12G456", std::nullopt},
      {"#12G456", std::nullopt},
      {"#0x1234", std::nullopt},
      {"#fff", std::nullopt},
      {"#a4bdfc00", std::nullopt},
      {"##a4bdf", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(HexColor::parseStrict(row.text), row.expected);
  }
}

TEST(InterfaceHelpersTest, FrameTextCutsTowardZeroAndWritesNonFiniteValuesAsZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Row {
    double x, y, width, height;
    const char* expected;
  };
  const Row rows[] = {
      {512.6, 1045, 520, 72, "512,1045 520x72"},
      {-800.5, 0, 420.9, 31.99, "-800,0 420x31"},
      {-0.7, -1.2, 0, 0, "0,-1 0x0"},
      {nan, nan, infinity, -infinity, "0,0 0x0"},
      {1e300, -1e300, 5, 5, "9223372036854775807,-9223372036854775808 5x5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(FloatingPanelSupport::frameDescription(row.x, row.y, row.width, row.height), row.expected);
  }
}

TEST(InterfaceHelpersTest, TheVersionTextsComeFromTheBuild) {
  EXPECT_NE(Bundle::appVersion(), "?");
  EXPECT_NE(Bundle::appBuild(), "?");
}

}  // namespace
}  // namespace murmelvane::app
