// PDF rendering of a recap: the styled text built from the Markdown blocks, and its layout on A4
// pages through Pango and Cairo's PDF surface.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <system_error>

#include "cli/ExportError.h"
#include "cli/RecapExporter.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"

namespace murmelvane::cli {
namespace {

using platform::Text;
using Block = RecapExporter::MarkdownBlock;
using ParagraphStyle = RecapExporter::ParagraphStyle;

constexpr double pageWidth = 595.2;  // A4 rounded down to a tenth of a point
constexpr double pageHeight = 841.8;
constexpr double margin = 54;
constexpr double textWidth = pageWidth - 2 * margin;    // 487.2
constexpr double textHeight = pageHeight - 2 * margin;  // 733.8
constexpr double bodySize = 10.5;
constexpr std::string_view lineSeparator = "\u2028";

bool familyInstalled(std::string_view wanted) {
  PangoFontMap* fontMap = pango_cairo_font_map_get_default();
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(fontMap, &families, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i)
    found = Text::lowercased(pango_font_family_get_name(families[i])) == Text::lowercased(wanted);
  g_free(families);
  return found;
}

bool bodyFamilyInstalled() {
  static const bool installed = familyInstalled(RecapExporter::bodyFontFamily);
  return installed;
}

ParagraphStyle headingStyle(int level, double size) {
  ParagraphStyle style;
  switch (level) {
    case 1:
      style.paragraphSpacingBefore = 0, style.paragraphSpacing = 10;
      break;
    case 2:
      style.paragraphSpacingBefore = 16, style.paragraphSpacing = 7;
      break;
    case 3:
      style.paragraphSpacingBefore = 10, style.paragraphSpacing = 4;
      break;
    default:
      style.paragraphSpacingBefore = 7, style.paragraphSpacing = 3;
      break;
  }
  style.lineSpacing = 1.5;
  style.minimumLineHeight = size * 1.22;
  style.maximumLineHeight = size * 1.35;
  return style;
}

double headingSize(int level) {
  switch (level) {
    case 1:
      return 20;
    case 2:
      return 16;
    case 3:
      return 13.5;
    default:
      return 12;
  }
}

ParagraphStyle paragraphStyle() {
  ParagraphStyle style;
  style.paragraphSpacing = 6;
  style.lineSpacing = 1.5;
  style.minimumLineHeight = 12.81;
  style.maximumLineHeight = 14.175;
  return style;
}

ParagraphStyle codeBlockStyle() {
  ParagraphStyle style;
  style.paragraphSpacingBefore = 5;
  style.paragraphSpacing = 6;
  style.lineSpacing = 1.5;
  style.minimumLineHeight = 11.59;
  style.maximumLineHeight = 12.825;
  return style;
}

constexpr double black = 0;

// The segments of a paragraph or list item: code in the code font, the rest in the body face.
void appendBodySegments(std::string_view text, const ParagraphStyle& style,
                        RecapExporter::AttributedString& to, RecapExporter::Work* work) {
  for (auto& segment : RecapExporter::inlineSegments(text, work)) {
    auto font = segment.code ? RecapExporter::codeFont()
                             : RecapExporter::bodyFont(bodySize, segment.bold, segment.italic);
    to.runs.push_back({std::move(segment.text), std::move(font), black, style});
  }
}

// ---- layout ----

struct Paragraph {
  std::string text;
  struct Span {
    std::size_t begin, end;
    RecapExporter::Font font;
    std::optional<double> white;
  };
  std::vector<Span> spans;
  RecapExporter::Font lineFeedFont;
  ParagraphStyle style;
};

std::vector<Paragraph> paragraphsOf(const RecapExporter::AttributedString& text) {
  std::vector<Paragraph> paragraphs;
  Paragraph current;
  bool open = false;
  for (const auto& run : text.runs) {
    std::string_view rest = run.text;
    while (!rest.empty()) {
      const std::size_t feed = rest.find('\n');
      const std::string_view piece = rest.substr(0, feed);
      if (!open) {
        current = Paragraph{};
        current.style = run.paragraphStyle;
        open = true;
      }
      if (!piece.empty()) {
        current.spans.push_back(
            {current.text.size(), current.text.size() + piece.size(), run.font, run.white});
        current.text += piece;
      }
      current.lineFeedFont = run.font;
      if (feed == std::string_view::npos) break;
      paragraphs.push_back(std::move(current));
      open = false;
      rest.remove_prefix(feed + 1);
    }
  }
  if (open) paragraphs.push_back(std::move(current));
  return paragraphs;
}

PangoFontDescription* describe(const RecapExporter::Font& font) {
  PangoFontDescription* description = pango_font_description_new();
  const std::string fallback = font.family == RecapExporter::codeFontFamily ? ",monospace" : ",sans-serif";
  pango_font_description_set_family(description, (font.family + fallback).c_str());
  pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // Absolute size: device units, which are points on a PDF surface.
  pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
  return description;
}

int pangoUnits(double points) {
  return static_cast<int>(std::lround(points * PANGO_SCALE));
}

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPointer = std::unique_ptr<PangoLayout, LayoutDeleter>;

// The most text handed to the layout engine at once. It shapes the rest of its text again at
// every line break, so one long paragraph given whole costs the square of its length (a 1 MB line
// took minutes); a paragraph is laid out in pieces of about this size instead.
constexpr std::size_t pieceBytes = 4096;

// Lays out `paragraph.text[begin, end)`. The first piece of a paragraph starts with its first
// line; a later piece holds only continuation lines, so it gets their indent and the direction
// the paragraph started with.
LayoutPointer layoutPiece(PangoContext* context, const Paragraph& paragraph, std::size_t begin,
                          std::size_t end, std::optional<PangoDirection> continuing, double& originX) {
  LayoutPointer layout(pango_layout_new(context));
  const ParagraphStyle& style = paragraph.style;
  // Pango indents either the first line (positive) or the others (negative, hanging), measured
  // from the layout's left edge, so the edge sits at the smaller of the two indents. Continuation
  // lines always start at the head indent.
  const double edge = continuing ? style.headIndent : std::min(style.firstLineHeadIndent, style.headIndent);
  originX = margin + edge;
  pango_layout_set_width(layout.get(), pangoUnits(textWidth - edge));
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_indent(layout.get(),
                          continuing ? 0 : pangoUnits(style.firstLineHeadIndent - style.headIndent));
  if (continuing) {
    pango_layout_set_auto_dir(layout.get(), FALSE);
    pango_context_set_base_dir(context, *continuing);
    pango_layout_context_changed(layout.get());
  }

  if (!style.tabStops.empty() || style.defaultTabInterval > 0) {
    std::vector<double> stops;
    for (double stop : style.tabStops) stops.push_back(stop - edge);
    if (style.defaultTabInterval > 0) {
      double next = stops.empty() ? 0 : stops.back();
      for (next = (std::floor(next / style.defaultTabInterval) + 1) * style.defaultTabInterval;
           next <= textWidth - edge; next += style.defaultTabInterval)
        stops.push_back(next);
    }
    PangoTabArray* tabs = pango_tab_array_new(static_cast<int>(stops.size()), FALSE);
    for (std::size_t i = 0; i < stops.size(); ++i)
      pango_tab_array_set_tab(tabs, static_cast<int>(i), PANGO_TAB_LEFT, pangoUnits(stops[i]));
    pango_layout_set_tabs(layout.get(), tabs);
    pango_tab_array_free(tabs);
  }

  PangoFontDescription* lineFeed = describe(paragraph.lineFeedFont);
  pango_layout_set_font_description(layout.get(), lineFeed);
  pango_font_description_free(lineFeed);

  PangoAttrList* attributes = pango_attr_list_new();
  // Pango applies colours run by run, walking the attribute list from its start for each run, so
  // one colour attribute per span is quadratic in the spans of a paragraph (a recap of "*a*a…"
  // took minutes). Black is what the surface draws anyway, so only other colours get an
  // attribute, one per stretch of spans with the same colour.
  std::optional<guint16> colourLevel;
  std::size_t colourBegin = 0, colourEnd = 0;
  auto flushColour = [&] {
    if (colourLevel && *colourLevel != 0) {
      PangoAttribute* colour = pango_attr_foreground_new(*colourLevel, *colourLevel, *colourLevel);
      colour->start_index = static_cast<guint>(colourBegin);
      colour->end_index = static_cast<guint>(colourEnd);
      pango_attr_list_insert(attributes, colour);
    }
    colourLevel.reset();
  };
  // The spans are in text order: those of this piece start at the first that ends after `begin`.
  auto first = std::partition_point(paragraph.spans.begin(), paragraph.spans.end(),
                                    [begin](const Paragraph::Span& span) { return span.end <= begin; });
  for (auto span = first; span != paragraph.spans.end() && span->begin < end; ++span) {
    const std::size_t spanBegin = std::max(span->begin, begin) - begin;
    const std::size_t spanEnd = std::min(span->end, end) - begin;
    PangoFontDescription* description = describe(span->font);
    PangoAttribute* font = pango_attr_font_desc_new(description);
    pango_font_description_free(description);
    font->start_index = static_cast<guint>(spanBegin);
    font->end_index = static_cast<guint>(spanEnd);
    pango_attr_list_insert(attributes, font);
    const double white = span->white.value_or(0);
    const auto level = static_cast<guint16>(std::lround(std::clamp(white, 0.0, 1.0) * 65535));
    if (colourLevel && (*colourLevel != level || colourEnd != spanBegin)) flushColour();
    if (!colourLevel) {
      colourLevel = level;
      colourBegin = spanBegin;
    }
    colourEnd = spanEnd;
  }
  flushColour();
  pango_layout_set_text(layout.get(), paragraph.text.data() + begin, static_cast<int>(end - begin));
  pango_layout_set_attributes(layout.get(), attributes);
  pango_attr_list_unref(attributes);
  return layout;
}

// Where a piece that starts at `begin` ends: `pieceBytes` further on, moved back to the start of
// a UTF-8 character.
std::size_t pieceEnd(const std::string& text, std::size_t begin) {
  std::size_t end = std::min(text.size(), begin + pieceBytes);
  while (end < text.size() && end > begin + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return end;
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Flows the paragraphs over as many pages as they need. A line that cannot be placed even on a
// fresh page ends the document there instead of looping.
void flowParagraphs(cairo_t* cr, const std::vector<Paragraph>& paragraphs, RecapExporter::Work* work) {
  PangoContext* context = pango_cairo_create_context(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);

  // Spans without a colour attribute draw in the source colour: black.
  cairo_set_source_rgb(cr, 0, 0, 0);
  const double top = margin;
  const double bottom = margin + textHeight;
  double y = top;
  bool pageHasContent = false;
  bool stopped = false;

  const PangoDirection startDirection = pango_context_get_base_dir(context);
  for (const Paragraph& paragraph : paragraphs) {
    if (stopped) break;
    const ParagraphStyle& style = paragraph.style;
    // Space above a paragraph is kept only between paragraphs, not at the top of a page.
    if (pageHasContent) y += style.paragraphSpacingBefore;

    // Piece by piece: every line of a piece but its last is placed; the next piece starts where
    // that last line started, so each line breaks where it would in the whole paragraph (lines
    // break from the front, and only the last line of a piece can see where the piece was cut).
    std::size_t begin = 0;
    std::optional<PangoDirection> continuing;
    while (!stopped) {
      const std::size_t end = pieceEnd(paragraph.text, begin);
      const bool lastPiece = end == paragraph.text.size();
      double originX = 0;
      LayoutPointer layout = layoutPiece(context, paragraph, begin, end, continuing, originX);
      const int lineCount = pango_layout_get_line_count(layout.get());
      std::optional<std::size_t> next;
      int index = 0;
      PangoLayoutIter* iterator = pango_layout_get_iter(layout.get());
      do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iterator);
        if (!lastPiece && index == lineCount - 1 && line->start_index > 0) {
          next = begin + static_cast<std::size_t>(line->start_index);
          break;
        }
        ++index;
        if (work) work->layoutBytes += (end - begin) - static_cast<std::size_t>(line->start_index);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iterator, nullptr, &logical);
        const double baselineOffset =
            static_cast<double>(pango_layout_iter_get_baseline(iterator)) / PANGO_SCALE;
        const double lineTop = static_cast<double>(logical.y) / PANGO_SCALE;
        const double naturalHeight = static_cast<double>(logical.height) / PANGO_SCALE;
        const double descent = lineTop + naturalHeight - baselineOffset;
        double height = naturalHeight;
        if (style.minimumLineHeight > 0) height = std::max(height, style.minimumLineHeight);
        if (style.maximumLineHeight > 0) height = std::min(height, style.maximumLineHeight);

        if (y + height > bottom + 1e-6) {
          if (!pageHasContent) {
            stopped = true;  // even a fresh page cannot take this line
            break;
          }
          cairo_show_page(cr);
          y = top;
          pageHasContent = false;
        }
        // Extra height from a minimum line height goes above the glyphs, as in the platform's layout.
        const double baseline = y + height - descent;
        cairo_move_to(cr, originX + static_cast<double>(logical.x) / PANGO_SCALE, baseline);
        pango_cairo_show_layout_line(cr, line);
        y += height + style.lineSpacing;
        pageHasContent = true;
      } while (pango_layout_iter_next_line(iterator));
      pango_layout_iter_free(iterator);
      if (!continuing)
        continuing = pango_layout_get_line_readonly(layout.get(), 0)->resolved_dir == PANGO_DIRECTION_RTL
                         ? PANGO_DIRECTION_RTL
                         : PANGO_DIRECTION_LTR;
      // A piece of one line (a cut inside a run the engine cannot break) is placed whole.
      if (lastPiece) break;
      begin = next.value_or(end);
    }
    pango_context_set_base_dir(context, startDirection);
    y += style.paragraphSpacing;
  }
  cairo_show_page(cr);
  g_object_unref(context);
}

}  // namespace

