// Folder-safe session titles: the replacements, spacing, trimming, the fallback, and the limits
// that keep the folder name valid.
#include <gtest/gtest.h>

#include <string>

#include "core/session/TitleSanitizer.h"
#include "platform/Text.h"

namespace murmelvane {
namespace {

TEST(TitleSanitizerTest, Cases) {
  struct Case {
    std::string title;
    std::string expected;
  };
  const Case cases[] = {
      {"Weekly sync", "Weekly sync"},
      {"Q1/Q2: plan | review", "Q1-Q2- plan - review"},
      {"What's next?", "What's next"},
      {"\"Quoted\" <b>*bold*</b>", "Quoted bbold-b"},
      {"  too   many\t\nspaces  ", "too many spaces"},
      {"back\\slash stays", "back\\slash stays"},
      {"...---...", "Recording"},
      {" . - . ", "Recording"},
      {"", "Recording"},
      {"?*<>\"", "Recording"},
      {"../../etc/passwd", "etc-passwd"},
      {".hidden", "hidden"},
      {std::string("nul\0byte", 8), "nulbyte"},
      {"bell\x07 and\x1b[31m escape", "bell and[31m escape"},
      {"del\x7f\xc2\x85next", "del next"},  // U+0085 is a line break, so it separates words
      {"bad \xff utf8", "bad \xEF\xBF\xBD utf8"},
      {"Café – Übersicht", "Café – Übersicht"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TitleSanitizer::sanitize(c.title), c.expected) << c.title;
  }
}

TEST(TitleSanitizerTest, CutToEightyCharactersAfterTrimming) {
  const std::string title = std::string(79, 'a') + " -" + std::string(10, 'b');
  EXPECT_EQ(TitleSanitizer::sanitize(title), std::string(79, 'a') + " ")
      << "the cut may leave a trailing space";
  // Characters, not bytes or code points: a flag is one character of eight bytes.
  std::string flags;
  for (int index = 0; index < 90; ++index) flags += "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
  const std::string cut = TitleSanitizer::sanitize(flags, 10000);
  EXPECT_EQ(platform::Text::graphemeCount(cut), 80u);
  EXPECT_EQ(cut.size(), 640u);
}

TEST(TitleSanitizerTest, FolderNamesStayWithinTheFileNameLimit) {
  std::string flags;
  for (int index = 0; index < 80; ++index) flags += "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
  const std::string title = TitleSanitizer::sanitize(flags);
  EXPECT_LE(title.size() + TitleSanitizer::folderNamePrefixBytes, TitleSanitizer::maxNameBytes);
  EXPECT_EQ(title.size(), 240u) << "30 whole flags; none is split";

  // One character larger than the whole budget is cut between code points rather than dropped.
  std::string zalgo = "Z";
  for (int index = 0; index < 200; ++index) zalgo += "\xCC\x81";  // combining acute accent
  const std::string cut = TitleSanitizer::sanitize(zalgo);
  EXPECT_LE(cut.size(), TitleSanitizer::maxNameBytes - TitleSanitizer::folderNamePrefixBytes);
  EXPECT_TRUE(cut.starts_with("Z\xCC\x81"));
  EXPECT_TRUE(platform::Text::isValidUtf8(cut));
}

}  // namespace
}  // namespace murmelvane
