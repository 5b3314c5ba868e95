// Recap prompts: placeholders, the wrapped transcript, the meeting-context section, the glossary
// and transcript notes before the final trigger, prompts.json loading and the stock template's
// upgrade, and the format check with its warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/recap/RecapPromptTemplates.h"
#include "core/recap/PromptsFile.h"
#include "core/recap/RecapFormatCheck.h"
#include "core/recap/RecapPrompt.h"
#include "core/transcription/Glossary.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;

const std::string kCalendar = "<calendar_event_info>\nTitle: Budget\n</calendar_event_info>";

TEST(RecapPrompt, TranscriptNotesAreTheFixedBlock) {
  const std::string& notes = RecapPrompt::transcriptNotes();
  EXPECT_EQ(platform::Text::graphemeCount(notes), 515u);
  EXPECT_TRUE(
      notes.starts_with("\n<transcript_notes>\nThis input is an automatic local Whisper transcript.\n"));
  EXPECT_TRUE(notes.ends_with("</transcript_notes>"));
}

TEST(RecapPrompt, PlaceholdersWrapperAndCalendarSection) {
  const auto wrapped = RecapPrompt::wrappedTranscript("T");
  EXPECT_EQ(wrapped, "<transcript>\nT\n</transcript>");

  // No input placeholder: the wrapped input and a blank line go first.
  EXPECT_EQ(RecapPrompt::render("Recap in {{ outputLanguage }}.", "T", "fr", "", wrapped),
            "<transcript>\nT\n</transcript>\n\nRecap in fr.");
  // Audio: no wrapper at all, whatever the template.
  EXPECT_EQ(RecapPrompt::render("Recap.", std::string(RecapPrompt::audioInput), "x", "", std::nullopt),
            "Recap.");
  // Both calendar forms are replaced and nothing is appended.
  EXPECT_EQ(RecapPrompt::render("A{{ PrintCalendarEventInfo(calendarEventInfo) -}}B{{ PrintCalendarEventInfo("
                                "calendarEventInfo) }}{{ input }}",
                                "T", "x", kCalendar, wrapped),
            "A" + kCalendar + "B" + kCalendar + "T");
  // A placeholder with no context becomes nothing.
  EXPECT_EQ(
      RecapPrompt::render("A{{ PrintCalendarEventInfo(calendarEventInfo) }}B", "", "x", "", std::nullopt),
      "AB");
  // No placeholder and a context: appended after a blank line.
  EXPECT_EQ(RecapPrompt::render("{{ input }}", "T", "x", kCalendar, wrapped), "T\n\n" + kCalendar);
  // The input is filled before the calendar placeholders, the output language before the input.
  EXPECT_EQ(RecapPrompt::render("{{ input }}",
                                "{{ outputLanguage }}{{ PrintCalendarEventInfo(calendarEventInfo) }}", "x",
                                "C", std::nullopt),
            "{{ outputLanguage }}C\n\nC");
}

TEST(RecapPrompt, GlossaryThenNotesBeforeTheFirstFinalTrigger) {
  const std::vector<std::string> terms{"Brenquist", "OKR"};
  const std::string glossary = Glossary::promptSection(terms);
  EXPECT_EQ(
      RecapPrompt::withGlossaryAndNotes("Body\n<final_trigger>\nGo\n<final_trigger>", terms, true),
      "Body" + glossary + "\n" + RecapPrompt::transcriptNotes() + "\n\n<final_trigger>\nGo\n<final_trigger>");
  EXPECT_EQ(RecapPrompt::withGlossaryAndNotes("Body", terms, true),
            "Body" + glossary + RecapPrompt::transcriptNotes());
  EXPECT_EQ(RecapPrompt::withGlossaryAndNotes("Body", {}, false), "Body");
  // "<final_trigger>" not at a line start is no marker.
  EXPECT_EQ(RecapPrompt::withGlossaryAndNotes("Body <final_trigger>", {}, true),
            "Body <final_trigger>" + RecapPrompt::transcriptNotes());
}

TEST(PromptsFile, OutdatedDetailedTemplates) {
  using Markers = PromptsFile::LegacyMarkers;
  const std::string persona = "You are a Strategy Consultant and professional note taker.";
  struct Case {
    std::string text;
    bool tool;
    bool app;
  };
  const std::vector<Case> cases{
      {persona + " Use the provided audio.", true, true},
      {"STRATEGY CONSULTANT AND PROFESSIONAL NOTE TAKER. language rule (MANDATORY)", true, true},
      {persona, false, false},
      {persona + " provided audio. Under each ### header use bullets. {{ input }}", false, false},
      {"Under each ### header {{ input }} note taker at Brenquist", false, true},
      {"Ensure \"Brenquist\" is spelled correctly", false, true},
      {"Under each ### header only, provided audio, " + persona, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PromptsFile::shouldReplaceLegacyDetailedPrompt(c.text), c.tool) << c.text;
    EXPECT_EQ(PromptsFile::shouldReplaceLegacyDetailedPrompt(c.text, Markers::consultantPersonaAndMaker),
              c.app)
        << c.text;
  }
}

