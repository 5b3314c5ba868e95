// The DOCX writer: WordprocessingML parts generated from fixed templates and stored in a ZIP package.
#include <algorithm>
#include <system_error>

#include "cli/ExportError.h"
#include "cli/RecapExporter.h"
#include "platform/Dates.h"
#include "platform/Text.h"
#include "platform/Zip.h"

namespace murmelvane::cli {
namespace {

using platform::Text;
using Block = RecapExporter::MarkdownBlock;

constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view mainNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::string contentTypes() {
  std::string xml(declaration);
  xml += R"(
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
  <Default Extension="xml" ContentType="application/xml"/>
  <Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
  <Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>
  <Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>
  <Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>
  <Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>
</Types>)";
  return xml;
}

std::string packageRelationships() {
  std::string xml(declaration);
  xml += R"(
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
  <Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>
  <Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>
</Relationships>)";
  return xml;
}

std::string documentRelationships() {
  std::string xml(declaration);
  xml += R"(
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
  <Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>
</Relationships>)";
  return xml;
}

std::string styles() {
  std::string xml(declaration);
  xml += "\n<w:styles xmlns:w=\"" + std::string(mainNamespace) + "\">";
  xml += R"(
  <w:style w:type="paragraph" w:default="1" w:styleId="Normal">
    <w:name w:val="Normal"/>
    <w:qFormat/>
    <w:pPr>
      <w:spacing w:line="276" w:lineRule="auto"/>
    </w:pPr>
    <w:rPr>
      <w:rFonts w:ascii="Aptos" w:hAnsi="Aptos" w:cs="Aptos"/>
      <w:sz w:val="22"/>
      <w:szCs w:val="22"/>
    </w:rPr>
  </w:style>
</w:styles>)";
  return xml;
}

std::string coreProperties(std::string_view title, std::chrono::system_clock::time_point now) {
  const std::string timestamp = platform::Dates::iso8601(now);
  std::string xml(declaration);
  xml += R"(
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <dc:title>)";
  xml += RecapExporter::xmlEscaped(title);
  xml += R"(</dc:title>
  <dc:creator>Murmelvane</dc:creator>
  <cp:lastModifiedBy>Murmelvane</cp:lastModifiedBy>
  <dcterms:created xsi:type="dcterms:W3CDTF">)";
  xml += timestamp;
  xml += R"(</dcterms:created>
  <dcterms:modified xsi:type="dcterms:W3CDTF">)";
  xml += timestamp;
  xml += R"(</dcterms:modified>
</cp:coreProperties>)";
  return xml;
}

std::string extendedProperties() {
  std::string xml(declaration);
  xml += R"(
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">
  <Application>Murmelvane</Application>
</Properties>)";
  return xml;
}

std::string spacing(int before, int after, int line) {
  return "<w:spacing w:before=\"" + std::to_string(before) + "\" w:after=\"" + std::to_string(after) +
         "\" w:line=\"" + std::to_string(line) + "\" w:lineRule=\"auto\"/>";
}

// Headings, paragraphs and code blocks: spacing, then one run per inline segment.
std::string textParagraph(int before, int after, const std::string& runs) {
  return "    <w:p>\n      <w:pPr>\n        " + spacing(before, after, 276) + "\n      </w:pPr>\n" + runs +
         "\n    </w:p>";
}

std::string ruleParagraph() {
  std::string rule;
  for (int i = 0; i < 56; ++i) rule += "\u2500";
  return "    <w:p>\n      <w:pPr>\n        " + spacing(90, 180, 120) +
         "\n      </w:pPr>\n      <w:r>\n        <w:rPr>\n"
         "          <w:rFonts w:ascii=\"Helvetica Neue\" w:hAnsi=\"Helvetica Neue\" w:cs=\"Helvetica "
         "Neue\"/>\n"
         "          <w:color w:val=\"C8C8C8\"/>\n          <w:sz w:val=\"12\"/>\n          <w:szCs "
         "w:val=\"12\"/>\n"
         "        </w:rPr>\n        <w:t>" +
         rule + "</w:t>\n      </w:r>\n    </w:p>";
}

struct HeadingMetrics {
  int before, after, size;
};

