// Text rules over ICU: character sets, trimming, case mapping, folding, slugs and graphemes.
#include "platform/Text.h"
#include "platform/IcuStrings.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace murmelvane::platform {

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at offset i (advancing i); ill-formed sequences give U+FFFD and are
// consumed by their maximal subpart, as ICU and the Unicode standard recommend.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  UChar32 c = 0;
  int32_t offset = static_cast<int32_t>(i);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  U8_NEXT_OR_FFFD(bytes, offset, static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(offset);
  return static_cast<char32_t>(c);
}

// Decodes the code point that ends at offset i (moving i to its start).
char32_t previousCodePoint(std::string_view text, std::size_t& i) {
  UChar32 c = 0;
  int32_t offset = static_cast<int32_t>(i);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  U8_PREV_OR_FFFD(bytes, 0, offset, c);
  i = static_cast<std::size_t>(offset);
  return static_cast<char32_t>(c);
}

void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool inSet(char32_t c, Text::Set set) {
  switch (set) {
    case Text::Set::whitespace:
      return Text::isWhitespace(c);
    case Text::Set::lineBreaks:
      return Text::isLineBreak(c);
    case Text::Set::whitespaceAndLineBreaks:
      return Text::isWhitespaceOrLineBreak(c);
  }
  return false;
}

// Drops every nonspacing mark (category Mn): the accents that NFD splits off their letters.
icu::UnicodeString withoutNonspacingMarks(const icu::UnicodeString& text) {
  icu::UnicodeString out;
  for (int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
    i += U16_LENGTH(c);
  }
  return out;
}

const icu::Normalizer2& nfd() {
  UErrorCode status = U_ZERO_ERROR;
  return *icu::Normalizer2::getNFDInstance(status);
}

const icu::Normalizer2& nfc() {
  UErrorCode status = U_ZERO_ERROR;
  return *icu::Normalizer2::getNFCInstance(status);
}

// A collator and a grapheme iterator per thread: creating them is costly, and sharing one across
// threads would need a lock around every use.
icu::Collator* rootCollator() {
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    // Secondary strength: letters and accents count, case does not.
    made->setStrength(icu::Collator::SECONDARY);
    return made;
  }();
  return collator.get();
}

icu::BreakIterator* graphemeIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::BreakIterator>();
    return made;
  }();
  return iterator.get();
}

// The byte offsets of grapheme boundaries in well-formed UTF-8, up to limit boundaries after 0.
std::vector<std::size_t> graphemeBoundaries(std::string_view text, std::size_t limit) {
  std::vector<std::size_t> boundaries;
  if (text.empty() || limit == 0) return boundaries;
  if (isAscii(text)) {
    // In ASCII every character stands alone but a carriage return before a line feed; this is
    // ICU's answer without building its break iterator, whose data the waiting tray would keep.
    for (std::size_t i = 1; i <= text.size() && boundaries.size() < limit; ++i) {
      if (i < text.size() && text[i - 1] == '\r' && text[i] == '\n') continue;
      boundaries.push_back(i);
    }
    return boundaries;
  }
  icu::BreakIterator* iterator = graphemeIterator();
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (iterator == nullptr || U_FAILURE(status)) {
    // Without ICU data fall back to code points, which is never worse than bytes.
    for (std::size_t i = 0; i < text.size() && boundaries.size() < limit;) {
      nextCodePoint(text, i);
      boundaries.push_back(i);
    }
    if (ut != nullptr) utext_close(ut);
    return boundaries;
  }
  iterator->setText(ut, status);
  iterator->first();
  for (int32_t next = iterator->next(); next != icu::BreakIterator::DONE && boundaries.size() < limit;
       next = iterator->next()) {
    boundaries.push_back(static_cast<std::size_t>(next));
  }
  // Detach the iterator from the text before closing it; the iterator outlives this call.
  static const icu::UnicodeString kEmpty;
  iterator->setText(kEmpty);
  utext_close(ut);
  return boundaries;
}

}  // namespace

bool Text::isWhitespace(char32_t c) {
  if (c == U'\t') return true;
  if (c > 0x10FFFF) return false;
  return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool Text::isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string Text::trim(std::string_view text, Set set) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!inSet(nextCodePoint(text, next), set)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t previous = end;
    if (!inSet(previousCodePoint(text, previous), set)) break;
    end = previous;
  }
  return std::string(text.substr(begin, end - begin));
}

bool Text::isBlank(std::string_view text) {
  return trim(text).empty();
}

std::string Text::singleLine(std::string_view text) {
  std::string flat(text);
  for (char& c : flat) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return trim(flat, Set::whitespaceAndLineBreaks);
}

std::vector<std::string> Text::splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t at = i;
    if (isLineBreak(nextCodePoint(text, i))) {
      lines.emplace_back(text.substr(start, at - start));
      start = i;
    }
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> Text::split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string Text::lowercased(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
  }
  icu::UnicodeString u = toUnicode(text);
  u.toLower(icu::Locale::getRoot());
  return toUtf8(u);
}

