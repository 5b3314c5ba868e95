// The recap preview's reading of a recap, line by line: each line is one block (blank, rule,
// heading, bullet or numbered item, paragraph) with its nesting level, marker and text, and each
// block's text is handed to the view as inline Markdown source that the view's Markdown text
// shows without making blocks of it and without loading anything (block starts, raw HTML and
// images are escaped and show as the text written). Plain functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::app {

struct RecapPreviewBlock {
  enum class Kind { blank, rule, heading, bullet, numbered, paragraph };
  Kind kind = Kind::paragraph;
  // Headings: 1 to 3. List items: the nesting level as counted (not capped).
  int level = 0;
  // Bullet items: the level's glyph; numbered items: the marker word as written ("12.").
  std::string marker;
  // The text as written (inline Markdown not yet applied).
  std::string text;
  bool operator==(const RecapPreviewBlock&) const = default;
};

struct MarkdownRecapPreview {
  struct BulletItem {
    int level = 0;
    std::string text;
    bool operator==(const BulletItem&) const = default;
  };
  struct NumberedItem {
    int level = 0;
    std::string marker;
    std::string text;
    bool operator==(const NumberedItem&) const = default;
  };

  // The leading spaces and tabs, a tab counting 4 and a space 1, halved and rounded down.
  static int indentLevel(std::string_view line);
  // "- " or "* " after trimming white space other than line breaks.
  static std::optional<BulletItem> bulletItem(std::string_view line);
  // A first word of numeric characters ending in "." (a lone "." passes), then a blank and text.
  static std::optional<NumberedItem> numberedItem(std::string_view line);
  // The list style's level: 0 to 3 (below 0 counts as 0, above 3 as 3).
  static int styleLevel(int level);
  // The marker glyph of a bullet item at that level.
  static std::string bulletGlyph(int level);

  // One block per line; every line break character ends a line (CR LF leaves an empty line).
  static std::vector<RecapPreviewBlock> blocks(std::string_view markdown);

  // The text as Markdown source whose only effect is inline: a leading run of blanks is kept as
  // non-breaking spaces, the first character of any block form is escaped, and every "<", "&" and
  // the "![" of an image are escaped, so raw HTML, entities and images show as written.
  static std::string inlineMarkdownSource(std::string_view text);
};

}  // namespace murmelvane::app
