// DOCX files of a recap read back with unzip: the package's parts, their order, storage and bytes
// against golden files, and the export of a recap file to DOCX.
// label: integration
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/RecapExporter.h"
#include "platform/Dates.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using murmelvane::RecapExportFormat;
using murmelvane::cli::RecapExporter;
using murmelvane::platform::CivilTime;
using murmelvane::platform::Dates;
using murmelvane::platform::Process;
using murmelvane::platform::ProcessOptions;
using murmelvane::platform::ProcessResult;
using murmelvane::platform::TempDir;
using murmelvane::testing::readFile;
using murmelvane::testing::ScopedEnvironment;
using murmelvane::testing::writeFile;

const fs::path fixtures = fs::path(MURMELVANE_TEST_FIXTURES) / "export";

const std::vector<std::string> partNames = {
    "[Content_Types].xml", "_rels/.rels",        "word/_rels/document.xml.rels",
    "word/styles.xml",     "word/numbering.xml", "word/document.xml",
    "docProps/core.xml",   "docProps/app.xml",
};

ProcessResult unzip(std::vector<std::string> arguments) {
  ProcessOptions options;
  options.executable = "unzip";
  options.arguments = std::move(arguments);
  options.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}};
  return Process::run(options);
}

// One part's bytes as unzip extracts them. unzip treats "[...]" as a wildcard, so the brackets are
// escaped.
std::string extract(const fs::path& archive, const std::string& name) {
  std::string pattern;
  for (char c : name) {
    if (c == '[' || c == ']') pattern += '\\';
    pattern += c;
  }
  ProcessResult result = unzip({"-p", archive.string(), pattern});
  EXPECT_TRUE(result.succeeded()) << name << ": " << result.standardError;
  return result.standardOutput;
}

TEST(RecapDocxExport, PackageMatchesTheGoldenParts) {
  ScopedEnvironment zone("TZ", "Europe/Berlin");
  TempDir folder;
  const fs::path output = folder.path() / "recap.docx";
  const auto now = *Dates::fromCivil(CivilTime{2026, 5, 25, 13, 45, 59});
  RecapExporter::exportDOCX(readFile(fixtures / "recap.md"), "Weekly sync & plans", output, now);

  ProcessResult test = unzip({"-t", output.string()});
  EXPECT_TRUE(test.succeeded()) << test.standardOutput << test.standardError;
  EXPECT_NE(test.standardOutput.find("No errors detected"), std::string::npos) << test.standardOutput;

  ProcessResult names = unzip({"-Z1", output.string()});
  ASSERT_TRUE(names.succeeded());
  std::string expectedNames;
  for (const auto& name : partNames) expectedNames += name + "\n";
  EXPECT_EQ(names.standardOutput, expectedNames);

  // Every part stored, stamped with the export's local time.
  ProcessResult verbose = unzip({"-v", output.string()});
  ASSERT_TRUE(verbose.succeeded());
  std::size_t stored = 0;
  for (auto at = verbose.standardOutput.find("Stored"); at != std::string::npos;
       at = verbose.standardOutput.find("Stored", at + 1))
    ++stored;
  EXPECT_EQ(stored, partNames.size()) << verbose.standardOutput;
  EXPECT_NE(verbose.standardOutput.find("2026-05-25 13:45"), std::string::npos) << verbose.standardOutput;

  for (const auto& name : partNames) {
    const std::string golden = readFile(fixtures / "docx" / name);
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(extract(output, name), golden) << name;
  }
}

TEST(RecapDocxExport, BlankRecapGivesAValidEmptyDocument) {
  TempDir folder;
  const fs::path output = folder.path() / "blank.docx";
  RecapExporter::exportDOCX(" \n\n\t\n", "blank", output);
  EXPECT_TRUE(unzip({"-t", output.string()}).succeeded());
  const std::string document = extract(output, "word/document.xml");
  EXPECT_EQ(document.find("<w:p>"), std::string::npos);
  EXPECT_NE(document.find("  <w:body>\n    <w:sectPr>"), std::string::npos);
}

TEST(RecapDocxExport, ExportingARecapFileTakesItsNameAsTitle) {
  TempDir folder;
  const fs::path recap = folder.path() / "2026" / "05" / "25" / "14-23 - Weekly" /
                         "2026-05-25_14-23_weekly-sync & more.recap.md";
  writeFile(recap, readFile(fixtures / "recap.md"));
  const fs::path output = folder.path() / "new" / "nested" / "out.docx";  // folders are created
  RecapExporter::exportRecap(recap, output, RecapExportFormat::docx);

  EXPECT_TRUE(unzip({"-t", output.string()}).succeeded());
  const std::string core = extract(output, "docProps/core.xml");
  EXPECT_NE(core.find("<dc:title>2026-05-25_14-23_weekly-sync &amp; more.recap</dc:title>"),
            std::string::npos)
      << core;
  EXPECT_EQ(extract(output, "word/document.xml"), readFile(fixtures / "docx" / "word" / "document.xml"));

  // The timestamps are the export's own time, in UTC with whole seconds.
  const std::string opening = "<dcterms:created xsi:type=\"dcterms:W3CDTF\">";
  const auto created = core.find(opening);
  ASSERT_NE(created, std::string::npos);
  const std::string stamp = core.substr(created + opening.size(), 20);
  auto parsed = Dates::parseISO8601(stamp);
  ASSERT_TRUE(parsed) << stamp;
  EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *parsed), std::chrono::minutes(10));
}

TEST(RecapDocxExport, ExistingOutputIsReplacedWhole) {
  TempDir folder;
  const fs::path recap = folder.path() / "recap.md";
  writeFile(recap, "# New\n");
  const fs::path output = folder.path() / "recap.docx";
  writeFile(output, std::string(100000, 'x'));  // longer than the new file
  RecapExporter::exportRecap(recap, output, RecapExportFormat::docx);
  EXPECT_TRUE(unzip({"-t", output.string()}).succeeded());
  EXPECT_NE(extract(output, "word/document.xml").find(">New</w:t>"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

}  // namespace