std::string Text::uppercased(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out) c = asciiUpper(c);
    return out;
  }
  icu::UnicodeString u = toUnicode(text);
  u.toUpper(icu::Locale::getRoot());
  return toUtf8(u);
}

std::string Text::capitalized(std::string_view text) {
  icu::UnicodeString u = toUnicode(text);
  u.toTitle(nullptr, icu::Locale::getRoot());
  return toUtf8(u);
}

// Decompose, drop the accents, fold case fully (so "ß" and "ẞ" become "ss" and "ﬁ" becomes "fi",
// as a case-insensitive comparison treats them), decompose and drop again (folding can bring
// marks back, as with "İ"), lower-case, compose. The root locale keeps "I" → "i" everywhere,
// Turkish settings included.
std::string Text::fold(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString u = nfd().normalize(toUnicode(text), status);
  u = withoutNonspacingMarks(u);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  u = nfd().normalize(u, status);
  u = withoutNonspacingMarks(u);
  u.toLower(icu::Locale::getRoot());
  u = nfc().normalize(u, status);
  if (U_FAILURE(status)) return lowercased(text);
  return toUtf8(u);
}

bool Text::equalsFolded(std::string_view a, std::string_view b) {
  return fold(a) == fold(b);
}

int Text::compareLocalizedCaseInsensitive(std::string_view a, std::string_view b) {
  icu::Collator* collator = rootCollator();
  if (collator != nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_SUCCESS(status)) return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
  }
  std::string la = lowercased(a), lb = lowercased(b);
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

std::string Text::slug(std::string_view text) {
  // Folding plain ASCII only lowers its case; skipping ICU there keeps long folder lists cheap.
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string folded;
  if (ascii) {
    folded.assign(text);
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    folded = lowercased(fold(text));
  }
  std::string out;
  bool pendingDash = false;
  for (char c : folded) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!keep) {
      pendingDash = true;
      continue;
    }
    if (pendingDash && !out.empty()) out.push_back('-');
    pendingDash = false;
    out.push_back(c);
  }
  return out;
}

std::size_t Text::graphemeCount(std::string_view text) {
  if (!isValidUtf8(text)) return graphemeCount(sanitizeUtf8(text));
  return graphemeBoundaries(text, text.size()).size();
}

std::string Text::graphemePrefix(std::string_view text, std::size_t count) {
  if (!isValidUtf8(text)) return graphemePrefix(sanitizeUtf8(text), count);
  std::vector<std::size_t> boundaries = graphemeBoundaries(text, count);
  if (boundaries.size() < count) return std::string(text);
  return std::string(text.substr(0, boundaries.empty() ? 0 : boundaries.back()));
}

std::string Text::truncateBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t cut = maxBytes;
  // Step back over continuation bytes to the start of the character the cut falls into.
  std::size_t steps = 0;
  while (cut > 0 && steps < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
    ++steps;
  }
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = maxBytes;  // not a character: bytes
  return std::string(text.substr(0, cut));
}

bool Text::isValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string Text::sanitizeUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) appendUtf8(out, nextCodePoint(text, i));
  return out;
}

std::u32string Text::toUtf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out.push_back(nextCodePoint(text, i));
  return out;
}

std::string Text::fromUtf32(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

std::u16string Text::toUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = nextCodePoint(text, i);
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::string Text::fromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, text[i + 1]));
      ++i;
    } else if (U16_IS_SURROGATE(c)) {
      c = kReplacement;  // an unpaired half
    }
    appendUtf8(out, c);
  }
  return out;
}

std::string Text::replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string Text::join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

}  // namespace murmelvane::platform

// Character classes and canonical equivalence.
#include <unicode/uchar.h>
#include <unicode/unorm.h>
#include <unicode/unorm2.h>

namespace murmelvane::platform {

bool Text::isAlphanumeric(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool Text::isMark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

bool Text::isPunctuation(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0; }

bool Text::isNumeric(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool Text::isUppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0; }

bool Text::canonicallyEqual(std::string_view a, std::string_view b, bool ignoringCase) {
  if (a == b) return true;
  const std::u16string ua = toUtf16(a);
  const std::u16string ub = toUtf16(b);
  UErrorCode status = U_ZERO_ERROR;
  const uint32_t options = ignoringCase ? (U_COMPARE_IGNORE_CASE | U_FOLD_CASE_DEFAULT) : 0;
  const int32_t result = unorm_compare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                       static_cast<int32_t>(ub.size()), options, &status);
  if (U_FAILURE(status)) return ua == ub;
  return result == 0;
}

std::string Text::canonicalForm(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return std::string(text);
  const std::u16string source = toUtf16(text);
  std::u16string normalized(source.size() * 3 + 1, u'\0');
  const int32_t length = unorm2_normalize(nfc, source.data(), static_cast<int32_t>(source.size()), normalized.data(),
                                          static_cast<int32_t>(normalized.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  normalized.resize(static_cast<std::size_t>(length));
  return fromUtf16(normalized);
}

}  // namespace murmelvane::platform
