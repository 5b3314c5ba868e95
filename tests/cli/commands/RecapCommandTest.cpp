// label: integration
// The real recap command's frame: help texts the application probes, the exact --if-stale answer,
// invalid combinations, sessions that do not resolve, text recaps and printed prompts.
#include <gtest/gtest.h>

#include "cli/recap/RecapPromptTemplates.h"
#include "cli/recap/RecapToolSupport.h"
#include "core/recap/RecapPrompt.h"
#include "core/transcription/Glossary.h"
#include "platform/Text.h"

namespace murmelvane::cli::recaptest {
namespace {

using platform::Text;

class RecapCommandTest : public RecapToolTest {
 protected:
  const std::string upToDateMetadata_ =
      R"({"meetingContext": {"title": "Sync", "participants": [], "sources": [], "revision": 2},
          "ai": {"contextRevision": 2}})";
};

TEST_F(RecapCommandTest, HelpNamesWhatTheApplicationProbes) {
  for (const char* name : {"recap", "summarize"}) {
    const auto help = run({name, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--if-stale"), std::string::npos);
    EXPECT_NE(help.out.find(
                  "Only regenerate if the people attached to the session changed since the current recap"),
              std::string::npos);
    EXPECT_NE(
        help.out.find("Recap provider: auto, codex, claude, antigravity, or gemini. Default: auto uses Codex "
                      "when ready (recommended) and falls back to Gemini."),
        std::string::npos);
    EXPECT_NE(help.out.find("--folder, --category <folder>"), std::string::npos);
  }
  const auto root = run({"--help"});
  EXPECT_NE(root.out.find("recap"), std::string::npos);
}

TEST_F(RecapCommandTest, UpToDateAnswerIsExactlyOneObject) {
  const fs::path folder =
      session("2026/03/18/10-14-43", {{"metadata.json", upToDateMetadata_}, {"recap.md", "old"}});
  const std::vector<std::vector<std::string>> extras{
      {}, {"--text", "new"}, {"--from-audio"}, {"--print-prompt"}};
  for (const auto& extra : extras) {
    std::vector<std::string> arguments{"recap",  folder.string(), "--if-stale",
                                       "--json", "--provider",    "codex"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const auto result = run(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(
        result.json(),
        (Json{{"path", "2026/03/18/10-14-43"}, {"reason", "recap_up_to_date"}, {"regenerated", false}}));
    // The tool's JSON writer puts a backslash before every "/" in strings.
    EXPECT_EQ(result.out,
              "{\n  \"path\": \"2026\\/03\\/18\\/10-14-43\",\n  \"reason\": \"recap_up_to_date\",\n"
              "  \"regenerated\": false\n}\n");
  }
  EXPECT_EQ(testing::readFile(folder / "recap.md"), "old");

  const auto human = run({"recap", "2026/03/18/10-14-43", "--if-stale"});
  EXPECT_EQ(human.status, 0);
  EXPECT_EQ(human.out, "Recap is already up to date with the session's people.\n");
}

TEST_F(RecapCommandTest, StaleSessionsRegenerate) {
  // A context newer than the recap, a missing recap, and unreadable metadata are all stale.
  const std::vector<std::map<std::string, std::string>> cases{
      {{"metadata.json",
        R"({"meetingContext": {"title": "Sync", "revision": 3}, "ai": {"contextRevision": 2}})"},
       {"recap.md", "old"}},
      {{"metadata.json", upToDateMetadata_}},
      {{"metadata.json", "{ broken"}, {"recap.md", "old"}},
  };
  int index = 0;
  for (const auto& files : cases) {
    const std::string path = "2026/03/19/10-00-0" + std::to_string(index++);
    const fs::path folder = session(path, files);
    const auto result = run({"recap", path, "--if-stale", "--json", "--text", "Fresh"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.json(), (Json{{"path", path}, {"file", "recap.md"}, {"source", "text"}}));
    EXPECT_NE(testing::readFile(folder / "recap.md"), "old");
  }
}

TEST_F(RecapCommandTest, InvalidCombinationsAndMissingSessions) {
  const fs::path folder = session("2026/03/18/10-14-43", {{"recording.wav", "RIFF"}});
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const std::vector<Case> cases{
      {{"recap", folder.string(), "--print-prompt", "--text", "x", "--json"},
       "--print-prompt cannot be used with --text because --text saves content without an AI prompt."},
      {{"recap", "2026/03/18/10-14-43", "--from-audio", "--provider", "claude", "--json"},
       "Claude Code can generate recaps from transcript.md, but cannot process audio directly. Run "
       "'murmelvane "
       "transcribe 2026/03/18/10-14-43' and then 'murmelvane recap 2026/03/18/10-14-43 --provider claude'."},
      {{"recap", "2026/01/01/missing", "--json"}, "Session not found: 2026/01/01/missing"},
      {{"recap", "latest", "--folder", "sales", "--json"}, "No sessions found"},
      {{"recap", "latest", "--json"},
       "No transcript.md found. Run 'murmelvane transcribe 2026/03/18/10-14-43' first, or use --from-audio."},
  };
  for (const auto& c : cases) {
    const auto result = run(c.arguments);
    EXPECT_EQ(result.status, 1) << c.error;
    EXPECT_EQ(result.json(), (Json{{"error", c.error}})) << result.out;
  }
  EXPECT_FALSE(fs::exists(folder / "recap.md"));
  EXPECT_FALSE(fs::exists(folder / ".recap-input.vtt"));

  const auto human = run({"recap", "2026/01/01/missing"});
  EXPECT_EQ(human.status, 1);
  EXPECT_EQ(human.out, "  Session not found: 2026/01/01/missing\n");
  EXPECT_EQ(human.err, "");

  const auto parser = run({"recap", folder.string(), "--provider", "Codex"});
  EXPECT_EQ(parser.status, 1);
  EXPECT_NE(parser.err.find("Codex"), std::string::npos);
}

TEST_F(RecapCommandTest, ATranscriptWithoutSpeechIsNotSentToAnyProvider) {
  const fs::path folder = session(
      "2026/03/18/10-14-43",
      {{"transcript.md",
        "# Transcript - 10-14-43\n\n**Generated:** 2026-03-18T10:20:00Z\n**Model:** Whisper Tiny (local, "
        "whisper.cpp)\n**Language:** es\n\n---\n"},
       {"recording.m4a", "m4a"}});
  const fs::path marker = home_.path() / "agent-ran";
  scripts_.add("codex", "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 1\n");
  for (const char* provider : {"codex", "gemini", "auto"}) {
    const auto result = run({"recap", "latest", "--provider", provider, "--json"}, {{"GEMINI_API_KEY", "test-key"}});
    EXPECT_EQ(result.status, 1) << provider;
    EXPECT_EQ(result.json(),
              (Json{{"error", "Nothing to recap: the transcript of 2026/03/18/10-14-43 holds no speech."}}))
        << provider << ": " << result.out << result.err;
  }
  const auto human = run({"recap", "latest"});
  EXPECT_EQ(human.status, 1);
  EXPECT_EQ(human.out, "  Nothing to recap: the transcript of 2026/03/18/10-14-43 holds no speech.\n");
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(folder / "recap.md"));
}

TEST_F(RecapCommandTest, AudioRecapNeedsAKeyAndAnAudioFile) {
  const fs::path withAudio = session("2026/03/18/10-14-43", {{"recording.wav", "RIFF"}});
  const auto noKey = run({"recap", "2026/03/18/10-14-43", "--from-audio", "--provider", "gemini"});
  EXPECT_EQ(noKey.status, 1);
  EXPECT_EQ(lines(noKey.out),
            (std::vector<std::string>{
                "",
                "  Codex is recommended for transcript-based recaps. --from-audio uses Gemini; for "
                "the recommended flow, run 'murmelvane transcribe 2026/03/18/10-14-43' and then "
                "'murmelvane recap 2026/03/18/10-14-43'.",
                "  Gemini API key required. Codex is recommended for transcript recaps; set up "
                "Codex or provide a Gemini key for fallback/audio mode.",
                "", "  Recommended:", "  install the Codex CLI, then codex login",
                "  murmelvane recap 2026/03/18/10-14-43 --provider codex", "",
                "  Gemini fallback:", "  export GEMINI_API_KEY=your-key",
                "  or keep it in the keyring: murmelvane config --gemini-api-key -",
                "  murmelvane recap 2026/03/18/10-14-43 --provider gemini"}));

  session("2026/03/18/11-00-00", {{"transcript.md", "x"}});
  const auto noAudio =
      run({"recap", "2026/03/18/11-00-00", "--from-audio", "--json"}, {{"GEMINI_API_KEY", " k "}});
  EXPECT_EQ(noAudio.status, 1);
  EXPECT_EQ(noAudio.json(), (Json{{"error", "No audio file found"}}));
  EXPECT_EQ(noAudio.eventNames(), (std::vector<std::string>{"recommendation"}));
}

TEST_F(RecapCommandTest, TextRecapsWithAndWithoutHeader) {
  const fs::path plain = session("2026/03/18/10-14-43");
  const auto saved = run({"recap", plain.string(), "--text", "  Just notes.\n", "--provider", "codex"});
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(lines(saved.out),
            (std::vector<std::string>{"", "  Saved recap.md", "  Session: 2026/03/18/10-14-43", ""}));
  const std::string content = testing::readFile(plain / "recap.md");
  EXPECT_TRUE(content.starts_with("# Recap - 10-14-43\n\n**Generated:** ")) << content;
  EXPECT_TRUE(content.ends_with("\n\n---\n\nJust notes.")) << content;
  EXPECT_FALSE(fs::exists(plain / "metadata.json"));

  const fs::path titled = session("2026/03/18/10-14-43 - Budget review",
                                  {{"metadata.json", fixture("metadata-with-context.json")}});
  const auto withHeader =
      run({"recap", "2026/03/18/10-14-43 - Budget review", "--text", fixture("recap-answer.md"), "--json"});
  EXPECT_EQ(withHeader.status, 0);
  EXPECT_EQ(withHeader.json()["file"], "2026-03-18_10-14_budget-review.recap.md");
  EXPECT_EQ(testing::readFile(titled / "2026-03-18_10-14_budget-review.recap.md"), fixture("recap.md"));
  EXPECT_EQ(testing::readFile(titled / "metadata.json"), fixture("metadata-with-context.json"));

  // A folder outside the data directory keeps the argument as typed as its path.
  const fs::path outside = home_.path() / "elsewhere" / "meeting";
  fs::create_directories(outside);
  const std::string typed = outside.string() + "/";
  const auto elsewhere = run({"recap", typed, "--text", "# Notes", "--json"});
  EXPECT_EQ(elsewhere.json(), (Json{{"path", typed}, {"file", "recap.md"}, {"source", "text"}}));
  EXPECT_EQ(testing::readFile(outside / "recap.md"), "# Notes\n");
}

TEST_F(RecapCommandTest, PrintedTranscriptPromptCarriesInputNotesGlossaryAndContext) {
  session("2026/03/18/10-14-43", {{"transcript.md", fixture("transcript.md")},
                                  {"metadata.json", fixture("metadata-with-context.json")},
                                  {"recording.m4a", "m4a"}});
  const fs::path glossary = home_.writeFile("terms.txt", "# comment\nBrenquist\nOKR\n");

  const auto printed = run({"recap", "latest", "--print-prompt", "--provider", "antigravity"},
                           {{"MURMELVANE_GLOSSARY_FILE", glossary.string()}});
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.err, "");
  const std::string prompt = printed.out.substr(0, printed.out.size() - 1);
  const std::string vtt = fixture("recap-input.vtt");
  EXPECT_NE(prompt.find("<meeting_input>\n" + vtt + "\n</meeting_input>"), std::string::npos);
  EXPECT_NE(prompt.find("- Event title: Budget review"), std::string::npos);
  EXPECT_NE(prompt.find("the same language as the transcript"), std::string::npos);
  const std::size_t glossaryAt = prompt.find(Glossary::promptSection({"Brenquist", "OKR"}));
  const std::size_t notesAt = prompt.find(RecapPrompt::transcriptNotes());
  const std::size_t triggerAt = prompt.find("\n<final_trigger>");
  ASSERT_NE(glossaryAt, std::string::npos);
  ASSERT_NE(notesAt, std::string::npos);
  EXPECT_LT(glossaryAt, notesAt);
  EXPECT_LT(notesAt, triggerAt);
  EXPECT_FALSE(fs::exists(data_ / "2026/03/18/10-14-43/.recap-input.vtt"));

  const auto json =
      run({"recap", "latest", "--print-prompt", "--json"}, {{"MURMELVANE_GLOSSARY_FILE", glossary.string()}});
  ASSERT_EQ(json.status, 0);
  const Json object = json.json();
  EXPECT_EQ(object["prompt"], prompt);
  EXPECT_EQ(object["session"], "2026/03/18/10-14-43");
  EXPECT_EQ(object["source"], "transcript");
  EXPECT_EQ(object["template"], "detailed");
  EXPECT_EQ(object["calendarEventInjected"], true);
  EXPECT_EQ(object["inputLength"], Text::graphemeCount(vtt));
  EXPECT_EQ(object["fullTranscriptLength"], Text::graphemeCount(fixture("transcript.md")));
  EXPECT_EQ(object["promptLength"], Text::graphemeCount(prompt));
  EXPECT_FALSE(object.contains("warning"));
}

TEST_F(RecapCommandTest, PrintedAudioPromptAndTheMigrationWarning) {
  session("2026/03/18/10-14-43", {{"recording.wav", "RIFFdata"}});
  home_.writeFile(
      ".local/share/Quillhaven/prompts.json",
      R"({"detailed": "Strategy Consultant and professional note taker. Use the provided audio."})");

  // Printing comes before any provider check; the warning goes to standard error as a line.
  const auto human = run({"recap", "latest", "--from-audio", "--print-prompt", "--provider", "codex"});
  ASSERT_EQ(human.status, 0);
  EXPECT_EQ(human.err, "Warning: " + std::string(RecapPromptTemplates::migrationWarningText) + "\n");
  EXPECT_NE(human.out.find("The meeting audio is attached as a file in this request."), std::string::npos);
  EXPECT_EQ(human.out.find("<transcript_notes>"), std::string::npos);

  home_.writeFile(
      ".local/share/Quillhaven/prompts.json",
      R"({"detailed": "Strategy Consultant and professional note taker. Use the provided audio."})");
  const auto json = run({"recap", "latest", "--from-audio", "--print-prompt", "--json"});
  ASSERT_EQ(json.status, 0);
  const Json object = json.json();
  EXPECT_EQ(object["source"], "audio");
  EXPECT_EQ(object["audioFile"], "recording.wav");
  EXPECT_EQ(object["audioFileSizeBytes"], 8);
  EXPECT_EQ(object["calendarEventInjected"], false);
  EXPECT_EQ(object["warning"], RecapPromptTemplates::migrationWarningText);
  EXPECT_EQ(object["promptMigrationWarning"], RecapPromptTemplates::migrationWarningText);
  EXPECT_FALSE(object.contains("inputLength"));
  EXPECT_EQ(json.eventNames(), (std::vector<std::string>{"prompt_migration"}));
}

TEST_F(RecapCommandTest, ADamagedPromptsFileIsNamedAndLeftAlone) {
  session("2026/03/18/10-14-43", {{"recording.wav", "RIFFdata"}});
  const fs::path prompts = home_.writeFile(".local/share/Quillhaven/prompts.json", "{\"active\": ");

  const auto human = run({"recap", "latest", "--from-audio", "--print-prompt", "--provider", "codex"});
  ASSERT_EQ(human.status, 0);
  EXPECT_TRUE(human.err.starts_with("Warning: Could not use " + prompts.string() + ": ")) << human.err;
  EXPECT_NE(human.err.find("Using the built-in recap prompt."), std::string::npos) << human.err;
  EXPECT_NE(human.out.find(RecapPromptTemplates::defaultTemplate), std::string::npos);

  const auto json = run({"recap", "latest", "--from-audio", "--print-prompt", "--json"});
  ASSERT_EQ(json.status, 0);
  EXPECT_EQ(json.eventNames(), (std::vector<std::string>{"prompts_file_unreadable"}));
  EXPECT_EQ(testing::readFile(prompts), "{\"active\": ") << "the file is never replaced";
}

TEST_F(RecapCommandTest, LatestOfTheMainFolderWithLegacy) {
  // Only folders with audio count as sessions.
  session("2026/03/18/09-00-00", {{"transcript.md", "a"}, {"recording.wav", "w"}});
  session("2026/03/18/10-00-00", {{"transcript.md", "no audio"}});
  session("sales/2026/03/18/11-00-00", {{"transcript.md", "b"}, {"recording.m4a", "m"}});
  const auto main = run({"recap", "latest", "--folder", "legacy", "--print-prompt", "--json"});
  EXPECT_EQ(main.json()["session"], "2026/03/18/09-00-00");
  const auto all = run({"recap", "latest", "--print-prompt", "--json"});
  EXPECT_EQ(all.json()["session"], "sales/2026/03/18/11-00-00");
}

}  // namespace
}  // namespace murmelvane::cli::recaptest
