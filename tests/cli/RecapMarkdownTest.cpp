// The recap's Markdown model: block recognition, list numbering and inline segments.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "cli/RecapExporter.h"

namespace {

using murmelvane::cli::RecapExporter;
using Block = RecapExporter::MarkdownBlock;
using Segment = RecapExporter::InlineSegment;

std::string describe(const Block& block) {
  switch (block.kind) {
    case Block::Kind::heading:
      return "h" + std::to_string(block.level) + "[" + block.text + "]";
    case Block::Kind::paragraph:
      return "p[" + block.text + "]";
    case Block::Kind::listItem:
      return std::string(block.ordered ? "ol" : "ul") + std::to_string(block.level) +
             (block.number ? "#" + std::to_string(*block.number) : std::string()) + "[" + block.text + "]";
    case Block::Kind::codeBlock:
      return "code[" + block.text + "]";
    case Block::Kind::horizontalRule:
      return "hr";
  }
  return "?";
}

std::vector<std::string> describe(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (const auto& block : blocks) out.push_back(describe(block));
  return out;
}

Segment plain(std::string text) {
  return {std::move(text), false, false, false};
}
Segment bold(std::string text) {
  return {std::move(text), true, false, false};
}
Segment italic(std::string text) {
  return {std::move(text), false, true, false};
}
Segment code(std::string text) {
  return {std::move(text), false, false, true};
}

struct LineCase {
  std::string line;
  std::vector<std::string> blocks;
};

TEST(RecapMarkdown, EachLineBecomesOneBlock) {
  const std::vector<LineCase> cases = {
      {"# Title", {"h1[Title]"}},
      {"#Title", {"p[#Title]"}},
      {"#", {"p[#]"}},
      {"# ", {"p[#]"}},  // trimmed to a lone hash
      {"###### Six", {"h6[Six]"}},
      {"####### x", {"p[####### x]"}},
      {"##  Two", {"h2[ Two]"}},
      {"## Closed ##", {"h2[Closed ##]"}},
      {"   ### Indented", {"h3[Indented]"}},
      {"---", {"hr"}},
      {"***", {"hr"}},
      {"___", {"hr"}},
      {"- - -", {"hr"}},
      {"* * *", {"hr"}},
      {"-*_", {"hr"}},
      {"--", {"p[--]"}},
      {"- item", {"ul0[item]"}},
      {"* item", {"ul0[item]"}},
      {"-item", {"p[-item]"}},
      {"+ item", {"p[+ item]"}},
      {"1) item", {"p[1) item]"}},
      {"1.item", {"p[1.item]"}},
      {"1. item", {"ol0#1[item]"}},
      {"12.   spaced", {"ol0#12[spaced]"}},
      {" - one space", {"ul0[one space]"}},
      {"  - two spaces", {"ul1[two spaces]"}},
      {"   - three spaces", {"ul1[three spaces]"}},
      {"\t- tab", {"ul0[tab]"}},
      {std::string(16, ' ') + "- deep", {"ul8[deep]"}},
      {std::string(30, ' ') + "- deeper", {"ul8[deeper]"}},
      {"  plain text  ", {"p[plain text]"}},
      {"**bold** line", {"p[**bold** line]"}},
      {"", {}},
      {"   \t ", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(RecapExporter::markdownBlocks(c.line)), c.blocks) << "line: '" << c.line << "'";
  }
}

TEST(RecapMarkdown, LinesAreNeverJoinedAndBlankLinesSeparateNothing) {
  const std::string markdown = "First line\nsecond line\n\n\n# Head\r\nafter\u2028sep";
  EXPECT_EQ(describe(RecapExporter::markdownBlocks(markdown)),
            (std::vector<std::string>{"p[First line]", "p[second line]", "h1[Head]", "p[after]", "p[sep]"}));
}

TEST(RecapMarkdown, CodeFences) {
  struct Case {
    std::string markdown;
    std::vector<std::string> blocks;
  };
  const std::vector<Case> cases = {
      {"```swift\nlet a = 1\n\n  indented\n```\nafter", {"code[let a = 1\n\n  indented]", "p[after]"}},
      {"```\n```\ntext", {"p[text]"}},  // an empty block yields nothing
      {"```\n# not a heading\n- not an item\n", {"code[# not a heading\n- not an item\n]"}},  // unterminated
      {"```\n```", {}},
      {"  ```python  \nx\n   ```", {"code[x]"}},
      {"a\n```\nb\n```\n```\nc\n```", {"p[a]", "code[b]", "code[c]"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(RecapExporter::markdownBlocks(c.markdown)), c.blocks) << c.markdown;
  }
}

TEST(RecapMarkdown, HeadingAndListItemRecognisers) {
  EXPECT_EQ(RecapExporter::markdownHeading("### Three"), (RecapExporter::Heading{3, "Three"}));
  EXPECT_EQ(RecapExporter::markdownHeading("#  x #"), (RecapExporter::Heading{1, " x #"}));
  EXPECT_FALSE(RecapExporter::markdownHeading("x # y"));
  EXPECT_FALSE(RecapExporter::markdownHeading("##"));
  EXPECT_FALSE(RecapExporter::markdownHeading("#\tx"));

  EXPECT_EQ(RecapExporter::markdownListItem("    * deep"),
            (RecapExporter::ListItem{2, false, std::nullopt, "deep"}));
  EXPECT_EQ(RecapExporter::markdownListItem("7. seven"), (RecapExporter::ListItem{0, true, 7, "seven"}));
  // Levels are not capped by the recogniser, only by markdownBlocks.
  EXPECT_EQ(RecapExporter::markdownListItem(std::string(20, ' ') + "- x")->level, 10);
  // Digits that overflow leave the number out.
  auto huge = RecapExporter::markdownListItem("99999999999999999999999. big");
  ASSERT_TRUE(huge);
  EXPECT_TRUE(huge->ordered);
  EXPECT_FALSE(huge->number.has_value());
  EXPECT_EQ(huge->text, "big");
  EXPECT_FALSE(RecapExporter::markdownListItem("1."));
  EXPECT_FALSE(RecapExporter::markdownListItem("-"));
}

struct NumberingCase {
  std::string name;
  std::string markdown;
  std::vector<std::string> blocks;
};

TEST(RecapMarkdown, OrderedListNumbersAreNormalised) {
  const std::vector<NumberingCase> cases = {
      {"repeated ones count up", "1. a\n1. b\n1. c", {"ol0#1[a]", "ol0#2[b]", "ol0#3[c]"}},
      {"rising numbers stay", "3. a\n7. b", {"ol0#3[a]", "ol0#7[b]"}},
      {"falling numbers continue", "5. a\n2. b", {"ol0#5[a]", "ol0#6[b]"}},
      {"zero becomes one", "0. a", {"ol0#1[a]"}},
      {"a blank line does not restart", "1. a\n\n1. b", {"ol0#1[a]", "ol0#2[b]"}},
      {"a paragraph restarts", "1. a\ntext\n1. b", {"ol0#1[a]", "p[text]", "ol0#1[b]"}},
      {"a heading restarts", "2. a\n# h\n2. b", {"ol0#2[a]", "h1[h]", "ol0#2[b]"}},
      {"nested lists",
       "1. a\n  1. x\n  1. y\n1. b\n  1. z",
       {"ol0#1[a]", "ol1#1[x]", "ol1#2[y]", "ol0#2[b]", "ol1#1[z]"}},
      {"bullets keep their level's count", "1. a\n- note\n1. b", {"ol0#1[a]", "ul0[note]", "ol0#2[b]"}},
      {"a shallower bullet drops deeper counts",
       "1. a\n  1. x\n- up\n  1. y",
       {"ol0#1[a]", "ol1#1[x]", "ul0[up]", "ol1#1[y]"}},
      {"a list may start anywhere", "4. a\n4. b", {"ol0#4[a]", "ol0#5[b]"}},
      {"overflowing digits count as one", "99999999999999999999. a\n1. b", {"ol0#1[a]", "ol0#2[b]"}},
      {"unordered items get no number", "- a\n- b", {"ul0[a]", "ul0[b]"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(RecapExporter::normalizedListNumbers(RecapExporter::markdownBlocks(c.markdown))),
              c.blocks)
        << c.name;
  }
}

TEST(RecapMarkdown, NumberingSaturatesInsteadOfOverflowing) {
  const auto max = std::numeric_limits<std::int64_t>::max();
  const std::string markdown = std::to_string(max) + ". a\n1. b";
  auto blocks = RecapExporter::normalizedListNumbers(RecapExporter::markdownBlocks(markdown));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].number, max);
  EXPECT_EQ(blocks[1].number, max);
}

struct InlineCase {
  std::string text;
  std::vector<Segment> segments;
};

TEST(RecapMarkdown, InlineSegments) {
  const std::vector<InlineCase> cases = {
      {"plain", {plain("plain")}},
      {"", {plain("")}},
      {"a **b** c", {plain("a "), bold("b"), plain(" c")}},
      {"__b__", {bold("b")}},
      {"__init__", {bold("init")}},
      {"snake_case", {plain("snake_case")}},
      {"*it*", {italic("it")}},
      {"`x*y*`", {code("x*y*")}},
      {"**a *b***", {bold("a *b"), plain("*")}},
      {"**a*", {plain("*"), italic("a")}},
      {"2 * 3 * 4", {plain("2 "), italic(" 3 "), plain(" 4")}},
      {"``", {code("")}},
      {"****", {bold("")}},
      {"open ** only", {plain("open ** only")}},
      {"a `b", {plain("a `b")}},
      {"_single_", {plain("_single_")}},
      {"see [docs](https://example.org/x) now", {plain("see docs (https://example.org/x) now")}},
      {"**[a](b)**", {bold("a (b)")}},
      {"[a]() [](b)", {plain("[a]() [](b)")}},
      {"[a [b](c) and [d](e)", {plain("a [b (c) and d (e)")}},
      {"[[a](b)", {plain("[a (b)")}},
      {"[a]](b) [a] (b) [a](b", {plain("[a]](b) [a] (b) [a](b")}},
      {"[a](b))(c)", {plain("a (b))(c)")}},
      {"[l\nm](u\nv)", {plain("l\nm (u\nv)")}},
      {"Zoë **Grüße** `ß`", {plain("Zoë "), bold("Grüße"), plain(" "), code("ß")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecapExporter::inlineSegments(c.text), c.segments) << "text: '" << c.text << "'";
  }
}

// Rewriting links retried every "[" against the rest of the text: a recap of brackets took minutes.
TEST(RecapMarkdown, LinksAreRewrittenInOnePass) {
  for (const std::string unit : {"[", "[a](", "[a]", "](", "[a](b"}) {
    std::string text;
    while (text.size() < 250000) text += unit;
    const auto segments = RecapExporter::inlineSegments(text);
    ASSERT_EQ(segments.size(), 1u) << unit;
    EXPECT_EQ(segments.front().text, text) << unit;
  }
  std::string links;
  for (int i = 0; i < 20000; ++i) links += "[a](b) ";
  const auto segments = RecapExporter::inlineSegments(links);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments.front().text.size(), 20000u * std::string("a (b) ").size());
}

TEST(RecapMarkdown, SegmentsNeverCarryTwoFlags) {
  for (const std::string text : {"***x***", "**`c`**", "*__b__*", "`**b**`", "__*i*__"}) {
    for (const auto& segment : RecapExporter::inlineSegments(text)) {
      EXPECT_LE(int(segment.bold) + int(segment.italic) + int(segment.code), 1) << text;
    }
  }
}

}  // namespace
