// Recap export: the small Markdown model of a recap, its PDF rendering, the DOCX writer, and the
// export operation that turns a recap file into a PDF or DOCX file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/recap/RecapExportFormat.h"

namespace murmelvane::cli {

// A namespace without state: every operation is static and may run on any thread.
struct RecapExporter {
  // What an export looked at, for tests that hold it linear in the recap's size: the bytes the
  // Markdown model scanned, and for each line laid out, the bytes of text the layout engine was
  // given from that line's start on (the engine shapes that much again at every line break).
  struct Work {
    std::uint64_t markdownBytes = 0;
    std::uint64_t layoutBytes = 0;
  };

  // ---- Markdown model ----

  // One block of the recap. `level` is the heading level (1-6) or the list nesting level (0-8);
  // `number` is present on ordered items after normalisation (absent when the digits overflow).
  struct MarkdownBlock {
    enum class Kind { heading, paragraph, listItem, codeBlock, horizontalRule };
    Kind kind = Kind::paragraph;
    int level = 0;
    bool ordered = false;
    std::optional<std::int64_t> number;
    std::string text;

    static MarkdownBlock heading(int level, std::string text);
    static MarkdownBlock paragraph(std::string text);
    static MarkdownBlock listItem(int level, bool ordered, std::optional<std::int64_t> number,
                                  std::string text);
    static MarkdownBlock codeBlock(std::string text);
    static MarkdownBlock horizontalRule();
    bool operator==(const MarkdownBlock&) const = default;
  };

  // A run of text with one style; the parser sets at most one of the flags.
  struct InlineSegment {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool operator==(const InlineSegment&) const = default;
  };

  struct Heading {
    int level = 0;
    std::string text;
    bool operator==(const Heading&) const = default;
  };
  struct ListItem {
    int level = 0;
    bool ordered = false;
    std::optional<std::int64_t> number;
    std::string text;
    bool operator==(const ListItem&) const = default;
  };

  // The blocks of a whole Markdown text, in document order; list levels are capped at 8.
  static std::vector<MarkdownBlock> markdownBlocks(std::string_view markdown, Work* work = nullptr);
  // Ordered list numbers made consecutive per level; other blocks restart the count.
  static std::vector<MarkdownBlock> normalizedListNumbers(std::vector<MarkdownBlock> blocks);
  // Takes a trimmed line.
  static std::optional<Heading> markdownHeading(std::string_view line);
  // Takes an untrimmed line; the level is not capped here.
  static std::optional<ListItem> markdownListItem(std::string_view line);
  // Links become "label (url)"; bold, italic and code markers are consumed. Never empty.
  static std::vector<InlineSegment> inlineSegments(std::string_view text, Work* work = nullptr);

  // ---- PDF rendering ----

  // Lengths in PDF points. Zero fields mean the layout's default (no spacing, no line-height bound,
  // no indent, default tabs).
  struct ParagraphStyle {
    double paragraphSpacingBefore = 0;
    double paragraphSpacing = 0;  // after
    double lineSpacing = 0;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    std::vector<double> tabStops;  // left-aligned
    double defaultTabInterval = 0;
    bool operator==(const ParagraphStyle&) const = default;
  };

  // A concrete face: a font family (a fontconfig name), its size in points, bold and italic.
  struct Font {
    std::string family;
    double size = 0;
    bool bold = false;
    bool italic = false;
    bool operator==(const Font&) const = default;
  };

  // One run of the styled text. `white` is the grey level of the foreground colour (0 is black);
  // absent means the default colour (black).
  struct AttributedRun {
    std::string text;
    Font font;
    std::optional<double> white;
    ParagraphStyle paragraphStyle;
    bool operator==(const AttributedRun&) const = default;
  };

  // The styled text of a recap. Every paragraph ends with a line feed; line breaks inside a code
  // block are U+2028 (line separator) so that the block stays one paragraph.
  struct AttributedString {
    std::vector<AttributedRun> runs;
    std::string string() const;
    bool empty() const;
  };

  // The stand-ins for the platform's faces.
  static constexpr std::string_view bodyFontFamily = "Liberation Sans";  // wanted body family
  static constexpr std::string_view systemFontFamily = "DejaVu Sans";    // fallback, no italics
  static constexpr std::string_view codeFontFamily = "DejaVu Sans Mono";
  static constexpr double codeFontSize = 9.5;

  // The body face at that size; the system face (bold kept, italic dropped) when the body family is
  // not installed.
  static Font bodyFont(double size, bool bold, bool italic);
  static Font codeFont();

  static AttributedString pdfAttributedString(const std::vector<MarkdownBlock>& blocks, Work* work = nullptr);
  static void appendPDFListItem(std::string_view text, int level, bool ordered,
                                std::optional<std::int64_t> number, AttributedString& to,
                                Work* work = nullptr);
  static void appendPDFHorizontalRule(AttributedString& to);
  // Lays the text out on A4 pages (595.2 x 841.8 pt, 54 pt margins) and writes the PDF. The file
  // is rendered in memory and replaces `outputPath` in one step, so a failure never leaves a
  // partial file and never removes the file that was there. Throws ExportError.
  static void writePDF(const AttributedString& text, const std::filesystem::path& outputPath,
                       Work* work = nullptr);

  // ---- DOCX writer ----

  struct DocxPart {
    std::string name;
    std::string xml;
  };

  // Writes the recap as a DOCX package (eight stored ZIP parts) that replaces `outputPath` in one
  // step. `now` stamps the core properties and the ZIP entries. Throws the ZIP writer's error, or
  // ExportError when the file is missing afterwards. An empty recap gives a document without
  // paragraphs.
  static void exportDOCX(std::string_view markdown, std::string_view title,
                         const std::filesystem::path& outputPath,
                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  // The eight package parts in package order, as exportDOCX() stores them.
  static std::vector<DocxPart> docxParts(std::string_view markdown, std::string_view title,
                                         std::chrono::system_clock::time_point now);
  static std::string docxDocument(const std::vector<MarkdownBlock>& blocks);
  static std::string docxListParagraph(std::string_view text, int level, bool ordered,
                                       std::optional<std::int64_t> number);
  static std::string docxRuns(std::string_view text, int size, bool defaultBold, bool defaultItalic,
                              bool defaultCode);
  static std::string docxTextElements(std::string_view text);
  static std::string docxNumbering();
  static std::string docxNumberingLevel(int level, bool ordered);
  // XML text escaping of run text and the title: the five entities, and characters XML 1.0 cannot
  // hold (C0 controls other than tab, U+FFFE, U+FFFF) left out.
  static std::string xmlEscaped(std::string_view text);

  // ---- Export ----

  // Reads the recap (UTF-8), creates the output's parent folders and renders the recap in the
  // format. The title of a DOCX is the recap's file name without extension. The output is replaced
  // only when rendering succeeded: on any failure the file that was at `outputPath` is untouched
  // and no partial file is left. Throws murmelvane::Error (reading, folders), ExportError or the
  // ZIP writer's error.
  static void exportRecap(const std::filesystem::path& markdownPath, const std::filesystem::path& outputPath,
                          RecapExportFormat format);
};

}  // namespace murmelvane::cli
