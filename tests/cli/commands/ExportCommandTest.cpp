// The export command run as the built tool: PDF and DOCX files that outside readers accept, the
// output-path rules, the JSON answer the application reads, failures, --open and the help texts.
// label: integration
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/SessionToolFixture.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "support/PlantedSecrets.h"
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testsupport::SessionToolFixture;

const char* const recapText =
    "# Weekly sync\n\n## Topics\n\n- Quarterly budget approved\n- Hiring plan for **Lisbon** office\n\n"
    "1. First step\n2. Second step\n\nClosing paragraph with `code` words.\n";

class ExportCommandTest : public SessionToolFixture {
 protected:
  ExportCommandTest() {
    folder_ = session("2026/05/25/14-23-32", {{"recap.md", recapText}, {"recording.wav", "RIFF"}});
  }

  static platform::ProcessResult runIn(const fs::path& folder, std::vector<std::string> arguments) {
    testing::ToolOptions options;
    options.workingDirectory = folder;
    return testing::runTool(std::move(arguments), options);
  }

  static std::string outputOf(const std::string& program, std::vector<std::string> arguments) {
    platform::ProcessOptions options;
    options.executable = program;
    options.arguments = std::move(arguments);
    options.timeout = std::chrono::seconds(60);
    const auto result = platform::Process::run(options);
    EXPECT_EQ(result.exitStatus, 0) << program << ": " << result.standardError << result.standardOutput;
    return result.standardOutput;
  }

