// The recap's Markdown model: blocks line by line, list numbering, and inline bold/italic/code runs.
#include <charconv>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "cli/RecapExporter.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace murmelvane::cli {
namespace {

using platform::Regex;
using platform::Text;

// The code points of a line, one at a time.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const std::u32string one = Text::toUtf32(text.substr(at, std::min<std::size_t>(4, text.size() - at)));
  // toUtf32 of a cut sequence may decode fewer bytes than it was given: step by the lead byte.
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  at = std::min(text.size(), at + length);
  return one.empty() ? U'\uFFFD' : one.front();
}

// Three or more of "-", "*" and "_", mixed as they come, with white space anywhere between: what
// the pattern ^\s*([-*_]\s*){3,}$ accepts, checked in one pass (a backtracking engine took seconds
// on a long line of "*").
bool isHorizontalRule(std::string_view line) {
  std::size_t markers = 0;
  for (std::size_t at = 0; at < line.size();) {
    const char c = line[at];
    if (c == '-' || c == '*' || c == '_') {
      ++markers;
      ++at;
      continue;
    }
    if (!Text::isWhitespace(nextCodePoint(line, at))) return false;
  }
  return markers >= 3;
}

// "12. text": decimal digits, a dot, white space, then the text; what ^(\d+)\.\s+(.+)$ accepts on
// a trimmed line, without backtracking.
std::optional<std::pair<std::string, std::string>> orderedItem(std::string_view line) {
  const std::size_t dot = line.find('.');
  if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
  const std::string_view digits = line.substr(0, dot);
  static const Regex decimalDigits(R"(^\d+$)");
  if (!decimalDigits.search(digits)) return std::nullopt;
  std::size_t at = dot + 1, textStart = at;
  while (at < line.size() && Text::isWhitespace(nextCodePoint(line, at))) textStart = at;
  if (textStart == dot + 1 || textStart >= line.size()) return std::nullopt;
  return std::pair{std::string(digits), std::string(line.substr(textStart))};
}