class PromptsFileMigration : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const Json& object) {
    return home_.writeFile(name, platform::JsonFile::pretty(object));
  }
  testing::TemporaryHome home_;
  const std::string legacy_ = "Strategy Consultant and professional note taker. LANGUAGE RULE (mandatory).";
  const std::string current_ = "Under each ### header use bullet points. {{ input }}";
};

TEST_F(PromptsFileMigration, ReplacesOnlyTheOutdatedDetailedTemplate) {
  const fs::path stock = write("stock.json", {{"detailed", current_}, {"active", "detailed"}});
  const fs::path user = write("user.json", {{"detailed", legacy_}, {"mine", "My own {{ input }}"}});

  const auto first = PromptsFile::migrateLegacyDetailedPrompt(stock, user);
  EXPECT_TRUE(first.replaced);
  EXPECT_EQ(platform::JsonFile::readValue(user),
            (Json{{"detailed", current_}, {"mine", "My own {{ input }}"}, {"active", "detailed"}}));
  EXPECT_FALSE(PromptsFile::migrateLegacyDetailedPrompt(stock, user).replaced);  // once only

  const fs::path chosen = write("chosen.json", {{"detailed", legacy_}, {"active", "mine"}});
  EXPECT_TRUE(PromptsFile::migrateLegacyDetailedPrompt(stock, chosen).replaced);
  EXPECT_EQ(platform::JsonFile::readValue(chosen)["active"], "mine");
}

TEST_F(PromptsFileMigration, LeavesFilesAloneWhenAnythingIsMissingOrBroken) {
  const fs::path stock = write("stock.json", {{"detailed", current_}});
  const fs::path noDetailed = write("no-detailed.json", {{"active", "x"}});
  const fs::path broken = home_.writeFile("broken.json", "{ not json");
  const fs::path array = home_.writeFile("array.json", "[1]");
  for (const auto& user : {noDetailed, broken, array}) {
    const std::string before = testing::readFile(user);
    EXPECT_FALSE(PromptsFile::migrateLegacyDetailedPrompt(stock, user).replaced) << user;
    EXPECT_EQ(testing::readFile(user), before);
  }
  EXPECT_TRUE(PromptsFile::migrateLegacyDetailedPrompt(stock, broken).error.has_value());
  const fs::path user = write("user.json", {{"detailed", legacy_}});
  EXPECT_FALSE(PromptsFile::migrateLegacyDetailedPrompt(home_.path() / "missing.json", user).replaced);
  EXPECT_FALSE(PromptsFile::migrateLegacyDetailedPrompt(noDetailed, user).replaced);
}

TEST(RecapPromptTemplates, StockFileHoldsACurrentDetailedTemplate) {
  const auto stock = RecapPromptTemplates::bundledPromptsURL();
  ASSERT_TRUE(stock);
  const Json object = platform::JsonFile::readValue(*stock);
  ASSERT_TRUE(object["detailed"].is_string());
  const std::string detailed = object["detailed"];
  EXPECT_FALSE(PromptsFile::shouldReplaceLegacyDetailedPrompt(detailed));
  EXPECT_TRUE(RecapFormatCheck::shouldEnforceRecapBulletFormat(detailed));
  EXPECT_NE(detailed.find("\n<final_trigger>"), std::string::npos);
}

class PromptTemplateLoading : public ::testing::Test {
 protected:
  void writeUser(const std::string& json) { home_.writeFile(".local/share/Quillhaven/prompts.json", json); }
  testing::TemporaryHome home_;
};

TEST_F(PromptTemplateLoading, ChoosesByOptionThenActiveThenDetailed) {
  writeUser(R"({"active": " short ", "detailed": "D", "short": "S", " short ": "padded"})");
  EXPECT_EQ(RecapPromptTemplates::loadPromptTemplate(std::nullopt).templateText, "padded");
  EXPECT_EQ(RecapPromptTemplates::activeTemplateName(std::nullopt), "short");
  EXPECT_EQ(RecapPromptTemplates::loadPromptTemplate(std::string("detailed")).templateText, "D");
  // A name the file lacks gives the built-in default, yet is reported as given.
  EXPECT_EQ(RecapPromptTemplates::loadPromptTemplate(std::string("missing")).templateText,
            RecapPromptTemplates::defaultTemplate);
  EXPECT_EQ(RecapPromptTemplates::activeTemplateName(std::string(" missing ")), "missing");

  writeUser(R"({"active": "", "detailed": "D"})");
  EXPECT_EQ(RecapPromptTemplates::loadPromptTemplate(std::nullopt).templateText,
            RecapPromptTemplates::defaultTemplate);
  EXPECT_EQ(RecapPromptTemplates::activeTemplateName(std::nullopt), "detailed");

  EXPECT_EQ(RecapPromptTemplates::loadPromptTemplate(std::nullopt).fileProblem, std::nullopt);

  writeUser("not json");
  const auto broken = RecapPromptTemplates::loadPromptTemplate(std::nullopt);
  EXPECT_EQ(broken.templateText, RecapPromptTemplates::defaultTemplate);
  ASSERT_TRUE(broken.fileProblem);
  EXPECT_TRUE(broken.fileProblem->ends_with(". Using the built-in recap prompt.")) << *broken.fileProblem;
  writeUser("[1]");
  EXPECT_NE(
      RecapPromptTemplates::loadPromptTemplate(std::nullopt).fileProblem->find("it is not a JSON object"),
      std::string::npos);
}