std::string RecapExporter::AttributedString::string() const {
  std::string text;
  for (const auto& run : runs) text += run.text;
  return text;
}

bool RecapExporter::AttributedString::empty() const {
  return std::all_of(runs.begin(), runs.end(), [](const auto& run) { return run.text.empty(); });
}

RecapExporter::Font RecapExporter::bodyFont(double size, bool bold, bool italic) {
  if (bodyFamilyInstalled()) return Font{std::string(bodyFontFamily), size, bold, italic};
  return Font{std::string(systemFontFamily), size, bold, false};
}

RecapExporter::Font RecapExporter::codeFont() {
  return Font{std::string(codeFontFamily), codeFontSize, false, false};
}

RecapExporter::AttributedString RecapExporter::pdfAttributedString(const std::vector<MarkdownBlock>& blocks,
                                                                   Work* work) {
  AttributedString result;
  for (const Block& block : blocks) {
    switch (block.kind) {
      case Block::Kind::heading: {
        const double size = headingSize(block.level);
        const ParagraphStyle style = headingStyle(block.level, size);
        for (auto& segment : inlineSegments(block.text, work)) {
          auto font = segment.code ? codeFont() : bodyFont(size, true, segment.italic);
          result.runs.push_back({std::move(segment.text), std::move(font), black, style});
        }
        result.runs.push_back({"\n", bodyFont(size, true, false), std::nullopt, style});
        break;
      }
      case Block::Kind::paragraph: {
        const ParagraphStyle style = paragraphStyle();
        appendBodySegments(block.text, style, result, work);
        result.runs.push_back({"\n", bodyFont(bodySize, false, false), std::nullopt, style});
        break;
      }
      case Block::Kind::listItem:
        appendPDFListItem(block.text, block.level, block.ordered, block.number, result, work);
        break;
      case Block::Kind::codeBlock: {
        const ParagraphStyle style = codeBlockStyle();
        for (auto& segment : inlineSegments(block.text, work))
          result.runs.push_back(
              {Text::replaceAll(segment.text, "\n", lineSeparator), codeFont(), black, style});
        result.runs.push_back({"\n", codeFont(), std::nullopt, style});
        break;
      }
      case Block::Kind::horizontalRule:
        appendPDFHorizontalRule(result);
        break;
    }
  }
  return result;
}

