// What a person or an AI model reads from the tool names Linux things: every help text of the
// command tree and every recap, title and calendar prompt is searched for the other system's words.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cli/Entry.h"
#include "cli/recap/RecapPromptTemplates.h"
#include "core/calendar/CalendarEvent.h"
#include "core/recap/CalendarDisambiguation.h"
#include "core/recap/RecapPrompt.h"
#include "core/recap/SessionTitlePrompt.h"
#include "core/recap/SpeakerAttribution.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;  // where, text

// Words of the other system: its name, its programs, folders, settings and key symbols.
const std::regex& otherSystemWords() {
  static const std::regex words(
      R"(\bMac\b|\bMacs\b|macOS|OS X|Keychain|Finder|System Settings|System Preferences|afconvert|ditto\b|)"
      R"(osascript|AppleScript|Homebrew|/opt/homebrew|brew install|launchd|LaunchAgent|Spotlight|iCloud|)"
      R"(Xcode|CoreML|Core ML|mlx|\.app/|Application Support|Library/Logs|menu bar|⌘|⌥|⌃|\bCmd\+|Option\+)");
  return words;
}

void addHelpTexts(CLI::App& command, const std::string& path, Texts& texts) {
  texts.emplace_back(path, command.help());
  for (CLI::App* sub : command.get_subcommands(std::function<bool(CLI::App*)>())) {
    addHelpTexts(*sub, path + " " + sub->get_name(), texts);
  }
}

void expectNoOtherSystemWords(const Texts& texts) {
  for (const auto& [where, text] : texts) {
    std::smatch found;
    EXPECT_FALSE(std::regex_search(text, found, otherSystemWords()))
        << where << " says \"" << found.str() << "\" in:\n" << text;
  }
}

TEST(LinuxWording, EveryHelpText) {
  auto root = makeRootCommand();
  Texts texts;
  addHelpTexts(*root, "murmelvane", texts);
  // The root, its 17 commands and the groups' own commands.
  EXPECT_GT(texts.size(), 25u);
  expectNoOtherSystemWords(texts);
}

TEST(LinuxWording, EveryPromptTheToolSends) {
  Texts texts;
  const auto stock = platform::JsonFile::parse(
      testing::readFile(std::string(MURMELVANE_SOURCE_DIR) + "/resources/prompts.json"));
  ASSERT_TRUE(stock.is_object());
  std::vector<std::string> templates{RecapPromptTemplates::defaultTemplate};
  for (const auto& [name, value] : stock.items()) {
    if (value.is_string() && name != "active") templates.push_back(value.get<std::string>());
  }
  ASSERT_GE(templates.size(), 3u);

  // The transcript as a prompt carries it: its speaker note and header.
  const std::string transcript =
      SpeakerAttribution::transcriptHeader(SpeakerAttribution::LocalSpeaker{"Ana Ruiz", "ana@example.test"},
                                           {"Ben Ode"}) +
      "\n\n[00:00] **Local:** Hola.\n";
  for (const auto& text : templates) {
    const std::string prompt =
        RecapPrompt::render(text, RecapPrompt::wrappedTranscript(transcript), RecapPrompt::transcriptOutputLanguage,
                            "", RecapPrompt::wrappedTranscript(transcript));
    texts.emplace_back("recap prompt", RecapPrompt::withGlossaryAndNotes(prompt, {"OKR"}, true));
  }
  texts.emplace_back("title prompt", SessionTitlePrompt::forTranscript(transcript, std::nullopt));
  CalendarEvent event;
  event.id = "e1";
  event.title = "Budget review";
  texts.emplace_back("calendar prompt", CalendarDisambiguation::prompt(transcript, {event, event}));
  expectNoOtherSystemWords(texts);
}

TEST(LinuxWording, TheSearchFindsTheOtherSystemsWords) {
  for (const char* text : {"this Mac's microphone", "Grant access in Keychain", "install afconvert",
                           "Open System Settings", "Press ⌘V", "brew install x"}) {
    EXPECT_TRUE(std::regex_search(std::string(text), otherSystemWords())) << text;
  }
  for (const char* text : {"this computer's microphone", "the keyring", "machine", "Macedonia", "ffmpeg"}) {
    EXPECT_FALSE(std::regex_search(std::string(text), otherSystemWords())) << text;
  }
}

}  // namespace
}  // namespace murmelvane::cli
