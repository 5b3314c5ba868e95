// The glossary file rules: terms from text, reading with the legacy fallback, the prompt section.
#include "core/transcription/Glossary.h"

#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {

using murmelvane::testing::TemporaryHome;
using murmelvane::testing::writeFile;

struct TermsCase {
  const char* name;
  std::string text;
  std::vector<std::string> expected;
};

TEST(GlossaryTest, TermsFollowTheFileRules) {
  const std::vector<TermsCase> cases = {
      {"blank, comment and case-repeat lines are skipped",
       "Acme\n\n# brand names\n  ACME\nZoë\n",
       {"Acme", "Zoë"}},
      {"Windows line endings", "Acme\r\n\r\n# brand names\r\n  ACME\r\nZoë\r\n", {"Acme", "Zoë"}},
      {"old Mac line endings and Unicode separators",
       "Acme\rZoë\u2028Kubernetes\u2029gRPC\u0085PostgreSQL",
       {"Acme", "Zoë", "Kubernetes", "gRPC", "PostgreSQL"}},
      {"accents still count, case does not", "José\nJose\nJOSÉ\njosé", {"José", "Jose"}},
      {"first spelling wins, order of first appearance kept",
       "beta\nAlpha\nBETA\nalpha\nGamma",
       {"beta", "Alpha", "Gamma"}},
      {"tabs and no-break spaces are trimmed", "\tAcme\u00A0\n\u2003Zoë\t ", {"Acme", "Zoë"}},
      {"a hash inside a term is kept, an indented comment is not",
       "C#\n   # indented comment\nF# and C#",
       {"C#", "F# and C#"}},
      {"nothing else is interpreted",
       "Acme, Inc. (EU)\n  O'Brien  -  Smith ",
       {"Acme, Inc. (EU)", "O'Brien  -  Smith"}},
      {"empty text", "", {}},
      {"only comments and blanks", "# a\n\n   \n#b", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Glossary::terms(c.text), c.expected) << c.name;
  }
}

TEST(GlossaryTest, ReadingPrefersTheCurrentFileAndFallsBackOnlyWhenItIsMissing) {
  TemporaryHome home;
  const auto current = home.path() / "support" / std::string(Glossary::fileName);
  const auto legacy = home.path() / "data" / std::string(Glossary::legacyFileName);

  struct Case {
    const char* name;
    std::optional<std::string> currentContents;  // absent: no file
    std::optional<std::string> legacyContents;
    bool passLegacy;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"current file only", "Acme\n", std::nullopt, true, "Acme\n"},
      {"both files: the current one wins", "Acme\n", "Legacy\n", true, "Acme\n"},
      {"only the legacy file", std::nullopt, "Legacy\n", true, "Legacy\n"},
      {"legacy file not offered", std::nullopt, "Legacy\n", false, ""},
      {"neither file", std::nullopt, std::nullopt, true, ""},
      {"current file not UTF-8: empty, legacy not consulted", std::string("Acme\xC3\x28\n"), "Legacy\n", true,
       ""},
      {"legacy file not UTF-8", std::nullopt,
       std::string("\xFF\xFE"
                   "A\0c\0",
                   6),
       true, ""},
      {"empty current file still hides the legacy one", "", "Legacy\n", true, ""},
      {"byte-order mark is not part of the first term",
       "\xEF\xBB\xBF"
       "Acme\n",
       std::nullopt, true, "Acme\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(current);
    std::filesystem::remove(legacy);
    if (c.currentContents) writeFile(current, *c.currentContents);
    if (c.legacyContents) writeFile(legacy, *c.legacyContents);
    const auto legacyArgument = c.passLegacy ? std::optional(legacy) : std::nullopt;
    EXPECT_EQ(Glossary::readText(current, legacyArgument), c.expected) << c.name;
  }
}

TEST(GlossaryTest, AnUnreadableCurrentPathYieldsNoTermsWithoutThrowing) {
  TemporaryHome home;
  // A folder where the file should be exists but cannot be read as text.
  const auto current = home.path() / std::string(Glossary::fileName);
  std::filesystem::create_directories(current);
  const auto legacy = home.writeFile(std::string(Glossary::legacyFileName), "Legacy\n");
  EXPECT_EQ(Glossary::readText(current, legacy), "");
  EXPECT_TRUE(Glossary::readTerms(current, legacy).empty());
}

TEST(GlossaryTest, ReadingOneFileTellsAMissingFileFromOneThatCannotBeRead) {
  TemporaryHome home;
  using Status = Glossary::FileRead::Status;
  const auto file = home.path() / "g" / std::string(Glossary::fileName);
  struct Case {
    const char* name;
    std::optional<std::string> contents;  // absent: no file
    bool asFolder;
    Glossary::FileRead expected;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, false, {Status::missing, ""}},
      {"an empty file", "", false, {Status::text, ""}},
      {"UTF-8 text", "Zoë\n", false, {Status::text, "Zoë\n"}},
      {"a byte-order mark", "\xEF\xBB\xBF" "Acme", false, {Status::text, "Acme"}},
      {"Latin-1 text", std::string("Zo\xEB\n"), false, {Status::unreadable, ""}},
      {"a folder in its place", std::nullopt, true, {Status::unreadable, ""}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(file);
    if (c.contents) writeFile(file, *c.contents);
    if (c.asFolder) std::filesystem::create_directories(file);
    EXPECT_EQ(Glossary::readFile(file), c.expected) << c.name;
  }
}

TEST(GlossaryTest, ReadTermsAppliesTheTermRulesToTheFile) {
  TemporaryHome home;
  const auto file = home.writeFile("g/recap-glossary.txt", "Acme\r\n# comment\r\n  ACME\r\nZoë\r\n");
  EXPECT_EQ(Glossary::readTerms(file), (std::vector<std::string>{"Acme", "Zoë"}));
}

TEST(GlossaryTest, TheDefaultFileLivesInTheApplicationSupportFolder) {
  TemporaryHome home;
  writeFile(platform::Paths::applicationSupport() / "recap-glossary.txt", "Acme\n");
  EXPECT_EQ(Glossary::readTerms(Glossary::defaultFileURL()), std::vector<std::string>{"Acme"});
}

TEST(GlossaryTest, PromptSectionOfNoTermsIsEmpty) {
  EXPECT_EQ(Glossary::promptSection({}), "");
}

TEST(GlossaryTest, PromptSectionListsTheTermsBetweenTheIntroductionAndTheUsageRule) {
  const std::string expected =
      "\n\n<glossary>\n"
      "The following are preferred spellings for names, products, acronyms, and domain terms:\n"
      "- Acme\n"
      "\n"
      "Use this glossary only for obvious spelling corrections. If the audio or transcript contains a close "
      "phonetic or partial match and the intended term is clear from context, use the glossary spelling. Do "
      "not force substitutions when uncertain, and do not introduce glossary terms that are not supported by "
      "what was actually said or by the calendar context.\n"
      "</glossary>";
  EXPECT_EQ(Glossary::promptSection({"Acme"}), expected);
}

TEST(GlossaryTest, PromptSectionKeepsTermsAsGivenAndInOrder) {
  const std::string section = Glossary::promptSection({"Zoë", "  spaced  ", "Zoë"});
  EXPECT_NE(section.find("domain terms:\n- Zoë\n-   spaced  \n- Zoë\n\nUse this glossary"), std::string::npos)
      << section;
  EXPECT_TRUE(section.ends_with("calendar context.\n</glossary>"));
}

}  // namespace
}  // namespace murmelvane
