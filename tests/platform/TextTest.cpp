// Text rules: character sets, trimming, lines, case mapping, folding, slugs, graphemes and UTF-8.
#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Text.h"

using murmelvane::platform::Text;

namespace {

// Sets ICU's default locale for the scope of a test, to prove a rule ignores it.
class ScopedIcuLocale {
 public:
  explicit ScopedIcuLocale(const char* name) : old_(icu::Locale::getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
  }
  ~ScopedIcuLocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(old_, status);
  }

 private:
  icu::Locale old_;
};

}  // namespace

TEST(Text, WhitespaceAndLineBreakSets) {
  struct Case {
    char32_t c;
    bool whitespace;
    bool lineBreak;
  };
  const Case cases[] = {
      {U'\t', true, false},  {U' ', true, false},    {0x00A0, true, false},  {0x1680, true, false},
      {0x2000, true, false}, {0x2007, true, false},  {0x200A, true, false},  {0x202F, true, false},
      {0x205F, true, false}, {0x3000, true, false},  {U'\n', false, true},   {0x0B, false, true},
      {0x0C, false, true},   {U'\r', false, true},   {0x0085, false, true},  {0x2028, false, true},
      {0x2029, false, true}, {0x200B, false, false}, {0xFEFF, false, false}, {0x1C, false, false},
      {U'a', false, false},  {0x180E, false, false}, {0x00AD, false, false}, {0x110000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.c));
    EXPECT_EQ(Text::isWhitespace(c.c), c.whitespace);
    EXPECT_EQ(Text::isLineBreak(c.c), c.lineBreak);
    EXPECT_EQ(Text::isWhitespaceOrLineBreak(c.c), c.whitespace || c.lineBreak);
  }
}

TEST(Text, TrimBySet) {
  struct Case {
    std::string text;
    Text::Set set;
    std::string expected;
  };
  using S = Text::Set;
  const Case cases[] = {
      {"  a b  ", S::whitespaceAndLineBreaks, "a b"},
      {"\t\n a \r\n", S::whitespaceAndLineBreaks, "a"},
      {"\n a \n", S::whitespace, "\n a \n"},
      {" \n a \n ", S::whitespace, "\n a \n"},
      {"\n a \n", S::lineBreaks, " a "},
      {"\u00A0\u3000Zoë\u2028\u0085", S::whitespaceAndLineBreaks, "Zoë"},
      {"\u200Bx\u200B", S::whitespaceAndLineBreaks, "\u200Bx\u200B"},  // zero-width space is not white space
      {"   ", S::whitespaceAndLineBreaks, ""},
      {"", S::whitespace, ""},
      {" \xFF ", S::whitespace, "\xFF"},  // an invalid byte is a character that stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::trim(c.text, c.set), c.expected);
  }
  EXPECT_TRUE(Text::isBlank(" \t\u2029\u3000\r\n"));
  EXPECT_FALSE(Text::isBlank(" . "));
  EXPECT_TRUE(Text::isBlank(""));
}

TEST(Text, SingleLine) {
  EXPECT_EQ(Text::singleLine("Weekly\r\nSync"), "Weekly  Sync");
  EXPECT_EQ(Text::singleLine("\n\n  Agenda:\nitem one\n  "), "Agenda: item one");
  EXPECT_EQ(Text::singleLine("a\u2028b"), "a\u2028b");  // only LF and CR become spaces
  EXPECT_EQ(Text::singleLine("\u2029 x \u0085"), "x");
  EXPECT_EQ(Text::singleLine(" \r\n "), "");
}

TEST(Text, SplitLinesAtEveryLineBreakCharacter) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(Text::splitLines("a\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(Text::splitLines("a\nb\n"), (Lines{"a", "b", ""}));
  EXPECT_EQ(Text::splitLines(""), (Lines{""}));
  EXPECT_EQ(Text::splitLines("one\u2028two\u0085three\u2029four\vfive\fsix"),
            (Lines{"one", "two", "three", "four", "five", "six"}));
  EXPECT_EQ(Text::splitLines("ü\n😀"), (Lines{"ü", "😀"}));
}

TEST(Text, SplitKeepsEmptyPieces) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(Text::split("a,,b,", ","), (Pieces{"a", "", "b", ""}));
  EXPECT_EQ(Text::split("x::y::z", "::"), (Pieces{"x", "y", "z"}));
  EXPECT_EQ(Text::split("", ","), (Pieces{""}));
  EXPECT_EQ(Text::split("abc", ""), (Pieces{"abc"}));
  EXPECT_EQ(Text::join({"a", "", "b"}, ", "), "a, , b");
  EXPECT_EQ(Text::join({}, ","), "");
}