  static std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST_F(ExportCommandTest, PdfBesideTheRecapIsA4AndHoldsTheRecapWords) {
  const auto result = runTool({"export"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const fs::path pdf = folder_ / "recap.pdf";
  EXPECT_EQ(result.standardOutput, "\n  Exported recap\n  Format: pdf\n  Saved to: " + pdf.string() + "\n");

  const std::string info = outputOf("pdfinfo", {pdf.string()});
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  const std::string text = outputOf("pdftotext", {"-layout", pdf.string(), "-"});
  for (const char* word :
       {"Weekly sync", "Quarterly budget approved", "Lisbon", "Second step", "Closing paragraph"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
}

TEST_F(ExportCommandTest, DocxAnswersInJsonAndPassesTheZipCheck) {
  const fs::path target = home_.path() / "exports" / "nested" / "recap-copy.docx";
  const Json answer =
      runJson({"export", folder_.string(), "--format", "docx", "--output", target.string(), "--json"});
  ASSERT_TRUE(answer.is_object());
  ASSERT_TRUE(answer.contains("processingTimeSeconds"));
  EXPECT_TRUE(answer["processingTimeSeconds"].is_number());
  const double seconds = answer["processingTimeSeconds"].get<double>();
  EXPECT_DOUBLE_EQ(seconds * 10, static_cast<double>(static_cast<long long>(seconds * 10 + 0.5)));
  Json expected{{"path", "2026/05/25/14-23-32"},
                {"input", (folder_ / "recap.md").string()},
                {"output", target.string()},
                {"format", "docx"},
                {"processingTimeSeconds", answer["processingTimeSeconds"]}};
  EXPECT_EQ(answer, expected);

  outputOf("unzip", {"-t", target.string()});
  const std::string document = outputOf("unzip", {"-p", target.string(), "word/document.xml"});
  EXPECT_NE(document.find("Quarterly budget approved"), std::string::npos);
}

TEST_F(ExportCommandTest, OutputPathRules) {
  const fs::path work = home_.path() / "work";
  fs::create_directories(work);
  struct Case {
    std::vector<std::string> options;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {{"--output", "report", "--format", "docx"}, work / "report.docx"},
      {{"--output", "notes.txt", "--format", "pdf"}, work / "notes.txt"},
      {{"--output", "~/x.pdf"}, home_.path() / "x.pdf"},
      {{"-o", "sub/dir/out", "-f", "pdf"}, work / "sub/dir/out.pdf"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"export", "latest", "--json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto result = runIn(work, arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    const Json answer = platform::JsonFile::parse(result.standardOutput);
    EXPECT_EQ(answer.value("output", ""), c.expected.string());
    EXPECT_TRUE(fs::is_regular_file(c.expected)) << c.expected;
  }
  // PDF content whatever the extension says.
  EXPECT_TRUE(testing::readFile(work / "notes.txt").starts_with("%PDF"));
}

TEST_F(ExportCommandTest, TitledRecapGivesATitledExportAndAnExistingFileIsReplaced) {
  const fs::path titled =
      session("2026/05/26/09-00 - Weekly sync",
              {{"2026-05-26_09-00_weekly-sync.recap.md", "# Titled recap\n\nFresh words\n"},
               {"2026-05-26_09-00_weekly-sync.recap.docx", "old contents"}});
  const auto result = runTool({"export", "2026/05/26/09-00 - Weekly sync", "--format", "docx"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const fs::path docx = titled / "2026-05-26_09-00_weekly-sync.recap.docx";
  EXPECT_NE(testing::readFile(docx), "old contents");
  outputOf("unzip", {"-t", docx.string()});
  EXPECT_EQ(namesIn(titled), (std::vector<std::string>{"2026-05-26_09-00_weekly-sync.recap.docx",
                                                       "2026-05-26_09-00_weekly-sync.recap.md"}));
}

TEST_F(ExportCommandTest, FailedExportKeepsTheOldFileAndLeavesNoPartialFile) {
  const fs::path target = home_.path() / "out" / "kept.pdf";
  testing::writeFile(target, "the previous export");
  // A file-size limit makes the write fail half-way (EFBIG, the signal ignored) after rendering started.
  platform::ProcessOptions options;
  options.executable = "/bin/sh";
  options.arguments = {"-c",
                       "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"",
                       MURMELVANE_CLI_PATH,
                       "export",
                       folder_.string(),
                       "--output",
                       target.string(),
                       "--json"};
  options.timeout = std::chrono::seconds(120);
  const auto result = platform::Process::run(options);
  EXPECT_EQ(result.exitStatus, 1) << result.standardOutput << result.standardError;
  const Json answer = platform::JsonFile::parse(result.standardOutput);
  ASSERT_TRUE(answer.is_object()) << result.standardOutput;
  EXPECT_EQ(answer.size(), 1u);
  EXPECT_FALSE(answer.value("error", "").empty());
  EXPECT_EQ(testing::readFile(target), "the previous export");
  EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"kept.pdf"});
}

TEST_F(ExportCommandTest, LookupFailuresInBothForms) {
  session("2026/05/27/08-00-00", {{"transcript.md", "only a transcript"}});
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"export", "2026/01/01/00-00-00"}, "Session not found: 2026/01/01/00-00-00"},
      {{"export", "2026/05/27/08-00-00"},
       "No recap.md found for 2026/05/27/08-00-00. Run 'murmelvane recap 2026/05/27/08-00-00' first."},
      {{"export", "/nowhere/at/all"},
       "No recap.md found for /nowhere/at/all. Run 'murmelvane recap /nowhere/at/all' first."},
  };
  for (const auto& c : cases) {
    auto text = runTool(c.arguments);
    EXPECT_EQ(text.exitStatus, 1);
    EXPECT_EQ(text.standardError, "Error: " + c.message + "\n");
    EXPECT_EQ(text.standardOutput, "");
    auto arguments = c.arguments;
    arguments.push_back("--json");
    auto json = runTool(arguments);
    EXPECT_EQ(json.exitStatus, 1);
    EXPECT_EQ(platform::JsonFile::parse(json.standardOutput), (Json{{"error", c.message}}));
  }
  fs::remove_all(data() / "2026");
  const auto none = runTool({"export", "--json"});
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_EQ(platform::JsonFile::parse(none.standardOutput), (Json{{"error", "No sessions found"}}));

  const auto badFormat = runTool({"export", "--format", "odt"});
  EXPECT_NE(badFormat.exitStatus, 0);
}

TEST_F(ExportCommandTest, OpenPassesThePathAsOneArgument) {
  testing::ScriptsOnPath scripts;
  const fs::path record = home_.path() / "opened.txt";
  scripts.add("xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record.string() + "'\n");
  const fs::path target = home_.path() / "a name; with $(spaces).pdf";
  const auto result = runTool({"export", "--open", "--output", target.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(testing::readFile(record), "1|" + target.string() + "|");
}

// The desktop's program gets the session's variables, none of the secrets the tool holds.
TEST_F(ExportCommandTest, OpenGivesTheDesktopProgramNoSecret) {
  testing::ScriptsOnPath scripts;
  const fs::path dump = home_.path() / "xdg-open.environ";
  scripts.add("xdg-open", testing::environDumpScript(dump));
  testing::ToolOptions options;
  for (const auto& [name, value] : testing::PlantedEnvironment::asMap()) options.environment[name] = value;
  const auto result = testing::runTool({"export", "--open", "--output", (home_.path() / "recap.pdf").string()}, options);
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(testing::environmentFaults(testing::environFrom(testing::readFile(dump))), std::vector<std::string>{});
}

TEST_F(ExportCommandTest, HelpNamesTheFormatOption) {
  const auto help = runTool({"export", "--help"});
  ASSERT_EQ(help.exitStatus, 0);
  for (const char* text :
       {"USAGE: murmelvane export", "--format", "Export format: pdf or docx",
        "Open the exported file when done", "murmelvane export latest --format docx --open"})
    EXPECT_NE(help.standardOutput.find(text), std::string::npos) << text << " in\n" << help.standardOutput;
}

}  // namespace
}  // namespace murmelvane::cli
