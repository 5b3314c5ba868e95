// The recap preview's line reading and the inline Markdown source of each block.
#include "app/recaps/MarkdownRecapPreview.h"

#include <algorithm>

#include "platform/Text.h"

namespace murmelvane::app {

using platform::Text;

namespace {

std::string trimmedBlanks(std::string_view line) { return Text::trim(line, Text::Set::whitespace); }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int MarkdownRecapPreview::indentLevel(std::string_view line) {
  int count = 0;
  for (char c : line) {
    if (c == ' ') {
      count += 1;
    } else if (c == '\t') {
      count += 4;
    } else {
      break;
    }
  }
  return count / 2;
}

std::optional<MarkdownRecapPreview::BulletItem> MarkdownRecapPreview::bulletItem(std::string_view line) {
  const std::string trimmed = trimmedBlanks(line);
  if (!trimmed.starts_with("- ") && !trimmed.starts_with("* ")) return std::nullopt;
  return BulletItem{indentLevel(line), trimmed.substr(2)};
}

std::optional<MarkdownRecapPreview::NumberedItem> MarkdownRecapPreview::numberedItem(std::string_view line) {
  const std::string trimmed = trimmedBlanks(line);
  const auto blank = trimmed.find(' ');
  if (blank == std::string::npos || blank == 0) return std::nullopt;
  std::string rest = trimmed.substr(blank + 1);
  if (rest.empty()) return std::nullopt;
  const std::string word = trimmed.substr(0, blank);
  if (!word.ends_with('.')) return std::nullopt;
  const std::u32string digits = Text::toUtf32(std::string_view(word).substr(0, word.size() - 1));
  if (!std::all_of(digits.begin(), digits.end(), [](char32_t c) { return Text::isNumeric(c); })) {
    return std::nullopt;
  }
  return NumberedItem{indentLevel(line), word, std::move(rest)};
}

int MarkdownRecapPreview::styleLevel(int level) { return std::clamp(level, 0, 3); }

std::string MarkdownRecapPreview::bulletGlyph(int level) {
  switch (styleLevel(level)) {
    case 0: return "\u2022";
    case 1: return "\u25E6";
    case 2: return "\u25AA";
    default: return "\u00B7";
  }
}

std::vector<RecapPreviewBlock> MarkdownRecapPreview::blocks(std::string_view markdown) {
  std::vector<RecapPreviewBlock> result;
  for (const std::string& line : Text::splitLines(markdown)) {
    const std::string trimmed = trimmedBlanks(line);
    RecapPreviewBlock block;
    if (trimmed.empty()) {
      block.kind = RecapPreviewBlock::Kind::blank;
    } else if (trimmed == "---") {
      block.kind = RecapPreviewBlock::Kind::rule;
    } else if (trimmed.starts_with("### ") || trimmed.starts_with("## ") || trimmed.starts_with("# ")) {
      const auto hashes = trimmed.find(' ');
      block.kind = RecapPreviewBlock::Kind::heading;
      block.level = static_cast<int>(hashes);
      block.text = trimmed.substr(hashes + 1);
    } else if (auto bullet = bulletItem(line)) {
      block.kind = RecapPreviewBlock::Kind::bullet;
      block.level = bullet->level;
      block.marker = bulletGlyph(bullet->level);
      block.text = std::move(bullet->text);
    } else if (auto numbered = numberedItem(line)) {
      block.kind = RecapPreviewBlock::Kind::numbered;
      block.level = numbered->level;
      block.marker = std::move(numbered->marker);
      block.text = std::move(numbered->text);
    } else {
      block.kind = RecapPreviewBlock::Kind::paragraph;
      block.text = trimmed;
    }
    result.push_back(std::move(block));
  }
  return result;
}

std::string MarkdownRecapPreview::inlineMarkdownSource(std::string_view text) {
  std::string source;
  std::size_t i = 0;
  // Leading blanks would be dropped, or make an indented code block; written as non-breaking
  // spaces they keep their width and start no block.
  for (; i < text.size() && (text[i] == ' ' || text[i] == '\t'); ++i) {
    source += text[i] == '\t' ? "\u00A0\u00A0\u00A0\u00A0" : "\u00A0";
  }
  const std::string_view rest = text.substr(i);
  // A block form can begin only here: a heading, quote, list, rule, setext underline, fence,
  // table row or link reference definition. Escaping its first character leaves plain text.
  std::size_t start = 0;
  if (!rest.empty() && std::string_view("#>-+*=_~`|[").find(rest.front()) != std::string_view::npos) {
    source += '\\';
    source += rest.front();
    start = 1;
  } else {
    std::size_t digits = 0;
    while (digits < rest.size() && isAsciiDigit(rest[digits])) ++digits;
    if (digits > 0 && digits < rest.size() && (rest[digits] == '.' || rest[digits] == ')')) {
      source.append(rest.substr(0, digits));
      source += '\\';
      source += rest[digits];
      start = digits + 1;
    }
  }
  for (std::size_t j = start; j < rest.size(); ++j) {
    const char c = rest[j];
    if (c == '<' || c == '&') {
      source += '\\';
      source += c;
    } else if (c == '!' && j + 1 < rest.size() && rest[j + 1] == '[') {
      source += "\\!\\[";
      ++j;
    } else {
      source += c;
    }
  }
  return source;
}

}  // namespace murmelvane::app
