// The recap preview's line reading: nesting levels, bullet and numbered items, the block of each
// line, and the inline Markdown source that starts no block and loads nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/recaps/MarkdownRecapPreview.h"

namespace murmelvane::app {
namespace {

using Kind = RecapPreviewBlock::Kind;

TEST(MarkdownRecapPreviewTest, LevelsBySpacesAndTabs) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"- a", 0}, {"  - a", 1}, {"   - a", 1}, {"\t- a", 2}, {"\t  - a", 3}, {"      - a", 3}, {"\t\t\t\t\t- a", 10},
  };
  for (const auto& [line, level] : cases) EXPECT_EQ(MarkdownRecapPreview::indentLevel(line), level) << line;
  EXPECT_EQ(MarkdownRecapPreview::styleLevel(10), 3);
  EXPECT_EQ(MarkdownRecapPreview::styleLevel(-1), 0);
  EXPECT_EQ(MarkdownRecapPreview::bulletGlyph(0), "\u2022");
  EXPECT_EQ(MarkdownRecapPreview::bulletGlyph(1), "\u25E6");
  EXPECT_EQ(MarkdownRecapPreview::bulletGlyph(2), "\u25AA");
  EXPECT_EQ(MarkdownRecapPreview::bulletGlyph(7), "\u00B7");
}

TEST(MarkdownRecapPreviewTest, BulletAndNumberedItems) {
  using Bullet = MarkdownRecapPreview::BulletItem;
  using Numbered = MarkdownRecapPreview::NumberedItem;
  EXPECT_EQ(MarkdownRecapPreview::bulletItem("- item"), (Bullet{0, "item"}));
  EXPECT_EQ(MarkdownRecapPreview::bulletItem("* item"), (Bullet{0, "item"}));
  EXPECT_EQ(MarkdownRecapPreview::bulletItem("-  item"), (Bullet{0, " item"}));
  EXPECT_EQ(MarkdownRecapPreview::bulletItem("  - 1. step"), (Bullet{1, "1. step"}));
  for (const char* line : {"-item", "+ item", "12. Agree", ""}) {
    EXPECT_EQ(MarkdownRecapPreview::bulletItem(line), std::nullopt) << line;
  }

  EXPECT_EQ(MarkdownRecapPreview::numberedItem("12. Agree budget"), (Numbered{0, "12.", "Agree budget"}));
  EXPECT_EQ(MarkdownRecapPreview::numberedItem("  2024. A year"), (Numbered{1, "2024.", "A year"}));
  EXPECT_EQ(MarkdownRecapPreview::numberedItem("3.  Two blanks"), (Numbered{0, "3.", " Two blanks"}));
  EXPECT_EQ(MarkdownRecapPreview::numberedItem(". Lone dot"), (Numbered{0, ".", "Lone dot"}));
  EXPECT_EQ(MarkdownRecapPreview::numberedItem("٣. Arabic-Indic"), (Numbered{0, "٣.", "Arabic-Indic"}));
  for (const char* line : {"12) Agree", "1.2. Agree", "12.", "12. ", "12.Agree", "- 1. step", "a. b"}) {
    EXPECT_EQ(MarkdownRecapPreview::numberedItem(line), std::nullopt) << line;
  }
}

TEST(MarkdownRecapPreviewTest, OneBlockPerLine) {
  const std::string recap =
      "# Weekly sync\n"
      "## Decisions\r\n"
      "### Notes\n"
      "#Tag\n"
      "#### Deep\n"
      "---\n"
      "  ---  \n"
      "----\n"
      "***\n"
      "\n"
      "- Ship **v2**\n"
      "  * Nested\n"
      "- 1. step\n"
      "12. Agree budget\n"
      "12.\n"
      "Plain *text* line  ";
  const std::vector<RecapPreviewBlock> expected = {
      {Kind::heading, 1, "", "Weekly sync"},
      {Kind::heading, 2, "", "Decisions"},
      {Kind::blank, 0, "", ""},  // CR LF ends two lines
      {Kind::heading, 3, "", "Notes"},
      {Kind::paragraph, 0, "", "#Tag"},
      {Kind::paragraph, 0, "", "#### Deep"},
      {Kind::rule, 0, "", ""},
      {Kind::rule, 0, "", ""},
      {Kind::paragraph, 0, "", "----"},
      {Kind::paragraph, 0, "", "***"},
      {Kind::blank, 0, "", ""},
      {Kind::bullet, 0, "\u2022", "Ship **v2**"},
      {Kind::bullet, 1, "\u25E6", "Nested"},
      {Kind::bullet, 0, "\u2022", "1. step"},
      {Kind::numbered, 0, "12.", "Agree budget"},
      {Kind::paragraph, 0, "", "12."},
      {Kind::paragraph, 0, "", "Plain *text* line"},
  };
  EXPECT_EQ(MarkdownRecapPreview::blocks(recap), expected);
  EXPECT_EQ(MarkdownRecapPreview::blocks(""), (std::vector<RecapPreviewBlock>{{Kind::blank, 0, "", ""}}));
  EXPECT_EQ(MarkdownRecapPreview::blocks("\n\n").size(), 3u);
}

TEST(MarkdownRecapPreviewTest, InlineSourceStartsNoBlockAndLoadsNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Ship **v2** with `code` and [docs](https://example.com)",
       "Ship **v2** with `code` and [docs](https://example.com)"},
      {"# not a heading", "\\# not a heading"},
      {"> quoted", "\\> quoted"},
      {"- item", "\\- item"},
      {"+ item", "\\+ item"},
      {"1. step", "1\\. step"},
      {"2024) year", "2024\\) year"},
      {"```fence", "\\```fence"},
      {"[ref]: https://example.com", "\\[ref]: https://example.com"},
      {"| a | b |", "\\| a | b |"},
      {"===", "\\==="},
      {"<img src=x onerror=y>", "\\<img src=x onerror=y>"},
      {"a <b>bold</b> & &amp; c", "a \\<b>bold\\</b> \\& \\&amp; c"},
      {"see ![chart](https://example.com/c.png)", "see \\!\\[chart](https://example.com/c.png)"},
      {"  two blanks", "\u00A0\u00A0two blanks"},
      {"\tcode?", "\u00A0\u00A0\u00A0\u00A0code?"},
      {" - after a blank", "\u00A0\\- after a blank"},
      {"", ""},
  };
  for (const auto& [text, source] : cases) EXPECT_EQ(MarkdownRecapPreview::inlineMarkdownSource(text), source) << text;
}

}  // namespace
}  // namespace murmelvane::app
