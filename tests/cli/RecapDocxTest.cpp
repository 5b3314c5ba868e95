// The DOCX writer's XML pieces: runs, text elements, escaping, list paragraphs, numbering, and the
// document of an empty recap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/RecapExporter.h"

namespace {

using murmelvane::cli::RecapExporter;
using Block = RecapExporter::MarkdownBlock;

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string rule() {
  std::string line;
  for (int i = 0; i < 56; ++i) line += "\u2500";
  return line;
}

TEST(RecapDocx, EscapingKeepsTheTextAndProducesWellFormedXml) {
  EXPECT_EQ(RecapExporter::xmlEscaped(R"(a & b < c > d "e" 'f')"),
            "a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;");
  EXPECT_EQ(RecapExporter::xmlEscaped("&amp;"), "&amp;amp;");
  EXPECT_EQ(RecapExporter::xmlEscaped("Zoë\t東京 😀"), "Zoë\t東京 😀");
  // Characters XML 1.0 cannot hold at all would make the document unreadable; they are left out.
  EXPECT_EQ(RecapExporter::xmlEscaped("a\x1b[1mb\x01\x7f\uFFFEc\uFFFF"),
            "a[1mb\x7f"
            "c");
  EXPECT_EQ(RecapExporter::xmlEscaped("bad \xff byte"), "bad \uFFFD byte");
}

TEST(RecapDocx, TextElementsBreakLinesInsideOneRun) {
  EXPECT_EQ(RecapExporter::docxTextElements("one"), R"(        <w:t xml:space="preserve">one</w:t>)");
  EXPECT_EQ(RecapExporter::docxTextElements(""), R"(        <w:t xml:space="preserve"></w:t>)");
  EXPECT_EQ(RecapExporter::docxTextElements("a <1>\n\tb\nc"),
            "        <w:t xml:space=\"preserve\">a &lt;1&gt;</w:t>\n"
            "        <w:br/>\n"
            "        <w:t xml:space=\"preserve\">\tb</w:t>\n"
            "        <w:br/>\n"
            "        <w:t xml:space=\"preserve\">c</w:t>");
}

TEST(RecapDocx, RunsCarryFontSizeAndEmphasis) {
  EXPECT_EQ(
      RecapExporter::docxRuns("a **b** *c* `d`", 22, false, false, false),
      "      <w:r>\n"
      "        <w:rPr><w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\" w:cs=\"Aptos\"/><w:sz w:val=\"22\"/>"
      "<w:szCs w:val=\"22\"/></w:rPr>\n"
      "        <w:t xml:space=\"preserve\">a </w:t>\n"
      "      </w:r>\n"
      "      <w:r>\n"
      "        <w:rPr><w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\" w:cs=\"Aptos\"/><w:sz w:val=\"22\"/>"
      "<w:szCs w:val=\"22\"/><w:b/></w:rPr>\n"
      "        <w:t xml:space=\"preserve\">b</w:t>\n"
      "      </w:r>\n"
      "      <w:r>\n"
      "        <w:rPr><w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\" w:cs=\"Aptos\"/><w:sz w:val=\"22\"/>"
      "<w:szCs w:val=\"22\"/></w:rPr>\n"
      "        <w:t xml:space=\"preserve\"> </w:t>\n"
      "      </w:r>\n"
      "      <w:r>\n"
      "        <w:rPr><w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\" w:cs=\"Aptos\"/><w:sz w:val=\"22\"/>"
      "<w:szCs w:val=\"22\"/><w:i/></w:rPr>\n"
      "        <w:t xml:space=\"preserve\">c</w:t>\n"
      "      </w:r>\n"
      "      <w:r>\n"
      "        <w:rPr><w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\" w:cs=\"Aptos\"/><w:sz w:val=\"22\"/>"
      "<w:szCs w:val=\"22\"/></w:rPr>\n"
      "        <w:t xml:space=\"preserve\"> </w:t>\n"
      "      </w:r>\n"
      "      <w:r>\n"
      "        <w:rPr><w:rFonts w:ascii=\"Menlo\" w:hAnsi=\"Menlo\" w:cs=\"Menlo\"/><w:sz w:val=\"20\"/>"
      "<w:szCs w:val=\"20\"/></w:rPr>\n"
      "        <w:t xml:space=\"preserve\">d</w:t>\n"
      "      </w:r>");

  // A heading: everything bold, code capped at 10 pt beside 16 pt text.
  const std::string heading = RecapExporter::docxRuns("Plan `x`", 32, true, false, false);
  EXPECT_NE(heading.find("<w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\" w:cs=\"Aptos\"/><w:sz w:val=\"32\"/>"
                         "<w:szCs w:val=\"32\"/><w:b/></w:rPr>"),
            std::string::npos);
  EXPECT_NE(heading.find("<w:rFonts w:ascii=\"Menlo\" w:hAnsi=\"Menlo\" w:cs=\"Menlo\"/><w:sz w:val=\"20\"/>"
                         "<w:szCs w:val=\"20\"/><w:b/></w:rPr>"),
            std::string::npos);

  // Defaults add to the segment's own flags; code by default takes the smaller of the sizes.
  EXPECT_NE(RecapExporter::docxRuns("x", 19, false, true, true)
                .find("Menlo\"/><w:sz w:val=\"19\"/><w:szCs w:val=\"19\"/><w:i/>"),
            std::string::npos);
}

TEST(RecapDocx, ListParagraphsUseLiteralMarkersAndIndents) {
  struct Case {
    int level;
    bool ordered;
    std::optional<std::int64_t> number;
    std::string indent, firstText;
  };
  const std::vector<Case> cases = {
      {2, true, 3, "720", "3.  item"},
      {0, true, std::nullopt, "0", "1.  item"},
      {0, false, std::nullopt, "0", "\u2022  item"},
      {1, false, std::nullopt, "360", "\u25E6  item"},
      {2, false, std::nullopt, "720", "\u2022  item"},
      {11, false, std::nullopt, "2880", "\u2022  item"},
      {-1, false, std::nullopt, "0", "\u2022  item"},
  };
  for (const auto& c : cases) {
    const std::string paragraph = RecapExporter::docxListParagraph("item", c.level, c.ordered, c.number);
    EXPECT_EQ(paragraph,
              "    <w:p>\n"
              "      <w:pPr>\n"
              "        <w:ind w:left=\"" +
                  c.indent +
                  "\"/>\n"
                  "        <w:spacing w:before=\"0\" w:after=\"70\" w:line=\"276\" w:lineRule=\"auto\"/>\n"
                  "      </w:pPr>\n"
                  "      <w:r>\n"
                  "        <w:rPr><w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\" w:cs=\"Aptos\"/><w:sz "
                  "w:val=\"22\"/>"
                  "<w:szCs w:val=\"22\"/></w:rPr>\n"
                  "        <w:t xml:space=\"preserve\">" +
                  c.firstText +
                  "</w:t>\n"
                  "      </w:r>\n"
                  "    </w:p>")
        << c.level << " " << c.ordered;
  }
  // Markup inside an item is parsed; the marker stays in the first run.
  const std::string bold = RecapExporter::docxListParagraph("**Owner**: Ana", 0, false, std::nullopt);
  EXPECT_NE(bold.find(">\u2022  </w:t>"), std::string::npos);
  EXPECT_NE(bold.find("<w:b/></w:rPr>\n        <w:t xml:space=\"preserve\">Owner</w:t>"), std::string::npos);
}

TEST(RecapDocx, NumberingLevels) {
  EXPECT_EQ(RecapExporter::docxNumberingLevel(0, false),
            "    <w:lvl w:ilvl=\"0\">\n"
            "      <w:start w:val=\"1\"/>\n"
            "      <w:numFmt w:val=\"bullet\"/>\n"
            "      <w:lvlText w:val=\"\u2022\"/>\n"
            "      <w:lvlJc w:val=\"left\"/>\n"
            "      <w:pPr>\n"
            "        <w:tabs><w:tab w:val=\"num\" w:pos=\"360\"/></w:tabs>\n"
            "        <w:ind w:left=\"360\" w:hanging=\"240\"/>\n"
            "      </w:pPr>\n"
            "      <w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/></w:rPr>\n"
            "    </w:lvl>");
  EXPECT_EQ(RecapExporter::docxNumberingLevel(8, true),
            "    <w:lvl w:ilvl=\"8\">\n"
            "      <w:start w:val=\"1\"/>\n"
            "      <w:numFmt w:val=\"decimal\"/>\n"
            "      <w:lvlText w:val=\"%9.\"/>\n"
            "      <w:lvlJc w:val=\"left\"/>\n"
            "      <w:pPr>\n"
            "        <w:tabs><w:tab w:val=\"num\" w:pos=\"3240\"/></w:tabs>\n"
            "        <w:ind w:left=\"3240\" w:hanging=\"240\"/>\n"
            "      </w:pPr>\n"
            "      \n"
            "    </w:lvl>");
  EXPECT_NE(RecapExporter::docxNumberingLevel(1, false).find("<w:lvlText w:val=\"\u25E6\"/>"),
            std::string::npos);

  const std::string numbering = RecapExporter::docxNumbering();
  EXPECT_EQ(count(numbering, "<w:lvl "), 18u);
  EXPECT_EQ(count(numbering, "<w:numFmt w:val=\"decimal\"/>"), 9u);
  EXPECT_LT(numbering.find("w:abstractNumId=\"1\""), numbering.find("w:abstractNumId=\"2\""));
}

TEST(RecapDocx, DocumentOfBlocks) {
  const std::string document = RecapExporter::docxDocument(RecapExporter::normalizedListNumbers(
      RecapExporter::markdownBlocks("# A `c`\ntext\n```\nl1\n*l2*\nl3\n```\n---")));
  // The fenced block is one paragraph: three text elements, two breaks, Menlo 9.5 pt.
  EXPECT_EQ(count(document, "<w:br/>"), 2u);
  EXPECT_NE(document.find("<w:spacing w:before=\"80\" w:after=\"100\" w:line=\"276\" w:lineRule=\"auto\"/>"),
            std::string::npos);
  EXPECT_EQ(count(document, "<w:sz w:val=\"19\"/>"), 3u);  // "l1\n", "l2" italic, "\nl3"
  EXPECT_NE(document.find("<w:sz w:val=\"19\"/><w:szCs w:val=\"19\"/><w:i/></w:rPr>\n"
                          "        <w:t xml:space=\"preserve\">l2</w:t>"),
            std::string::npos);
  // The rule: grey, 6 pt, a plain text element.
  EXPECT_NE(document.find("        <w:t>" + rule() + "</w:t>"), std::string::npos);
  EXPECT_NE(document.find("<w:color w:val=\"C8C8C8\"/>"), std::string::npos);
  EXPECT_NE(document.find("<w:sz w:val=\"12\"/>"), std::string::npos);
  EXPECT_EQ(count(document, "<w:p>"), 4u);
}

TEST(RecapDocx, EmptyRecapGivesABodyWithSectionPropertiesOnly) {
  const std::string document = RecapExporter::docxDocument({});
  EXPECT_EQ(
      document,
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
      "  <w:body>\n"
      "    <w:sectPr>\n"
      "      <w:pgSz w:w=\"12240\" w:h=\"15840\"/>\n"
      "      <w:pgMar w:top=\"1080\" w:right=\"1080\" w:bottom=\"1080\" w:left=\"1080\" w:header=\"720\" "
      "w:footer=\"720\" w:gutter=\"0\"/>\n"
      "    </w:sectPr>\n"
      "  </w:body>\n"
      "</w:document>");
  EXPECT_EQ(RecapExporter::docxDocument(RecapExporter::markdownBlocks(" \n\t\n")), document);
}

}  // namespace
