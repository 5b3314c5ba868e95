// Exporting a recap through the tool: the probe, the exact command line, and each way it fails.
// label: integration
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tool/RecapCLIExport.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

const std::string exportHelp =
    "OVERVIEW: Export a session recap to PDF or DOCX\n\nUSAGE: murmelvane export <session> --format <format> "
    "--output <output> [--json]\n\nOPTIONS:\n  --format <format>       Export format: pdf or docx\n";

class RecapCLIExportTest : public ::testing::Test {
 protected:
  // A tool that answers the export help probe with `help` and otherwise records its arguments
  // one per line and runs `body`.
  fs::path tool(const std::string& name, const std::string& help, const std::string& body) {
    const fs::path path = folder_.path() / name;
    writeFile(path,
              "#!/bin/sh\n"
              "if [ \"$1\" = export ] && [ \"$2\" = --help ]; then\n  cat <<'HELP'\n" +
                  help + "\nHELP\n  exit 0\nfi\nprintf '%s\\n' \"$@\" > '" + argumentsFile().string() +
                  "'\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  fs::path argumentsFile() const { return folder_.path() / "arguments.txt"; }
  fs::path session() const { return folder_.path() / "data/2025/03/01/09-00 - Budget review"; }
  fs::path output() const { return folder_.path() / "out/Budget review.pdf"; }

  platform::TempDir folder_;
};

TEST_F(RecapCLIExportTest, RunsTheExportCommandAndReturnsTheFile) {
  const fs::path exporter = tool("murmelvane", exportHelp,
                                 "mkdir -p \"$(dirname \"$6\")\"\nprintf 'PDF' > \"$6\"\n"
                                 "echo '{\"format\":\"pdf\"}'\necho 'rendering' >&2\n");
  const fs::path result = exportRecapWithCLI(session(), output(), RecapExportFormat::pdf, {exporter});
  EXPECT_EQ(result, output());
  EXPECT_EQ(readFile(output()), "PDF");
  EXPECT_EQ(readFile(argumentsFile()), "export\n" + session().string() + "\n--format\npdf\n--output\n" +
                                           output().string() + "\n--json\n");

  exportRecapWithCLI(session(), output(), RecapExportFormat::docx, {exporter});
  EXPECT_NE(readFile(argumentsFile()).find("\n--format\ndocx\n"), std::string::npos);
}

TEST_F(RecapCLIExportTest, ToolsWithoutTheExportCommandAreSkipped) {
  const fs::path noUsage = tool("no-usage", "  --format <format>   Export format: pdf or docx", "exit 9\n");
  const fs::path noFormat = tool("no-format", "USAGE: murmelvane export <session>", "exit 9\n");
  const fs::path current =
      tool("current", exportHelp, "mkdir -p \"$(dirname \"$6\")\"\nprintf 'x' > \"$6\"\n");
  EXPECT_EQ(exportRecapWithCLI(session(), output(), RecapExportFormat::pdf, {noUsage, noFormat, current}),
            output());

  try {
    exportRecapWithCLI(session(), output(), RecapExportFormat::pdf, {noUsage, noFormat});
    FAIL() << "expected cliUnavailable";
  } catch (const RecapCLIExportError& error) {
    EXPECT_EQ(error.code(), RecapCLIExportError::cliUnavailable);
    EXPECT_EQ(error.description(),
              "Murmelvane CLI is not available in this app build or installed command path.");
  }
}

TEST_F(RecapCLIExportTest, FailuresCarryTheToolsMessage) {
  struct Case {
    std::string name;
    std::string body;
    int code;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"json-error", "echo 'loading' >&2\necho '{\"error\":\"Session not found: /x\"}'\nexit 1\n",
       RecapCLIExportError::exportFailed, "Session not found: /x"},
      {"coloured", "printf '\\033[31mError:\\033[0m the recap is empty\\n' >&2\nexit 1\n",
       RecapCLIExportError::exportFailed, "Error: the recap is empty"},
      {"silent", "exit 1\n", RecapCLIExportError::exportFailed, "The export command failed."},
      {"no-file", "echo '{\"output\":\"somewhere\"}'\nexit 0\n", RecapCLIExportError::outputMissing,
       "Export finished but did not create " + output().string() + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      exportRecapWithCLI(session(), output(), RecapExportFormat::docx, {tool(c.name, exportHelp, c.body)});
      FAIL() << "expected an error";
    } catch (const RecapCLIExportError& error) {
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(error.description(), c.description);
    }
  }
}

}  // namespace
}  // namespace murmelvane::app

namespace murmelvane::app {
namespace {

TEST_F(RecapCLIExportTest, AToolThatOutlivesTheTimeLimitIsStoppedAndReported) {
  const fs::path hung = tool("hung", exportHelp, "exec sleep 60\n");
  try {
    exportRecapWithCLI(session(), output(), RecapExportFormat::pdf, {hung}, std::chrono::milliseconds(300));
    FAIL() << "expected exportFailed";
  } catch (const RecapCLIExportError& error) {
    EXPECT_EQ(error.code(), RecapCLIExportError::exportFailed);
    EXPECT_EQ(error.description(), "The export timed out and was stopped.");
  }
  EXPECT_EQ(recapExportTimeLimit, std::chrono::minutes(10));
}

}  // namespace
}  // namespace murmelvane::app
