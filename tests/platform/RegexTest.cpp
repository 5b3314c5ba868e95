// Regular expressions: UTF-8 offsets over non-ASCII text, options, templates, escaping and errors.
#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/Regex.h"

using murmelvane::Error;
using murmelvane::platform::Regex;

TEST(Regex, OffsetsAreUtf8BytesOfTheSearchedText) {
  const std::string text = "Grüße an Zoë 😀 und (Zoë)";
  Regex regex("\\((Zo.)\\)");
  auto match = regex.firstMatch(text);
  ASSERT_TRUE(match.has_value());
  ASSERT_EQ(match->groups.size(), 2u);
  EXPECT_EQ(match->groups[0].begin, text.find("(Zoë)"));
  EXPECT_EQ(match->groups[0].end, text.size());
  EXPECT_EQ(match->groups[1].begin, text.find("(Zoë)") + 1);
  EXPECT_EQ(match->text(text, 1), "Zoë");
  EXPECT_EQ(match->text(text), "(Zoë)");

  // "." takes a whole character, also one outside the Basic Multilingual Plane.
  auto emoji = Regex("an Zoë (.) und").firstMatch(text);
  ASSERT_TRUE(emoji.has_value());
  EXPECT_EQ(emoji->text(text, 1), "😀");
}

TEST(Regex, AllMatchesAndGroupsThatDidNotTakePart) {
  const std::string text = "ä1 ö22 ü333";
  auto matches = Regex("(\\p{L})(\\d+)").allMatches(text);
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].text(text), "ä1");
  EXPECT_EQ(matches[1].text(text, 2), "22");
  EXPECT_EQ(matches[2].text(text, 1), "ü");
  EXPECT_EQ(matches[2].groups[0].begin, text.find("ü333"));

  auto optional = Regex("(a)?(b)").firstMatch("xb");
  ASSERT_TRUE(optional.has_value());
  EXPECT_FALSE(optional->groups[1].matched);
  EXPECT_TRUE(optional->groups[2].matched);
  EXPECT_EQ(optional->text("xb", 1), "");
  EXPECT_EQ(optional->text("xb", 9), "");  // no such group

  // Empty matches advance by one character, as NSRegularExpression reports them.
  auto empties = Regex("x*").allMatches("aé");
  ASSERT_EQ(empties.size(), 3u);
  EXPECT_EQ(empties[1].groups[0].begin, 1u);
  EXPECT_EQ(empties[2].groups[0].begin, 3u);

  EXPECT_TRUE(Regex("z").allMatches("abc").empty());
  EXPECT_FALSE(Regex("z").firstMatch("abc").has_value());
}

TEST(Regex, SearchAndFullMatch) {
  Regex digits("\\d+");
  EXPECT_TRUE(digits.search("room 12"));
  EXPECT_FALSE(digits.fullMatch("room 12"));
  EXPECT_TRUE(digits.fullMatch("12"));
  EXPECT_FALSE(digits.fullMatch(""));
  EXPECT_TRUE(Regex("^\\d{2}-\\d{2}").search("09-05-30 - Weekly"));
}

TEST(Regex, Options) {
  EXPECT_FALSE(Regex("ärger").search("ÄRGER"));
  EXPECT_TRUE(Regex("ärger", Regex::caseInsensitive).search("ÄRGER"));
  EXPECT_TRUE(
      Regex("unsupported service_tier", Regex::caseInsensitive).search("Unsupported SERVICE_TIER: flex"));

  const std::string lines = "a\nb\nc";
  EXPECT_FALSE(Regex("^b$").search(lines));
  EXPECT_TRUE(Regex("^b$", Regex::anchorsMatchLines).search(lines));
  EXPECT_EQ(Regex("^\\w", Regex::anchorsMatchLines).allMatches(lines).size(), 3u);

  EXPECT_FALSE(Regex("a.b").search("a\nb"));
  EXPECT_TRUE(Regex("a.b", Regex::dotMatchesLineSeparators).search("a\nb"));

  EXPECT_TRUE(Regex("a b  # letters\n c", Regex::allowCommentsAndWhitespace).fullMatch("abc"));
  EXPECT_FALSE(Regex("a b c").fullMatch("abc"));

  // Unicode word boundaries keep "can't" one word.
  EXPECT_TRUE(Regex("n\\b").search("can't"));
  EXPECT_FALSE(Regex("n\\b", Regex::useUnicodeWordBoundaries).search("can't"));

  unsigned both = Regex::caseInsensitive | Regex::anchorsMatchLines;
  EXPECT_EQ(Regex("^error:", both).allMatches("ERROR: one\nok\nError: two").size(), 2u);
}