TEST_F(PromptTemplateLoading, UpgradesTheUsersOutdatedStockTemplateOnce) {
  writeUser(R"({"detailed": "Strategy Consultant and professional note taker; provided audio"})");
  const auto stock = platform::JsonFile::readValue(*RecapPromptTemplates::bundledPromptsURL());

  const auto first = RecapPromptTemplates::loadPromptTemplate(std::nullopt);
  EXPECT_EQ(first.templateText, stock["detailed"]);
  EXPECT_EQ(first.migrationWarning, std::string(RecapPromptTemplates::migrationWarningText));
  EXPECT_FALSE(RecapPromptTemplates::loadPromptTemplate(std::nullopt).migrationWarning);
}

TEST_F(PromptTemplateLoading, CopiesTheDataDirectorysFileFirst) {
  const fs::path data = home_.path() / "Recordings";
  home_.writeFile(".config/murmelvane-app/settings.json", R"({"dataDirectory": ")" + data.string() + R"("})");
  testing::writeFile(data / "prompts.json", R"({"active": "old", "old": "From the data folder"})");
  EXPECT_EQ(RecapPromptTemplates::loadPromptTemplate(std::nullopt).templateText, "From the data folder");
  EXPECT_TRUE(fs::exists(home_.path() / ".local/share/Quillhaven/prompts.json"));
}

TEST(RecapFormatCheck, BulletRuleIssues) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"# Title\nText", "Missing ## Recap section."},
      {"### Recap\n- a", "Missing ## Recap section."},
      {"## Recap:\n### A\n- a", "Missing ## Recap section."},
      {"## recap\n### A\n- a", std::nullopt},
      {"## Recap", "No ### subsections found under ## Recap."},
      {"## Recap\n### A\nprose\n### B\nmore", "No bullet points found under ## Recap."},
      {"## Recap\n### A\n- a\n### Decisions\nWe agreed.\n", "### Decisions has no bullet points."},
      {"## Recap\n### A\n\n### B\n- b", std::nullopt},
      {"## Recap\n- early\n### A\n#### deeper\n", "### A has no bullet points."},
      {"## Other\n### X\nx\n## Recap\n### A\n* a\n# Not an end\n## Next\n### B\nprose", std::nullopt},
      {"## Recap\n### A\n+ plus\n1. one", "No bullet points found under ## Recap."},
  };
  for (const auto& [text, issue] : cases)
    EXPECT_EQ(RecapFormatCheck::recapBulletFormatIssue(text), issue) << text;
}

TEST(RecapFormatCheck, WarningsOnlyWhenThePromptAsks) {
  const std::string bad = "no layout";
  EXPECT_FALSE(RecapFormatCheck::formatWarningIfNeeded(bad, "Write a recap."));
  EXPECT_EQ(RecapFormatCheck::formatWarningIfNeeded(bad, "please USE BULLET POINTS UNDER THOSE HEADERS"),
            "Recap format warning: active prompt is up to date and explicitly requires bullet points under "
            "each ### "
            "section, but the model output did not follow that rule (Missing ## Recap section.). Saved as "
            "generated; "
            "review provider output or rerun.");
  EXPECT_TRUE(RecapFormatCheck::formatWarningIfNeeded(bad, "Under each ### header", std::string("Gemini"))
                  ->starts_with("Gemini recap format warning: active prompt"));
  EXPECT_FALSE(RecapFormatCheck::formatWarningIfNeeded("## Recap\n### A\n- a", "Under each ### header"));

  EXPECT_EQ(RecapFormatCheck::combinedWarningMessages({std::nullopt, std::string("  text \n")}), "text");
  EXPECT_EQ(
      RecapFormatCheck::combinedWarningMessages({std::string("a"), std::string(" "), std::string("b\n")}),
      "a\nb");
  EXPECT_EQ(RecapFormatCheck::combinedWarningMessages({std::nullopt, std::string("")}), std::nullopt);
}

}  // namespace
}  // namespace murmelvane::cli