// "[label](url)" becomes "label (url)": the label runs from "[" to the first "]", which "(" must
// follow at once; the URL runs to the first ")"; neither may be empty. This is what the pattern
// \[([^\]]+)\]\(([^)]+)\) replaces, in one pass: a backtracking engine retried the label from
// every "[" to the end of the text, which took minutes for a recap full of brackets.
std::string rewrittenLinks(std::string_view text) {
  const std::size_t size = text.size();
  constexpr std::size_t none = std::string_view::npos;
  // The first "]" and the first ")" at or after each position.
  std::vector<std::size_t> nextBracket(size + 1, none), nextParen(size + 1, none);
  for (std::size_t i = size; i-- > 0;) {
    nextBracket[i] = text[i] == ']' ? i : nextBracket[i + 1];
    nextParen[i] = text[i] == ')' ? i : nextParen[i + 1];
  }
  std::string out;
  out.reserve(size);
  std::size_t i = 0;
  while (i < size) {
    if (text[i] == '[') {
      const std::size_t close = nextBracket[i + 1];
      if (close != none && close > i + 1 && close + 1 < size && text[close + 1] == '(') {
        const std::size_t end = nextParen[close + 2];
        if (end != none && end > close + 2) {
          out.append(text.substr(i + 1, close - i - 1));
          out.append(" (");
          out.append(text.substr(close + 2, end - close - 2));
          out.push_back(')');
          i = end + 1;
          continue;
        }
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

// Decimal digits read as a 64-bit integer; nothing on overflow or on digits other than 0-9.
std::optional<std::int64_t> parseNumber(std::string_view digits) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

RecapExporter::MarkdownBlock RecapExporter::MarkdownBlock::heading(int level, std::string text) {
  MarkdownBlock block;
  block.kind = Kind::heading;
  block.level = level;
  block.text = std::move(text);
  return block;
}

RecapExporter::MarkdownBlock RecapExporter::MarkdownBlock::paragraph(std::string text) {
  MarkdownBlock block;
  block.kind = Kind::paragraph;
  block.text = std::move(text);
  return block;
}

RecapExporter::MarkdownBlock RecapExporter::MarkdownBlock::listItem(int level, bool ordered,
                                                                    std::optional<std::int64_t> number,
                                                                    std::string text) {
  MarkdownBlock block;
  block.kind = Kind::listItem;
  block.level = level;
  block.ordered = ordered;
  block.number = number;
  block.text = std::move(text);
  return block;
}

RecapExporter::MarkdownBlock RecapExporter::MarkdownBlock::codeBlock(std::string text) {
  MarkdownBlock block;
  block.kind = Kind::codeBlock;
  block.text = std::move(text);
  return block;
}

RecapExporter::MarkdownBlock RecapExporter::MarkdownBlock::horizontalRule() {
  MarkdownBlock block;
  block.kind = Kind::horizontalRule;
  return block;
}

std::vector<RecapExporter::MarkdownBlock> RecapExporter::markdownBlocks(std::string_view markdown,
                                                                        Work* work) {
  std::vector<MarkdownBlock> blocks;
  bool inCodeBlock = false;
  std::vector<std::string> codeLines;

  for (const std::string& line : Text::splitLines(markdown)) {
    // Each recogniser below reads the line once.
    if (work) work->markdownBytes += line.size() + 1;
    const std::string trimmed = Text::trim(line);
    if (trimmed.starts_with("```")) {
      if (inCodeBlock) {
        if (!codeLines.empty()) blocks.push_back(MarkdownBlock::codeBlock(Text::join(codeLines, "\n")));
        codeLines.clear();
        inCodeBlock = false;
      } else {
        inCodeBlock = true;
        codeLines.clear();
      }
      continue;
    }
    if (inCodeBlock) {
      codeLines.push_back(line);
      continue;
    }
    if (trimmed.empty()) continue;
    if (isHorizontalRule(trimmed)) {
      blocks.push_back(MarkdownBlock::horizontalRule());
    } else if (auto heading = markdownHeading(trimmed)) {
      blocks.push_back(MarkdownBlock::heading(heading->level, std::move(heading->text)));
    } else if (auto item = markdownListItem(line)) {
      blocks.push_back(MarkdownBlock::listItem(std::min(item->level, 8), item->ordered, item->number,
                                               std::move(item->text)));
    } else {
      blocks.push_back(MarkdownBlock::paragraph(trimmed));
    }
  }
  if (inCodeBlock && !codeLines.empty())
    blocks.push_back(MarkdownBlock::codeBlock(Text::join(codeLines, "\n")));
  return blocks;
}

std::optional<RecapExporter::Heading> RecapExporter::markdownHeading(std::string_view line) {
  if (!line.starts_with('#')) return std::nullopt;
  const std::size_t hashes =
      line.find_first_not_of('#') == std::string_view::npos ? line.size() : line.find_first_not_of('#');
  if (hashes < 1 || hashes > 6) return std::nullopt;
  const std::string_view rest = line.substr(hashes);
  if (rest.empty() || rest.front() != ' ') return std::nullopt;
  return Heading{static_cast<int>(hashes), std::string(rest.substr(1))};
}

std::optional<RecapExporter::ListItem> RecapExporter::markdownListItem(std::string_view line) {
  const std::size_t spaces = std::min(line.find_first_not_of(' '), line.size());
  const int level = static_cast<int>(spaces / 2);
  const std::string trimmed = Text::trim(line, Text::Set::whitespace);
  if (trimmed.starts_with("- ") || trimmed.starts_with("* "))
    return ListItem{level, false, std::nullopt, trimmed.substr(2)};
  if (auto item = orderedItem(trimmed)) return ListItem{level, true, parseNumber(item->first), item->second};
  return std::nullopt;
}

std::vector<RecapExporter::MarkdownBlock> RecapExporter::normalizedListNumbers(
    std::vector<MarkdownBlock> blocks) {
  bool previousWasListItem = false;
  std::map<int, std::int64_t> lastNumberAtLevel;
  for (MarkdownBlock& block : blocks) {
    if (block.kind != MarkdownBlock::Kind::listItem) {
      lastNumberAtLevel.clear();
      previousWasListItem = false;
      continue;
    }
    lastNumberAtLevel.erase(lastNumberAtLevel.upper_bound(block.level), lastNumberAtLevel.end());
    if (block.ordered) {
      std::int64_t candidate = block.number.value_or(1);
      if (candidate < 2) candidate = 1;
      if (previousWasListItem) {
        auto last = lastNumberAtLevel.find(block.level);
        // Saturates instead of overflowing on an absurdly large written number.
        if (last != lastNumberAtLevel.end() && last->second >= candidate)
          candidate =
              last->second == std::numeric_limits<std::int64_t>::max() ? last->second : last->second + 1;
      }
      lastNumberAtLevel[block.level] = candidate;
      block.number = candidate;
    }
    previousWasListItem = true;
  }
  return blocks;
}

std::vector<RecapExporter::InlineSegment> RecapExporter::inlineSegments(std::string_view text, Work* work) {
  if (work) work->markdownBytes += text.size();
  const std::string rewritten = rewrittenLinks(text);
  const std::string_view rest(rewritten);
  std::vector<InlineSegment> segments;
  std::string buffer;
  auto flush = [&] {
    if (!buffer.empty()) segments.push_back(InlineSegment{std::move(buffer), false, false, false});
    buffer.clear();
  };
  // Looks for the closing marker after an opening one at `position`; appends the segment and
  // returns where scanning goes on, or nothing when the marker is not closed.
  auto enclosed = [&](std::size_t position, std::string_view marker, bool bold, bool italic,
                      bool code) -> std::optional<std::size_t> {
    const std::size_t start = position + marker.size();
    const std::size_t close = rest.find(marker, start);
    if (work) work->markdownBytes += (close == std::string_view::npos ? rest.size() : close) - position;
    if (close == std::string_view::npos) return std::nullopt;
    flush();
    segments.push_back(InlineSegment{std::string(rest.substr(start, close - start)), bold, italic, code});
    return close + marker.size();
  };

  std::size_t position = 0;
  while (position < rest.size()) {
    const std::string_view here = rest.substr(position);
    std::optional<std::size_t> next;
    if (here.starts_with("**")) {
      next = enclosed(position, "**", true, false, false);
    } else if (here.starts_with("__")) {
      next = enclosed(position, "__", true, false, false);
    } else if (here.starts_with('`')) {
      next = enclosed(position, "`", false, false, true);
    } else if (here.starts_with('*')) {
      next = enclosed(position, "*", false, true, false);
    }
    if (next) {
      position = *next;
    } else {
      if (work) ++work->markdownBytes;
      buffer.push_back(rest[position]);
      ++position;
    }
  }
  flush();
  if (segments.empty()) segments.push_back(InlineSegment{std::string(text), false, false, false});
  return segments;
}

}  // namespace murmelvane::cli