HeadingMetrics headingMetrics(int level) {
  switch (level) {
    case 1:
      return {0, 180, 32};
    case 2:
      return {260, 120, 28};
    case 3:
      return {180, 80, 24};
    default:
      return {140, 60, 22};
  }
}

// A code point of XML 1.0's Char production (tab, line feed and carriage return among the controls).
bool isXmlChar(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

std::string RecapExporter::xmlEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  const std::string valid = Text::isValidUtf8(text) ? std::string(text) : Text::sanitizeUtf8(text);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    switch (byte) {
      case '&':
        escaped += "&amp;";
        continue;
      case '<':
        escaped += "&lt;";
        continue;
      case '>':
        escaped += "&gt;";
        continue;
      case '"':
        escaped += "&quot;";
        continue;
      case '\'':
        escaped += "&apos;";
        continue;
      default:
        break;
    }
    if (byte < 0x20 && !isXmlChar(byte)) continue;
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
    if (byte == 0xEF && i + 2 < valid.size() && static_cast<unsigned char>(valid[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(valid[i + 2]) == 0xBE ||
         static_cast<unsigned char>(valid[i + 2]) == 0xBF)) {
      i += 2;
      continue;
    }
    escaped.push_back(valid[i]);
  }
  return escaped;
}

std::string RecapExporter::docxTextElements(std::string_view text) {
  std::vector<std::string> elements;
  bool first = true;
  for (const std::string& line : Text::splitLines(text)) {
    if (!first) elements.push_back("        <w:br/>");
    first = false;
    elements.push_back("        <w:t xml:space=\"preserve\">" + xmlEscaped(line) + "</w:t>");
  }
  return Text::join(elements, "\n");
}

std::string RecapExporter::docxRuns(std::string_view text, int size, bool defaultBold, bool defaultItalic,
                                    bool defaultCode) {
  std::vector<std::string> runs;
  for (const InlineSegment& segment : inlineSegments(text)) {
    const bool code = segment.code || defaultCode;
    const std::string font = code ? "Menlo" : "Aptos";
    const std::string points = std::to_string(code ? std::min(size, 20) : size);
    std::string properties = "<w:rPr><w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\"" + font + "\" w:cs=\"" +
                             font + "\"/><w:sz w:val=\"" + points + "\"/><w:szCs w:val=\"" + points + "\"/>";
    if (defaultBold || segment.bold) properties += "<w:b/>";
    if (defaultItalic || segment.italic) properties += "<w:i/>";
    properties += "</w:rPr>";
    runs.push_back("      <w:r>\n        " + properties + "\n" + docxTextElements(segment.text) +
                   "\n      </w:r>");
  }
  return Text::join(runs, "\n");
}

std::string RecapExporter::docxListParagraph(std::string_view text, int level, bool ordered,
                                             std::optional<std::int64_t> number) {
  level = std::clamp(level, 0, 8);
  const std::string marker =
      ordered ? std::to_string(number.value_or(1)) + "." : (level % 2 == 0 ? "\u2022" : "\u25E6");
  return "    <w:p>\n      <w:pPr>\n        <w:ind w:left=\"" + std::to_string(360 * level) +
         "\"/>\n        " + spacing(0, 70, 276) + "\n      </w:pPr>\n" +
         docxRuns(marker + "  " + std::string(text), 22, false, false, false) + "\n    </w:p>";
}

std::string RecapExporter::docxDocument(const std::vector<MarkdownBlock>& blocks) {
  std::vector<std::string> paragraphs;
  for (const Block& block : blocks) {
    switch (block.kind) {
      case Block::Kind::heading: {
        const HeadingMetrics metrics = headingMetrics(block.level);
        paragraphs.push_back(textParagraph(metrics.before, metrics.after,
                                           docxRuns(block.text, metrics.size, true, false, false)));
        break;
      }
      case Block::Kind::paragraph:
        paragraphs.push_back(textParagraph(0, 100, docxRuns(block.text, 22, false, false, false)));
        break;
      case Block::Kind::listItem:
        paragraphs.push_back(docxListParagraph(block.text, block.level, block.ordered, block.number));
        break;
      case Block::Kind::codeBlock:
        paragraphs.push_back(textParagraph(80, 100, docxRuns(block.text, 19, false, false, true)));
        break;
      case Block::Kind::horizontalRule:
        paragraphs.push_back(ruleParagraph());
        break;
    }
  }
  std::string xml(declaration);
  xml += "\n<w:document xmlns:w=\"" + std::string(mainNamespace) + "\">\n  <w:body>\n";
  if (!paragraphs.empty()) xml += Text::join(paragraphs, "\n") + "\n";
  xml += R"(    <w:sectPr>
      <w:pgSz w:w="12240" w:h="15840"/>
      <w:pgMar w:top="1080" w:right="1080" w:bottom="1080" w:left="1080" w:header="720" w:footer="720" w:gutter="0"/>
    </w:sectPr>
  </w:body>
</w:document>)";
  return xml;
}

