// The styled text of a recap's PDF: fonts, colours and paragraph styles of each kind of block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/RecapExporter.h"

namespace {

using murmelvane::cli::RecapExporter;
using Block = RecapExporter::MarkdownBlock;
using Font = RecapExporter::Font;
using StyledRun = RecapExporter::AttributedRun;
using Style = RecapExporter::ParagraphStyle;

Font body(double size, bool bold = false, bool italic = false) {
  return RecapExporter::bodyFont(size, bold, italic);
}
Font code() {
  return RecapExporter::codeFont();
}

RecapExporter::AttributedString build(std::vector<Block> blocks) {
  return RecapExporter::pdfAttributedString(blocks);
}

TEST(RecapPdfText, FontsStandInForThePlatformFaces) {
  // The test machine has the body family; the fallback to the system face drops italics.
  EXPECT_EQ(body(10.5, true, true), (Font{"Liberation Sans", 10.5, true, true}));
  EXPECT_EQ(code(), (Font{"DejaVu Sans Mono", 9.5, false, false}));
}

TEST(RecapPdfText, HeadingsAreBoldAtTheirLevelsSize) {
  struct Case {
    int level;
    double size, before, after;
  };
  for (const Case& c :
       std::vector<Case>{{1, 20, 0, 10}, {2, 16, 16, 7}, {3, 13.5, 10, 4}, {4, 12, 7, 3}, {6, 12, 7, 3}}) {
    auto text = build({Block::heading(c.level, "Plan *now* `x`")});
    Style style;
    style.paragraphSpacingBefore = c.before;
    style.paragraphSpacing = c.after;
    style.lineSpacing = 1.5;
    style.minimumLineHeight = c.size * 1.22;
    style.maximumLineHeight = c.size * 1.35;
    const std::vector<StyledRun> expected = {
        {"Plan ", body(c.size, true), 0.0, style},
        {"now", body(c.size, true, true), 0.0, style},  // bold italic face
        {" ", body(c.size, true), 0.0, style},
        {"x", code(), 0.0, style},  // code keeps 9.5 pt in a heading
        {"\n", body(c.size, true), std::nullopt, style},
    };
    EXPECT_EQ(text.runs, expected) << "level " << c.level;
  }
}

TEST(RecapPdfText, ParagraphRunsCarryOneStyleEach) {
  auto text = build({Block::paragraph("a **b** *c* `d` [e](f)")});
  Style style;
  style.paragraphSpacing = 6;
  style.lineSpacing = 1.5;
  style.minimumLineHeight = 12.81;
  style.maximumLineHeight = 14.175;
  const std::vector<StyledRun> expected = {
      {"a ", body(10.5), 0.0, style},     {"b", body(10.5, true), 0.0, style},
      {" ", body(10.5), 0.0, style},      {"c", body(10.5, false, true), 0.0, style},
      {" ", body(10.5), 0.0, style},      {"d", code(), 0.0, style},
      {" e (f)", body(10.5), 0.0, style}, {"\n", body(10.5), std::nullopt, style},
  };
  EXPECT_EQ(text.runs, expected);
}

TEST(RecapPdfText, ListItemsHangTheirTextAfterTheMarker) {
  struct Case {
    Block block;
    std::string marker;
    int shownLevel;
  };
  const std::vector<Case> cases = {
      {Block::listItem(0, false, std::nullopt, "x"), "\u2022", 0},
      {Block::listItem(1, false, std::nullopt, "x"), "\u25E6", 1},
      {Block::listItem(2, false, std::nullopt, "x"), "\u2022", 2},
      {Block::listItem(12, false, std::nullopt, "x"), "\u2022", 8},
      {Block::listItem(-3, false, std::nullopt, "x"), "\u2022", 0},
      {Block::listItem(1, true, 3, "x"), "3.", 1},
      {Block::listItem(0, true, std::nullopt, "x"), "1.", 0},
  };
  for (const auto& c : cases) {
    auto text = build({c.block});
    ASSERT_EQ(text.runs.size(), 3u);
    Style style;
    style.firstLineHeadIndent = 18.0 * c.shownLevel;
    style.headIndent = 18.0 * c.shownLevel + 18;
    style.tabStops = {style.headIndent};
    style.defaultTabInterval = 18;
    style.paragraphSpacing = 3;
    style.lineSpacing = 1.2;
    style.minimumLineHeight = 12.8;
    style.maximumLineHeight = 14.5;
    EXPECT_EQ(text.runs[0], (StyledRun{c.marker + "\t", body(10.5), 0.0, style})) << c.marker;
    EXPECT_EQ(text.runs[1], (StyledRun{"x", body(10.5), 0.0, style}));
    EXPECT_EQ(text.runs[2], (StyledRun{"\n", body(10.5), std::nullopt, style}));
  }

  // Inline markup in an item is parsed as in a paragraph.
  auto text = build({Block::listItem(0, false, std::nullopt, "**Owner**: Zoë")});
  ASSERT_EQ(text.runs.size(), 4u);
  EXPECT_EQ(text.runs[1].text, "Owner");
  EXPECT_EQ(text.runs[1].font, body(10.5, true));
  EXPECT_EQ(text.runs[2].text, ": Zoë");
}

TEST(RecapPdfText, CodeBlocksAreMonospacedAndStayOneParagraph) {
  auto text = build({Block::codeBlock("let *a* = `1`\n**b**\n[l](u)")});
  Style style;
  style.paragraphSpacingBefore = 5;
  style.paragraphSpacing = 6;
  style.lineSpacing = 1.5;
  style.minimumLineHeight = 11.59;
  style.maximumLineHeight = 12.825;
  // Markers are consumed but every segment is set in plain monospace; inner line feeds become
  // line separators so that only the closing line feed ends the paragraph.
  const std::vector<StyledRun> expected = {
      {"let ", code(), 0.0, style},        {"a", code(), 0.0, style},           {" = ", code(), 0.0, style},
      {"1", code(), 0.0, style},           {"\u2028", code(), 0.0, style},      {"b", code(), 0.0, style},
      {"\u2028l (u)", code(), 0.0, style}, {"\n", code(), std::nullopt, style},
  };
  EXPECT_EQ(text.runs, expected);
  EXPECT_EQ(text.string().find('\n'), text.string().size() - 1);
}

TEST(RecapPdfText, RuleIsOneLightGreyRun) {
  auto text = build({Block::horizontalRule()});
  Style style;
  style.paragraphSpacingBefore = 8;
  style.paragraphSpacing = 13;
  style.minimumLineHeight = 7;
  style.maximumLineHeight = 8;
  std::string line;
  for (int i = 0; i < 56; ++i) line += "\u2500";
  EXPECT_EQ(text.runs, (std::vector<StyledRun>{{line + "\n", body(7), 0.72, style}}));
}

TEST(RecapPdfText, BlocksFollowEachOtherAsParagraphs) {
  auto text = build(RecapExporter::normalizedListNumbers(
      RecapExporter::markdownBlocks("# T\nintro\n- a\n1. b\n---\n```\nc\n```")));
  EXPECT_EQ(
      text.string(), "T\nintro\n\u2022\ta\n1.\tb\n" + [] {
        std::string line;
        for (int i = 0; i < 56; ++i) line += "\u2500";
        return line;
      }() + "\nc\n");
  EXPECT_TRUE(build({}).empty());
  EXPECT_FALSE(text.empty());
}

}  // namespace
