// Folder-safe session titles.
#include "core/session/TitleSanitizer.h"

#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

namespace {

bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isTrimmed(char32_t c) {
  return c == U'.' || c == U'-' || c == U' ';
}

// The longest prefix within the byte budget that ends between user-perceived characters; a
// single character larger than the budget is cut between code points rather than dropped whole.
std::string fitBytes(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t count = Text::graphemeCount(text);
  while (count > 0) {
    std::string prefix = Text::graphemePrefix(text, count);
    if (prefix.size() <= maxBytes) return prefix;
    --count;
  }
  return Text::truncateBytes(text, maxBytes);
}

}  // namespace

std::string TitleSanitizer::sanitize(std::string_view title, std::size_t maxBytes, Replacement replacement) {
  const std::u32string input =
      Text::toUtf32(Text::isValidUtf8(title) ? std::string(title) : Text::sanitizeUtf8(title));

  std::u32string replaced;
  for (const char32_t c : input) {
    switch (c) {
      case U'/':
      case U':':
      case U'|':
        replaced += U'-';
        break;
      case U'\\':
        replaced += replacement == Replacement::dashAll ? U'-' : c;
        break;
      case U'"':
      case U'?':
      case U'*':
      case U'<':
      case U'>':
        if (replacement == Replacement::dashAll) replaced += U'-';
        break;
      default:
        if (isControl(c) && !Text::isWhitespaceOrLineBreak(c)) break;
        replaced += c;
    }
  }

  std::u32string joined;
  bool pendingSpace = false;
  for (const char32_t c : replaced) {
    if (Text::isWhitespaceOrLineBreak(c)) {
      pendingSpace = !joined.empty();
      continue;
    }
    if (pendingSpace) joined += U' ';
    pendingSpace = false;
    joined += c;
  }

  std::size_t first = 0;
  std::size_t last = joined.size();
  while (first < last && isTrimmed(joined[first])) ++first;
  while (last > first && isTrimmed(joined[last - 1])) --last;
  const std::string trimmed = Text::fromUtf32(joined.substr(first, last - first));
  if (trimmed.empty()) return fallbackTitle;

  std::string result = fitBytes(Text::graphemePrefix(trimmed, maxTitleCharacters), maxBytes);
  if (result.empty()) return fallbackTitle;
  return result;
}

}  // namespace murmelvane