TEST(Text, CaseMappingIsFullAndLocaleIndependent) {
  ScopedIcuLocale turkish("tr_TR");
  EXPECT_EQ(Text::lowercased("TITLE"), "title");        // not "tıtle"
  EXPECT_EQ(Text::uppercased("istanbul"), "ISTANBUL");  // not "İSTANBUL"
  EXPECT_EQ(Text::lowercased("İ"), "i\u0307");          // full mapping keeps the dot as a mark
  EXPECT_EQ(Text::uppercased("straße"), "STRASSE");     // one letter becomes two
  EXPECT_EQ(Text::uppercased("ﬁne"), "FINE");
  EXPECT_EQ(Text::lowercased("ΟΔΟΣ ΑΣ"), "οδος ας");  // final sigma
  EXPECT_EQ(Text::lowercased("ÄÖÜ Zoë 😀"), "äöü zoë 😀");
  EXPECT_EQ(Text::lowercased("A\xFF"), "a\uFFFD");
}

TEST(Text, FoldRemovesCaseAndDiacritics) {
  ScopedIcuLocale turkish("tr_TR");
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"Ärger", "arger"},
      {"ÉCOLE", "ecole"},
      {"e\u0301cole", "ecole"},  // decomposed accent
      {"Ångström", "angstrom"},
      {"ﬁle", "file"},        // ligature folds to two letters
      {"Straße", "strasse"},  // sharp s folds to "ss"
      {"STRASSE", "strasse"},
      {"İstanbul", "istanbul"},  // dotted capital I loses its dot
      {"ISTANBUL", "istanbul"},  // and dotless forms are not produced under a Turkish default
      {"Ünïcödé", "unicode"},
      {"Ωmega", "ωmega"},
      {"Ça va? Ñandú", "ca va? nandu"},
      {"Øre ł", "øre ł"},  // letters that are not a base letter plus an accent stay
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::fold(c.text), c.expected);
  }
  EXPECT_TRUE(Text::equalsFolded("Café Crème", "CAFE CREME"));
  EXPECT_TRUE(Text::equalsFolded("Straße", "STRASSE"));
  EXPECT_FALSE(Text::equalsFolded("café", "cafe "));
}

TEST(Text, CompareLocalizedCaseInsensitive) {
  EXPECT_EQ(Text::compareLocalizedCaseInsensitive("apple", "APPLE"), 0);
  EXPECT_LT(Text::compareLocalizedCaseInsensitive("apple", "Banana"), 0);
  EXPECT_GT(Text::compareLocalizedCaseInsensitive("zebra", "Apple"), 0);
  // Letters with accents sort beside their base letter, not after "z" as bytes would.
  EXPECT_LT(Text::compareLocalizedCaseInsensitive("Émile", "Zoe"), 0);
  // Accents still count.
  EXPECT_NE(Text::compareLocalizedCaseInsensitive("résumé", "Resume"), 0);
  EXPECT_GT(Text::compareLocalizedCaseInsensitive("a2", "a10"), 0);  // digits compare one by one
}

TEST(Text, Slug) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"Ärger & Co — Q3 Review!", "arger-co-q3-review"},
      {"Client Calls - Q3", "client-calls-q3"},
      {"Q3 Planning & Review: Ünïcode", "q3-planning-review-unicode"},
      {"  Straße 5  ", "strasse-5"},
      {"already-a-slug", "already-a-slug"},
      {"--Team__Sync--", "team-sync"},
      {"日本語の会議", ""},
      {"!!!", ""},
      {"", ""},
      {"ﬁnance 2026", "finance-2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::slug(c.text), c.expected);
  }
}

TEST(Text, GraphemeCountsAndPrefixes) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  const std::string flag = "\U0001F1E9\U0001F1EA";
  const std::string thumbsUpMedium = "\U0001F44D\U0001F3FD";
  struct Case {
    std::string text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\u0301", 1},                      // base letter with a combining accent
      {"a\u0308\u0301b", 2},               // several combining marks
      {family, 1},                         // emoji joined with ZWJ
      {flag + "\U0001F1EB\U0001F1F7", 2},  // two flags
      {thumbsUpMedium, 1},                 // skin tone modifier
      {"\r\n", 1},
      {"\u1100\u1161\u11A8", 1},  // Hangul jamo syllable
      {"Grüße", 5},
      {"a\xFF"
       "b",
       3},  // an invalid byte counts as one replacement character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::graphemeCount(c.text), c.count);
  }

  EXPECT_EQ(Text::graphemePrefix(family + "ab", 1), family);
  EXPECT_EQ(Text::graphemePrefix(family + "ab", 2), family + "a");
  EXPECT_EQ(Text::graphemePrefix("e\u0301xyz", 1), "e\u0301");
  EXPECT_EQ(Text::graphemePrefix("abc", 0), "");
  EXPECT_EQ(Text::graphemePrefix("abc", 3), "abc");
  EXPECT_EQ(Text::graphemePrefix("abc", 10), "abc");
  EXPECT_EQ(Text::graphemePrefix("", 2), "");
}

