// Text rules shared by every component: the white-space and line-break sets, single-line form,
// folding, slugs and grapheme-based lengths. All text is UTF-8; invalid sequences are treated as
// U+FFFD. Folding is always done in the en_US_POSIX locale, never the user's, so both programs agree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::platform {

struct Text {
  // Spaces and tabs, including the Unicode space separators (category Zs).
  static bool isWhitespace(char32_t c);
  // LF, VT, FF, CR, U+0085, U+2028, U+2029.
  static bool isLineBreak(char32_t c);
  static bool isWhitespaceOrLineBreak(char32_t c) { return isWhitespace(c) || isLineBreak(c); }

  enum class Set { whitespace, lineBreaks, whitespaceAndLineBreaks };
  // Removes leading and trailing characters of the set only.
  static std::string trim(std::string_view text, Set set = Set::whitespaceAndLineBreaks);
  static bool isBlank(std::string_view text);  // empty after trimming white space and line breaks

  // Line feeds, then carriage returns, become spaces; then white space and line breaks are trimmed.
  static std::string singleLine(std::string_view text);

  // The pieces between single line-break characters (CR LF yields an extra empty piece).
  static std::vector<std::string> splitLines(std::string_view text);
  // Splits at every occurrence of the separator (empty pieces kept).
  static std::vector<std::string> split(std::string_view text, std::string_view separator);

  // Locale-independent full Unicode case mapping (root locale): "ß" upper-cases to "SS", "İ"
  // lower-cases to "i" + U+0307, and a Turkish default locale changes nothing.
  static std::string lowercased(std::string_view text);
  static std::string uppercased(std::string_view text);
  // Each word's first letter in title case and its other letters lower case (root locale, words
  // by ICU's word boundaries): "claude code" → "Claude Code", "OPENAI" → "Openai".
  static std::string capitalized(std::string_view text);
  // Case- and diacritic-insensitive folding in en_US_POSIX, then lower-casing: canonical
  // decomposition, nonspacing marks (Mn) removed, full case folding ("ß" → "ss", "ﬁ" → "fi"),
  // lower case, NFC. "Ärger" → "arger", "İstanbul" → "istanbul"; letters that are not a base
  // letter plus a mark ("ø", "ł", "ı") stay.
  static std::string fold(std::string_view text);
  // Equality after fold().
  static bool equalsFolded(std::string_view a, std::string_view b);
  // Case-insensitive comparison in root collation order at secondary strength (accents count,
  // case does not; "é" sorts beside "e"): <0, 0, >0.
  static int compareLocalizedCaseInsensitive(std::string_view a, std::string_view b);

  // Character classes of single scalars, as the desktop's character sets define them.
  static bool isAlphanumeric(char32_t c);  // categories L*, M*, N*
  static bool isMark(char32_t c);          // categories M*
  static bool isPunctuation(char32_t c);   // categories P*
  static bool isNumeric(char32_t c);       // any numeric type (digits, fractions, numerals)
  static bool isUppercase(char32_t c);     // the Uppercase property

  // Canonical equivalence (NFC), optionally ignoring case, as the desktop's string comparison does.
  static bool canonicallyEqual(std::string_view a, std::string_view b, bool ignoringCase = false);
  static std::string canonicalForm(std::string_view text);  // NFC

  // The folder slug rule: fold, lower-case, every run of characters other than a-z and 0-9
  // becomes one "-", then "-" is trimmed from both ends. May return "".
  static std::string slug(std::string_view text);

  // Counts and cuts in user-perceived characters (extended grapheme clusters).
  static std::size_t graphemeCount(std::string_view text);
  static std::string graphemePrefix(std::string_view text, std::size_t count);
  // Cuts to at most maxBytes bytes without splitting a UTF-8 sequence (graphemes may be split).
  static std::string truncateBytes(std::string_view text, std::size_t maxBytes);

  static bool isValidUtf8(std::string_view text);
  // Replaces invalid UTF-8 sequences with U+FFFD.
  static std::string sanitizeUtf8(std::string_view text);
  static std::u32string toUtf32(std::string_view text);
  static std::string fromUtf32(std::u32string_view text);
  static std::u16string toUtf16(std::string_view text);
  static std::string fromUtf16(std::u16string_view text);

  static bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
  static bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
  static bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
  }
  static std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
  static std::string join(const std::vector<std::string>& parts, std::string_view separator);
};

}  // namespace murmelvane::platform
