// Regular expressions over ICU: matching runs on UTF-16, offsets are mapped back to UTF-8 bytes.
#include "platform/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/Error.h"
#include "platform/IcuStrings.h"

namespace murmelvane::platform {

RegexError::RegexError(int code, std::string description) : Error("Regex", code, std::move(description)) {}

namespace {

// The searched text as UTF-16 with, for every code unit, the byte offset in the original UTF-8
// where its character starts (plus one entry for the end). Ill-formed bytes become U+FFFD but keep
// their own offsets, so groups still point into the caller's text.
struct Subject {
  icu::UnicodeString units;
  std::vector<std::size_t> byteAt;

  explicit Subject(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    byteAt.reserve(text.size() + 1);
    for (int32_t i = 0; i < length;) {
      auto start = static_cast<std::size_t>(i);
      UChar32 c = 0;
      U8_NEXT_OR_FFFD(bytes, i, length, c);
      units.append(c);
      byteAt.push_back(start);
      if (U16_LENGTH(c) == 2) byteAt.push_back(start);
    }
    byteAt.push_back(text.size());
  }
};

uint32_t icuFlags(unsigned options) {
  uint32_t flags = 0;
  if (options & Regex::caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options & Regex::allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
  if (options & Regex::dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
  if (options & Regex::anchorsMatchLines) flags |= UREGEX_MULTILINE;
  if (options & Regex::useUnicodeWordBoundaries) flags |= UREGEX_UWORD;
  return flags;
}

Regex::Match currentMatch(icu::RegexMatcher& matcher, const Subject& subject) {
  Regex::Match match;
  int32_t groups = matcher.groupCount();
  match.groups.resize(static_cast<std::size_t>(groups) + 1);
  for (int32_t g = 0; g <= groups; ++g) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t begin = matcher.start(g, status);
    int32_t end = matcher.end(g, status);
    if (U_FAILURE(status) || begin < 0 || end < 0) continue;
    Regex::Group& group = match.groups[static_cast<std::size_t>(g)];
    group.begin = subject.byteAt[static_cast<std::size_t>(begin)];
    group.end = subject.byteAt[static_cast<std::size_t>(end)];
    group.matched = true;
  }
  return match;
}

// Expands a replacement template the way NSRegularExpression does: "\" makes the next character
// literal, "$" followed by digits names a group (as many digits as the largest group number has),
// a group that does not exist or did not take part gives "", and a "$" without digits stays.
void appendExpanded(std::string& out, std::string_view replacementTemplate, const Regex::Match& match,
                    std::string_view searched) {
  std::size_t maxDigits = 1;
  for (std::size_t magnitude = 10; magnitude < match.groups.size() && maxDigits < 20; magnitude *= 10)
    ++maxDigits;
  for (std::size_t i = 0; i < replacementTemplate.size();) {
    char c = replacementTemplate[i];
    if (c == '\\') {
      ++i;
      if (i >= replacementTemplate.size()) break;
      // Copy the whole escaped character, however many bytes it has.
      std::size_t length = 1;
      auto lead = static_cast<unsigned char>(replacementTemplate[i]);
      if (lead >= 0xF0) {
        length = 4;
      } else if (lead >= 0xE0) {
        length = 3;
      } else if (lead >= 0xC0) {
        length = 2;
      }
      out.append(replacementTemplate.substr(i, length));
      i += length;
      continue;
    }
    if (c == '$') {
      std::size_t j = i + 1;
      std::size_t number = 0;
      while (j < replacementTemplate.size() && j - (i + 1) < maxDigits && replacementTemplate[j] >= '0' &&
             replacementTemplate[j] <= '9') {
        number = number * 10 + static_cast<std::size_t>(replacementTemplate[j] - '0');
        ++j;
      }
      if (j > i + 1) {
        if (number < match.groups.size()) out.append(match.text(searched, number));
        i = j;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
}

}  // namespace

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;

  std::unique_ptr<icu::RegexMatcher> matcher(const Subject& subject) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> made(pattern->matcher(subject.units, status));
    if (U_FAILURE(status)) return nullptr;
    return made;
  }
};

std::string Regex::Match::text(std::string_view searched, std::size_t group) const {
  if (group >= groups.size() || !groups[group].matched) return {};
  const Group& g = groups[group];
  if (g.begin > g.end || g.end > searched.size()) return {};
  return std::string(searched.substr(g.begin, g.end - g.begin));
}

Regex::Regex(std::string_view pattern, unsigned options) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  icu::UnicodeString source = toUnicode(pattern);
  impl_->pattern.reset(icu::RegexPattern::compile(source, icuFlags(options), where, status));
  if (U_FAILURE(status) || !impl_->pattern) {
    std::string description =
        "The regular expression \"" + std::string(pattern) + "\" is not valid (" + u_errorName(status);
    if (where.offset >= 0) description += " at offset " + std::to_string(where.offset);
    description += ").";
    throw RegexError(static_cast<int>(status), description);
  }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

Regex::Regex(const Regex& other) : impl_(std::make_unique<Impl>()) {
  if (other.impl_ && other.impl_->pattern) impl_->pattern.reset(other.impl_->pattern->clone());
}

Regex& Regex::operator=(const Regex& other) {
  if (this != &other) {
    Regex copy(other);
    *this = std::move(copy);
  }
  return *this;
}

bool Regex::search(std::string_view text) const {
  return firstMatch(text).has_value();
}

bool Regex::fullMatch(std::string_view text) const {
  if (!impl_ || !impl_->pattern) return false;
  Subject subject(text);
  auto matcher = impl_->matcher(subject);
  if (!matcher) return false;
  UErrorCode status = U_ZERO_ERROR;
  bool matched = matcher->matches(status);
  return U_SUCCESS(status) && matched;
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
  if (!impl_ || !impl_->pattern) return std::nullopt;
  Subject subject(text);
  auto matcher = impl_->matcher(subject);
  if (!matcher) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (!matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  return currentMatch(*matcher, subject);
}

std::vector<Regex::Match> Regex::allMatches(std::string_view text) const {
  std::vector<Match> matches;
  if (!impl_ || !impl_->pattern) return matches;
  Subject subject(text);
  auto matcher = impl_->matcher(subject);
  if (!matcher) return matches;
  UErrorCode status = U_ZERO_ERROR;
  while (matcher->find(status) && U_SUCCESS(status)) matches.push_back(currentMatch(*matcher, subject));
  return matches;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
  std::vector<Match> matches = allMatches(text);
  if (matches.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const Match& match : matches) {
    const Group& whole = match.groups[0];
    out.append(text.substr(copied, whole.begin - copied));
    appendExpanded(out, replacementTemplate, match, text);
    copied = whole.end;
  }
  out.append(text.substr(copied));
  return out;
}

// The metacharacters that NSRegularExpression escapes; every other character stands for itself
// outside a character class.
std::string Regex::escape(std::string_view literal) {
  static constexpr std::string_view kSpecial = "*?+[(){}^$|\\./";
  std::string out;
  out.reserve(literal.size() + 8);
  for (char c : literal) {
    if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace murmelvane::platform