// ASCII text is cased and cut without ICU (the diagnostics log does both from the launch on); the
// answers must be ICU's own.
TEST(Text, AsciiAnswersAreIcusOwn) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  const auto icuGraphemes = [&](const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);  // ASCII: one unit a byte
    characters->setText(unicode);
    std::size_t count = 0;
    for (int32_t at = characters->next(); at != icu::BreakIterator::DONE; at = characters->next()) ++count;
    return count;
  };
  std::vector<std::string> texts{"\r\r\n\n\r", "a\r\nb", "Log_Category 42\t\x7F\x01"};
  for (int a = 0; a < 128; ++a) {
    for (int b = 0; b < 128; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    const std::size_t count = icuGraphemes(text);
    ASSERT_EQ(Text::graphemeCount(text), count);
    ASSERT_EQ(Text::graphemePrefix(text, count), text);
    std::string lower, upper;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    ASSERT_EQ(Text::lowercased(text), lower);
    ASSERT_EQ(Text::uppercased(text), upper);
  }
  EXPECT_EQ(Text::graphemePrefix("a\r\nb", 2), "a\r\n");
}

TEST(Text, TruncateBytesNeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t maxBytes;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 10, "abc"}, {"abc", 3, "abc"}, {"abc", 2, "ab"}, {"abc", 0, ""},    {"aé", 2, "a"},
      {"aé", 3, "aé"},    {"€", 1, ""},      {"€", 2, ""},     {"€x", 3, "€"},    {"😀x", 1, ""},
      {"😀x", 3, ""},      {"😀x", 4, "😀"},    {"ab😀", 5, "ab"}, {"ab😀", 6, "ab😀"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.maxBytes));
    std::string cut = Text::truncateBytes(c.text, c.maxBytes);
    EXPECT_EQ(cut, c.expected);
    EXPECT_TRUE(Text::isValidUtf8(cut));
  }
}

TEST(Text, Utf8ValidationAndRepair) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string sanitized;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {"Zoë € 😀", true, "Zoë € 😀"},
      {"a\xFF"
       "b",
       false, "a\uFFFDb"},
      {"\xC0\xAF", false, "\uFFFD\uFFFD"},                      // overlong encoding of "/"
      {"\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xE2\x82"
       "x",
       false, "\uFFFDx"},  // a cut sequence is one replacement
      {"\xF0\x9F\x98", false, "\uFFFD"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Text::isValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(Text::sanitizeUtf8(c.bytes), c.sanitized);
    EXPECT_TRUE(Text::isValidUtf8(Text::sanitizeUtf8(c.bytes)));
  }
}

TEST(Text, Utf32AndUtf16Conversions) {
  const std::string text = "aé€😀";
  EXPECT_EQ(Text::toUtf32(text), (std::u32string{U'a', 0xE9, 0x20AC, 0x1F600}));
  EXPECT_EQ(Text::toUtf16(text), (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(Text::fromUtf32(Text::toUtf32(text)), text);
  EXPECT_EQ(Text::fromUtf16(Text::toUtf16(text)), text);

  EXPECT_EQ(Text::toUtf32("a\xFF"), (std::u32string{U'a', 0xFFFD}));
  EXPECT_EQ(Text::fromUtf32(std::u32string{U'a', 0xD800, 0x110000}), "a\uFFFD\uFFFD");
  EXPECT_EQ(Text::fromUtf16(std::u16string{u'a', 0xD83D}), "a\uFFFD");  // lead without trail
  EXPECT_EQ(Text::fromUtf16(std::u16string{0xDE00, u'b'}), "\uFFFDb");  // trail without lead
}

TEST(Text, ReplaceAllAndSubstrings) {
  EXPECT_EQ(Text::replaceAll("aaa", "a", "b"), "bbb");
  EXPECT_EQ(Text::replaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(Text::replaceAll("a.b.c", ".", "::"), "a::b::c");
  EXPECT_EQ(Text::replaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(Text::replaceAll("Grüße", "ü", "ue"), "Grueße");
  EXPECT_EQ(Text::replaceAll("xox", "x", "xx"), "xxoxx");  // replacement is not searched again
  EXPECT_TRUE(Text::startsWith("recap.md", "recap"));
  EXPECT_TRUE(Text::endsWith("recap.md", ".md"));
  EXPECT_TRUE(Text::contains("a - b", " - "));
  EXPECT_FALSE(Text::contains("a-b", " - "));
}
