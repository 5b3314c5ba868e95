// The grouping of a speaker's consecutive transcript lines into recap cues, under the application's
// rule (the speaker label counts towards a cue's length) and the tool's (it does not).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/recap/RecapInputVTT.h"

namespace murmelvane {
namespace {

using Line = RecapInputVTT::Line;
using LabelLength = RecapInputVTT::LabelLength;

Line line(double start, double end, std::optional<std::string> label, std::string text) {
  return Line{start, end, std::move(label), std::move(text)};
}

std::vector<std::size_t> groupSizes(const std::vector<std::vector<Line>>& groups) {
  std::vector<std::size_t> sizes;
  for (const auto& group : groups) sizes.push_back(group.size());
  return sizes;
}

TEST(RecapCueGroupingTest, GroupsBySpeakerSpanAndLengthUnderEitherRule) {
  const std::vector<Line> meeting{line(0, 5, "Alice", "one"),         line(5, 10, "Alice", "two"),
                                  line(10, 13, "Alice", "three"),     line(13, 14, "Bob", "four"),
                                  line(14, 15, std::nullopt, "plain"), line(15, 16, std::nullopt, "text")};
  struct Case {
    const char* name;
    std::vector<Line> lines;
    double maxSeconds;
    std::size_t maxCharacters;
    std::vector<std::size_t> application;  // the label counted
    std::vector<std::size_t> tool;         // the label not counted
  };
  const Case cases[] = {
      // The third line ends 13 s after the group's first start; a new speaker starts a new cue.
      {"speaker and span", meeting, 12, 700, {2, 1, 1, 2}, {2, 1, 1, 2}},
      // "Al: " makes 4 + 4 of 9 before the second text: only the tool fits "aaaa bbbb".
      {"the label's length", {line(0, 1, "Al", "aaaa"), line(1, 2, "Al", "bbbb")}, 12, 9, {1, 1}, {2}},
      // "aaaa" + 1 + "bbbb" = 9 fits 9, a third text does not.
      {"the length limit",
       {line(0, 1, std::nullopt, "aaaa"), line(1, 2, std::nullopt, "bbbb"), line(2, 3, std::nullopt, "c")},
       12, 9, {2, 1}, {2, 1}},
      {"an over-long line stays whole", {line(0, 1, std::nullopt, std::string(900, 'x'))}, 12, 700, {1}, {1}},
      // Characters, not bytes: five two-byte letters and a space fit a limit of 6.
      {"characters", {line(0, 1, std::nullopt, "ééé"), line(1, 2, std::nullopt, "éé")}, 12, 6, {2}, {2}},
      // No budget still allows a quarter second and takes the first line of each group.
      {"the smallest budgets",
       {line(0, 0.1, std::nullopt, "a"), line(0.1, 0.2, std::nullopt, "b"), line(0.2, 0.3, std::nullopt, "c")},
       0, 0, {1, 1, 1}, {1, 1, 1}},
      {"a quarter second at least",
       {line(0, 0.1, std::nullopt, "a"), line(0.1, 0.2, std::nullopt, "b"), line(0.2, 0.3, std::nullopt, "c")},
       0, 700, {2, 1}, {2, 1}},
      {"no lines", {}, 12, 700, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(groupSizes(RecapInputVTT::groupLines(c.lines, c.maxSeconds, c.maxCharacters, LabelLength::counted)),
              c.application);
    EXPECT_EQ(
        groupSizes(RecapInputVTT::groupLines(c.lines, c.maxSeconds, c.maxCharacters, LabelLength::notCounted)),
        c.tool);
  }
  // Groups keep their lines in order.
  const auto groups = RecapInputVTT::groupLines(meeting, 12, 700, LabelLength::counted);
  EXPECT_EQ(groups[1][0].text, "three");
  EXPECT_EQ(groups[3][1].text, "text");
}

}  // namespace
}  // namespace murmelvane