std::string RecapExporter::docxNumberingLevel(int level, bool ordered) {
  const std::string indent = std::to_string(360 * (level + 1));
  const std::string text =
      ordered ? "%" + std::to_string(level + 1) + "." : (level % 2 == 1 ? "\u25E6" : "\u2022");
  return "    <w:lvl w:ilvl=\"" + std::to_string(level) + "\">\n" + "      <w:start w:val=\"1\"/>\n" +  //
         "      <w:numFmt w:val=\"" + (ordered ? "decimal" : "bullet") + "\"/>\n" +                     //
         "      <w:lvlText w:val=\"" + text + "\"/>\n" +                                                //
         "      <w:lvlJc w:val=\"left\"/>\n" +                                                          //
         "      <w:pPr>\n" +                                                                            //
         "        <w:tabs><w:tab w:val=\"num\" w:pos=\"" + indent + "\"/></w:tabs>\n" +                 //
         "        <w:ind w:left=\"" + indent + "\" w:hanging=\"240\"/>\n" +                             //
         "      </w:pPr>\n" +                                                                           //
         "      " +
         (ordered ? ""
                  : "<w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/></w:rPr>") +
         "\n    </w:lvl>";
}

std::string RecapExporter::docxNumbering() {
  auto abstractNumbering = [](int id, bool ordered) {
    std::vector<std::string> levels;
    for (int level = 0; level <= 8; ++level) levels.push_back(docxNumberingLevel(level, ordered));
    return "  <w:abstractNum w:abstractNumId=\"" + std::to_string(id) +
           "\">\n    <w:multiLevelType w:val=\"hybridMultilevel\"/>\n" + Text::join(levels, "\n") +
           "\n  </w:abstractNum>\n";
  };
  std::string xml(declaration);
  xml += "\n<w:numbering xmlns:w=\"" + std::string(mainNamespace) + "\">\n";
  xml += abstractNumbering(1, false);
  xml += abstractNumbering(2, true);
  xml += "  <w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>\n";
  xml += "  <w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>\n";
  xml += "</w:numbering>";
  return xml;
}

std::vector<RecapExporter::DocxPart> RecapExporter::docxParts(std::string_view markdown,
                                                              std::string_view title,
                                                              std::chrono::system_clock::time_point now) {
  const auto blocks = normalizedListNumbers(markdownBlocks(markdown));
  return {
      {"[Content_Types].xml", contentTypes()},
      {"_rels/.rels", packageRelationships()},
      {"word/_rels/document.xml.rels", documentRelationships()},
      {"word/styles.xml", styles()},
      {"word/numbering.xml", docxNumbering()},
      {"word/document.xml", docxDocument(blocks)},
      {"docProps/core.xml", coreProperties(title, now)},
      {"docProps/app.xml", extendedProperties()},
  };
}

void RecapExporter::exportDOCX(std::string_view markdown, std::string_view title,
                               const std::filesystem::path& outputPath,
                               std::chrono::system_clock::time_point now) {
  std::vector<platform::ZipWriter::Entry> entries;
  for (auto& part : docxParts(markdown, title, now))
    entries.push_back({std::move(part.name), std::move(part.xml)});
  platform::ZipWriter::write(entries, outputPath, now);
  std::error_code ignored;
  if (!std::filesystem::exists(outputPath, ignored))
    throw ExportError::conversionFailed("DOCX rendering finished but did not create " + outputPath.string() +
                                        ".");
}

}  // namespace murmelvane::cli
