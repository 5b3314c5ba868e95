// The styled text of a recap's PDF: which face each piece of text gets, how the runs of a block share
// one paragraph style, how list items hang and nest, and how blocks follow each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/RecapExporter.h"

namespace {

using murmelvane::cli::RecapExporter;
using Block = RecapExporter::MarkdownBlock;
using Font = RecapExporter::Font;
using StyledRun = RecapExporter::AttributedRun;

Font body(double size, bool bold = false, bool italic = false) {
  return RecapExporter::bodyFont(size, bold, italic);
}

RecapExporter::AttributedString build(std::vector<Block> blocks) {
  return RecapExporter::pdfAttributedString(blocks);
}

std::vector<std::string> texts(const RecapExporter::AttributedString& text) {
  std::vector<std::string> result;
  for (const auto& run : text.runs) result.push_back(run.text);
  return result;
}

// Every run of one block carries the same paragraph style, and only the closing line feed has no
// colour of its own.
void expectOneParagraph(const RecapExporter::AttributedString& text) {
  ASSERT_FALSE(text.runs.empty());
  for (const auto& run : text.runs) {
    EXPECT_EQ(run.paragraphStyle, text.runs.front().paragraphStyle) << run.text;
    EXPECT_EQ(run.white.has_value(), &run != &text.runs.back()) << run.text;
  }
  EXPECT_EQ(text.runs.back().text, "\n");
  EXPECT_EQ(text.string().find('\n'), text.string().size() - 1);
}

std::string pdfRule() {
  std::string line;
  for (int i = 0; i < 56; ++i) line += "\u2500";
  return line;
}

TEST(RecapPdfText, FontsStandInForThePlatformFaces) {
  // The test machine has the body family; the fallback to the system face drops italics.
  EXPECT_EQ(body(10.5, true, true), (Font{"Liberation Sans", 10.5, true, true}));
  EXPECT_EQ(RecapExporter::codeFont(), (Font{"DejaVu Sans Mono", 9.5, false, false}));
}

TEST(RecapPdfText, HeadingsAreBoldAndShrinkWithTheirLevel) {
  double previousSize = 0;
  for (int level : {1, 2, 3, 4, 6}) {
    SCOPED_TRACE(level);
    const auto text = build({Block::heading(level, "Plan *now* `x`")});
    ASSERT_EQ(texts(text), (std::vector<std::string>{"Plan ", "now", " ", "x", "\n"}));
    expectOneParagraph(text);
    const double size = text.runs[0].font.size;
    EXPECT_EQ(text.runs[0].font, body(size, true));
    EXPECT_EQ(text.runs[1].font, body(size, true, true));     // bold italic face
    EXPECT_EQ(text.runs[3].font, RecapExporter::codeFont());  // code keeps its own size in a heading
    if (level > 1) {
      EXPECT_LE(size, previousSize);
    }
    if (level <= 4) {
      EXPECT_NE(size, previousSize);  // levels beyond 4 share the fourth's size
    }
    EXPECT_GT(size, RecapExporter::bodyFont(10.5, false, false).size);
    previousSize = size;
  }
}

TEST(RecapPdfText, ParagraphRunsFollowTheInlineMarkup) {
  const auto text = build({Block::paragraph("a **b** *c* `d` [e](f)")});
  EXPECT_EQ(texts(text), (std::vector<std::string>{"a ", "b", " ", "c", " ", "d", " e (f)", "\n"}));
  expectOneParagraph(text);
  const std::vector<Font> fonts = {body(10.5), body(10.5, true),          body(10.5), body(10.5, false, true),
                                   body(10.5), RecapExporter::codeFont(), body(10.5), body(10.5)};
  for (std::size_t i = 0; i < fonts.size(); ++i) EXPECT_EQ(text.runs[i].font, fonts[i]) << text.runs[i].text;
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
  const auto top = build({Block::listItem(0, false, std::nullopt, "x")}).runs.at(0).paragraphStyle;
  const auto nested = build({Block::listItem(1, false, std::nullopt, "x")}).runs.at(0).paragraphStyle;
  const double step = nested.firstLineHeadIndent - top.firstLineHeadIndent;
  EXPECT_GT(step, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker + " at level " + std::to_string(c.shownLevel));
    const auto text = build({c.block});
    ASSERT_EQ(texts(text), (std::vector<std::string>{c.marker + "\t", "x", "\n"}));
    expectOneParagraph(text);
    for (const auto& run : text.runs) EXPECT_EQ(run.font, body(10.5));
    // The marker sits at the level's indent and the text wraps under the tab stop after it.
    const auto& style = text.runs[0].paragraphStyle;
    EXPECT_DOUBLE_EQ(style.firstLineHeadIndent, top.firstLineHeadIndent + step * c.shownLevel);
    EXPECT_GT(style.headIndent, style.firstLineHeadIndent);
    EXPECT_EQ(style.tabStops, std::vector<double>{style.headIndent});
  }

  // Inline markup in an item is parsed as in a paragraph.
  const auto text = build({Block::listItem(0, false, std::nullopt, "**Owner**: Zoë")});
  ASSERT_EQ(texts(text), (std::vector<std::string>{"\u2022\t", "Owner", ": Zoë", "\n"}));
  EXPECT_EQ(text.runs[1].font, body(10.5, true));
}

TEST(RecapPdfText, CodeBlocksAreMonospacedAndStayOneParagraph) {
  const auto text = build({Block::codeBlock("let *a* = `1`\n**b**\n[l](u)")});
  // Markers are consumed but every segment is set in plain monospace; inner line feeds become
  // line separators so that only the closing line feed ends the paragraph.
  EXPECT_EQ(texts(text),
            (std::vector<std::string>{"let ", "a", " = ", "1", "\u2028", "b", "\u2028l (u)", "\n"}));
  expectOneParagraph(text);
  for (const StyledRun& run : text.runs) EXPECT_EQ(run.font, RecapExporter::codeFont()) << run.text;
}

TEST(RecapPdfText, RuleIsOneLightGreyRun) {
  const auto text = build({Block::horizontalRule()});
  ASSERT_EQ(text.runs.size(), 1u);
  EXPECT_EQ(text.runs[0].text, pdfRule() + "\n");
  ASSERT_TRUE(text.runs[0].white.has_value());
  EXPECT_GT(*text.runs[0].white, 0.5);  // lighter than mid grey
  EXPECT_LT(text.runs[0].font.size, 10.5);
}

TEST(RecapPdfText, BlocksFollowEachOtherAsParagraphs) {
  const auto text = build(RecapExporter::normalizedListNumbers(
      RecapExporter::markdownBlocks("# T\nintro\n- a\n1. b\n---\n```\nc\n```")));
  EXPECT_EQ(text.string(), "T\nintro\n\u2022\ta\n1.\tb\n" + pdfRule() + "\nc\n");
  EXPECT_TRUE(build({}).empty());
  EXPECT_FALSE(text.empty());
}

}  // namespace