void RecapExporter::appendPDFListItem(std::string_view text, int level, bool ordered,
                                      std::optional<std::int64_t> number, AttributedString& to, Work* work) {
  level = std::clamp(level, 0, 8);
  const std::string marker =
      ordered ? std::to_string(number.value_or(1)) + "." : (level % 2 == 0 ? "\u2022" : "\u25E6");
  ParagraphStyle style;
  style.firstLineHeadIndent = 18.0 * level;
  style.headIndent = 18.0 * level + 18;
  style.tabStops = {style.headIndent};
  style.defaultTabInterval = 18;
  style.paragraphSpacing = 3;
  style.lineSpacing = 1.2;
  style.minimumLineHeight = 12.8;
  style.maximumLineHeight = 14.5;

  to.runs.push_back({marker + "\t", bodyFont(bodySize, false, false), black, style});
  appendBodySegments(text, style, to, work);
  to.runs.push_back({"\n", bodyFont(bodySize, false, false), std::nullopt, style});
}

void RecapExporter::appendPDFHorizontalRule(AttributedString& to) {
  ParagraphStyle style;
  style.paragraphSpacingBefore = 8;
  style.paragraphSpacing = 13;
  style.lineSpacing = 0;
  style.minimumLineHeight = 7;
  style.maximumLineHeight = 8;
  std::string line;
  for (int i = 0; i < 56; ++i) line += "\u2500";
  to.runs.push_back({line + "\n", bodyFont(7, false, false), 0.72, style});
}

void RecapExporter::writePDF(const AttributedString& text, const std::filesystem::path& outputPath,
                             Work* work) {
  if (text.empty()) throw ExportError::conversionFailed("The recap is empty.");
  const std::string couldNotCreate = "Could not create PDF at " + outputPath.string() + ".";

  std::string bytes;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendToString, &bytes, pageWidth, pageHeight);
  cairo_t* cr = cairo_create(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw ExportError::conversionFailed(couldNotCreate);
  }
  flowParagraphs(cr, paragraphsOf(text), work);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    throw ExportError::conversionFailed(
        couldNotCreate,
        std::make_shared<CairoError>(static_cast<int>(status), cairo_status_to_string(status)));

  try {
    platform::AtomicFile::write(outputPath, bytes);
  } catch (const Error& error) {
    throw ExportError::conversionFailed(couldNotCreate, std::make_shared<Error>(error));
  }
  std::error_code ignored;
  if (!std::filesystem::exists(outputPath, ignored))
    throw ExportError::conversionFailed("PDF rendering finished but did not create " + outputPath.string() +
                                        ".");
}

}  // namespace murmelvane::cli