TEST(Regex, ReplaceAllWithTemplates) {
  struct Case {
    std::string pattern;
    std::string text;
    std::string replacementTemplate;
    std::string expected;
  };
  const Case cases[] = {
      {"(\\w+) (\\w+)", "John Smith", "$2, $1", "Smith, John"},
      {"o", "foo", "[$0]", "f[o][o]"},
      {"(o)", "foo", "\\$1", "f$1$1"},  // an escaped dollar is literal
      {"(o)", "fo", "\\\\$1", "f\\o"},  // an escaped backslash is literal
      {"o", "fo", "$", "f$"},           // a dollar without digits stays
      {"o", "fo", "$x", "f$x"},
      {"(o)", "fo", "$9", "f"},               // a group that does not exist gives nothing
      {"(o)", "fo", "$10", "fo0"},            // one group: only one digit is read
      {"(a)?(o)", "fo", "<$1|$2>", "f<|o>"},  // a group that did not take part gives nothing
      {"\u00E4", "Ärger ärgert", "ae", "Ärger aergert"},
      {"\\s+", " a \t b\n", " ", " a b "},
      {"\\x{1B}\\[[0-9;]*m", "\x1B[1;31mred\x1B[0m", "", "red"},
      {"x*", "ab", "-", "-a-b-"},
      {"z", "abc", "!", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " on " + c.text);
    EXPECT_EQ(Regex(c.pattern).replaceAll(c.text, c.replacementTemplate), c.expected);
  }
  EXPECT_EQ(Regex("ö", Regex::caseInsensitive).replaceAll("Köln Öl", "oe"), "Koeln oel");

  // With ten or more groups a reference reads two digits.
  Regex many("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)");
  EXPECT_EQ(many.replaceAll("abcdefghij", "$10$1"), "ja");
}

TEST(Regex, EscapeMakesALiteral) {
  const std::string literals[] = {"a.b*c", "(1)[x]{2}", "$^|+?", "back\\slash/", "Zoë 😀 & co", ""};
  for (const std::string& literal : literals) {
    SCOPED_TRACE(literal);
    Regex regex(Regex::escape(literal));
    EXPECT_TRUE(regex.fullMatch(literal));
  }
  EXPECT_FALSE(Regex(Regex::escape("a.b")).search("axb"));
  EXPECT_EQ(Regex::escape("1+1=2?"), "1\\+1=2\\?");
}

TEST(Regex, CompileErrorsThrow) {
  for (const char* pattern : {"(", "[a-", "a{2,1}", "\\", "*"}) {
    SCOPED_TRACE(pattern);
    try {
      Regex regex(pattern);
      ADD_FAILURE() << "compiled";
    } catch (const Error& error) {
      EXPECT_EQ(error.domain(), "Regex");
      EXPECT_NE(error.code(), 0);
      EXPECT_NE(error.description().find(pattern), std::string::npos);
    }
  }
}

TEST(Regex, CopiesAndMovesStayUsable) {
  std::optional<Regex> original(Regex("b+", Regex::caseInsensitive));
  Regex copy(*original);
  Regex assigned("x");
  assigned = copy;
  original.reset();
  EXPECT_EQ(copy.replaceAll("aBBa", "-"), "a-a");
  EXPECT_EQ(assigned.replaceAll("abba", "-"), "a-a");
  Regex moved(std::move(copy));
  EXPECT_TRUE(moved.search("B"));
}
