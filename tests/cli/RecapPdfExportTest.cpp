// PDF files of a recap read back with poppler: page size and count, text, faces, positions, and
// what a failed export leaves behind.
// label: integration
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli/ExportError.h"
#include "cli/RecapExporter.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using murmelvane::RecapExportFormat;
using murmelvane::cli::ExportError;
using murmelvane::cli::RecapExporter;
using murmelvane::platform::Process;
using murmelvane::platform::ProcessOptions;
using murmelvane::platform::ProcessResult;
using murmelvane::platform::TempDir;
using murmelvane::testing::readFile;
using murmelvane::testing::writeFile;

const fs::path pdfFixtures = fs::path(MURMELVANE_TEST_FIXTURES) / "export";

std::string run(const std::string& tool, std::vector<std::string> arguments) {
  ProcessOptions options;
  options.executable = tool;
  options.arguments = std::move(arguments);
  options.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}};
  ProcessResult result = Process::run(options);
  EXPECT_TRUE(result.succeeded()) << tool << ": " << result.standardError;
  return result.standardOutput;
}

int pageCount(const fs::path& pdf) {
  std::smatch match;
  const std::string info = run("pdfinfo", {pdf.string()});
  if (!std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))"))) return -1;
  return std::stoi(match[1]);
}

std::string pageText(const fs::path& pdf, int page) {
  return run("pdftotext",
             {"-f", std::to_string(page), "-l", std::to_string(page), "-layout", pdf.string(), "-"});
}

struct Word {
  std::string text;
  double xMin, yMin, xMax, yMax;
};

// The words of a page with their boxes, in points from the top left corner.
std::vector<Word> words(const fs::path& pdf, int page = 1) {
  const std::string html =
      run("pdftotext", {"-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"});
  std::vector<Word> result;
  const std::regex pattern(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern); it != std::sregex_iterator();
       ++it) {
    const auto& m = *it;
    result.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return result;
}

const Word* find(const std::vector<Word>& words, const std::string& text) {
  for (const auto& word : words)
    if (word.text == text) return &word;
  return nullptr;
}

std::string paragraphs(int count) {
  std::string markdown;
  char line[64];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, "Paragraph %03d of the recap.\n", i);
    markdown += line;
  }
  return markdown;
}

TEST(RecapPdfExport, SampleRecapIsOneA4PageWithItsWordsAndFaces) {
  TempDir folder;
  const fs::path output = folder.path() / "recap.pdf";
  RecapExporter::exportRecap(pdfFixtures / "recap.md", output, RecapExportFormat::pdf);

  const std::string info = run("pdfinfo", {output.string()});
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Page size:\s+595\.2 x 841\.8 pts)"))) << info;
  EXPECT_EQ(pageCount(output), 1);

  const std::string text = run("pdftotext", {output.string(), "-"});
  for (const std::string expected :
       {"Weekly sync & plans", "Date: 25 May 2026 · Attendees: Zoë, Ana and ops-bot",
        "see the plan (https://example.org/plan?", "a=1&b=2).",
        "Risks: <none> known, but 'edge' cases remain.", "Decisions (draft)", "Ship the PDF export",
        "Keep the DOCX writer dependency-free", "Stored ZIP entries only", "No compression",
        "Review numbering.xml with legal", "make export", "--format docx",
        "Open question: who owns the Drive upload?", "\u2500\u2500\u2500\u2500"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // Markers: numbers made consecutive, bullets alternating by level.
  const std::string layout = pageText(output, 1);
  EXPECT_TRUE(std::regex_search(layout, std::regex(R"(1\.\s+Ship the PDF)"))) << layout;
  EXPECT_TRUE(std::regex_search(layout, std::regex(R"(2\.\s+Keep the DOCX)"))) << layout;
  EXPECT_TRUE(std::regex_search(layout, std::regex(R"(7\.\s+Review)"))) << layout;
  EXPECT_TRUE(std::regex_search(layout, std::regex("\u25E6\\s+Stored ZIP"))) << layout;
  EXPECT_TRUE(std::regex_search(layout, std::regex("\u2022\\s+No compression"))) << layout;
  EXPECT_EQ(text.find("**"), std::string::npos);
  EXPECT_EQ(text.find('`'), std::string::npos);

  const std::string fonts = run("pdffonts", {output.string()});
  for (const std::string face : {"LiberationSans-Bold ", "LiberationSans-Italic ",
                                 "LiberationSans-BoldItalic ", "LiberationSans ", "DejaVuSansMono "}) {
    EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
  }
}

TEST(RecapPdfExport, PositionsFollowMarginsIndentsAndSizes) {
  TempDir folder;
  const fs::path output = folder.path() / "layout.pdf";
  RecapExporter::exportRecap(pdfFixtures / "recap.md", output, RecapExportFormat::pdf);
  const auto all = words(output);

  // The title sits at the top margin with no space above it, 20 pt tall.
  const Word* title = find(all, "Weekly");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->xMin, 54, 0.5);
  EXPECT_GE(title->yMin, 54 - 0.5);
  EXPECT_LT(title->yMin, 60);
  EXPECT_NEAR(title->yMax - title->yMin, 20 * 1.117, 1.0);  // the face's ascent plus descent

  // Body text 10.5 pt; code 9.5 pt.
  const Word* body = find(all, "Risks:");
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->yMax - body->yMin, 10.5 * 1.117, 0.6);
  const Word* code = find(all, "ops-bot");
  ASSERT_NE(code, nullptr);
  EXPECT_LT(code->yMax - code->yMin, body->yMax - body->yMin);

  // Hanging list indents: markers at 18 pt per level, text at the next 18 pt stop.
  const Word* first = find(all, "Ship");
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->xMin, 54 + 18, 0.5);
  const Word* nested = find(all, "Stored");
  ASSERT_NE(nested, nullptr);
  EXPECT_NEAR(nested->xMin, 54 + 36, 0.5);
  const Word* deeper = find(all, "No");
  ASSERT_NE(deeper, nullptr);
  EXPECT_NEAR(deeper->xMin, 54 + 54, 0.5);
  const Word* marker = find(all, "\u25E6");
  ASSERT_NE(marker, nullptr);
  EXPECT_NEAR(marker->xMin, 54 + 18, 0.5);

  for (const auto& word : all) {
    EXPECT_GE(word.xMin, 54 - 0.5) << word.text;
    EXPECT_LE(word.xMax, 595.2 - 54 + 0.5) << word.text;
  }
}

TEST(RecapPdfExport, LongRecapsContinueOnPagesOfTheSameSize) {
  TempDir folder;
  const fs::path recap = folder.path() / "recap.md";
  // One-line paragraphs take 12.81 pt plus 1.5 pt line spacing plus 6 pt after: 36 fit on a page.
  writeFile(recap, paragraphs(100));
  const fs::path output = folder.path() / "recap.pdf";
  RecapExporter::exportRecap(recap, output, RecapExportFormat::pdf);

  ASSERT_EQ(pageCount(output), 3);
  const std::string sizes = run("pdfinfo", {"-f", "1", "-l", "3", output.string()});
  for (int page = 1; page <= 3; ++page) {
    EXPECT_TRUE(std::regex_search(
        sizes, std::regex("Page\\s+" + std::to_string(page) + R"( size:\s+595\.2 x 841\.8 pts)")))
        << sizes;
  }
  const std::string first = pageText(output, 1);
  EXPECT_NE(first.find("Paragraph 001"), std::string::npos);
  EXPECT_NE(first.find("Paragraph 036"), std::string::npos);
  EXPECT_EQ(first.find("Paragraph 037"), std::string::npos);
  const std::string second = pageText(output, 2);
  EXPECT_NE(second.find("Paragraph 037"), std::string::npos);
  EXPECT_NE(second.find("Paragraph 072"), std::string::npos);
  EXPECT_NE(pageText(output, 3).find("Paragraph 100"), std::string::npos);
}

TEST(RecapPdfExport, LongLinesWrapInsideTheMargins) {
  TempDir folder;
  const fs::path recap = folder.path() / "recap.md";
  std::string line;
  for (int i = 0; i < 60; ++i) line += "word" + std::to_string(i) + " ";
  writeFile(recap, "- " + line + "\n" + std::string(300, 'x') + "\n");
  const fs::path output = folder.path() / "recap.pdf";
  RecapExporter::exportRecap(recap, output, RecapExportFormat::pdf);

  const auto all = words(output);
  const Word* start = find(all, "word0");
  ASSERT_NE(start, nullptr);
  // Wrapped lines of the item align under its text, not under the marker.
  std::map<long, double> lineStarts;  // line top -> leftmost word
  for (const auto& word : all) {
    EXPECT_LE(word.xMax, 595.2 - 54 + 0.5) << word.text;
    if (word.text.rfind("word", 0) != 0) continue;
    const long top = std::lround(word.yMin);
    auto [it, added] = lineStarts.emplace(top, word.xMin);
    if (!added) it->second = std::min(it->second, word.xMin);
  }
  EXPECT_GE(lineStarts.size(), 3u);
  for (const auto& [top, left] : lineStarts) EXPECT_NEAR(left, start->xMin, 0.5) << "line at " << top;
  const std::string text = run("pdftotext", {output.string(), "-"});
  std::string letters;
  for (char c : text)
    if (c == 'x') letters += c;
  EXPECT_EQ(letters.size(), 300u);  // the unbreakable word is split, not cut
}

// A 125 KB recap of "*a*a…" took 42 s: each of its tens of thousands of styled runs made the
// layout walk every colour attribute of the paragraph. At this size that would take many minutes.
TEST(RecapPdfExport, ThousandsOfStyledRunsInOneParagraphExport) {
  TempDir folder;
  const fs::path recap = folder.path() / "recap.md";
  std::string alternating;
  for (int i = 0; i < 200000; ++i) alternating += "*a";
  writeFile(recap, "Before\n\n" + alternating + "\n\n---\n\nAfter\n");
  const fs::path output = folder.path() / "recap.pdf";
  RecapExporter::exportRecap(recap, output, RecapExportFormat::pdf);
  const std::string text = run("pdftotext", {output.string(), "-"});
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), 'a')), 200000u);
  EXPECT_NE(text.find("Before"), std::string::npos);
  EXPECT_NE(text.find("After"), std::string::npos);

  const fs::path small = fs::path(MURMELVANE_TEST_FIXTURES) / "regressions/markdown/alternating-emphasis.md";
  RecapExporter::exportRecap(small, output, RecapExportFormat::pdf);
  EXPECT_EQ(pageCount(output), 1);
}

// A paragraph longer than the layout takes at once is laid out in pieces; its lines still break as
// in one paragraph: each line is as full as the next word allows, and every line of a list item
// starts under its text.
TEST(RecapPdfExport, AParagraphLongerThanOnePieceBreaksAsOneParagraph) {
  TempDir folder;
  std::string item = "- ";
  int count = 0;
  char word[16];
  while (item.size() < 14000) {
    std::snprintf(word, sizeof word, "w%04d ", ++count);
    item += (count % 7 == 0 ? std::string("longer") : std::string()) + word;
  }
  const fs::path recap = folder.path() / "recap.md";
  writeFile(recap, item + "\n");
  const fs::path output = folder.path() / "recap.pdf";
  RecapExporter::exportRecap(recap, output, RecapExportFormat::pdf);
  ASSERT_GE(pageCount(output), 3);

  std::vector<std::vector<Word>> lines;
  for (int page = 1; page <= pageCount(output); ++page) {
    std::map<long, std::vector<Word>> byTop;
    for (const auto& found : words(output, page))
      if (found.text != "\u2022") byTop[std::lround(found.yMin * 10)].push_back(found);
    for (auto& [top, line] : byTop) lines.push_back(line);
  }
  int expected = 0;
  const double left = lines.front().front().xMin;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NEAR(lines[i].front().xMin, left, 0.5) << "line " << i;
    for (const auto& found : lines[i]) {
      std::snprintf(word, sizeof word, "w%04d", ++expected);
      EXPECT_NE(found.text.find(word), std::string::npos) << "line " << i << ": " << found.text;
    }
    if (i + 1 < lines.size()) {
      const Word& next = lines[i + 1].front();
      EXPECT_GT(lines[i].back().xMax + 2 + (next.xMax - next.xMin), 595.2 - 54)
          << "line " << i << " ends early";
    }
  }
  EXPECT_EQ(expected, count);
}

// Pathological recaps of growing size: the work of the Markdown model and of the layout (bytes
// looked at, counted by the exporter) must grow in step with the input. A 1 MB line once took
// minutes: the layout engine shaped the rest of a paragraph again at every line break.
TEST(RecapPdfExport, WorkGrowsInStepWithTheRecap) {
  struct Shape {
    std::string name;
    std::string unit;  // repeated to the size
    std::string prefix = "";
  };
  const std::vector<Shape> shapes = {
      {"one long line of words", "word "},
      {"one unbreakable word", "x"},
      {"a line of stars", "*"},
      {"stars that are no rule", "*", "x"},
      {"alternating emphasis", "*a"},
      {"unclosed markers", "**a_`"},
      {"brackets", "[a]("},
      {"a long list item", "word ", "12. "},
      {"a long heading", "word ", "## "},
      {"many short lines", "- **a** b\n"},
  };
  const std::vector<std::size_t> sizes = {8 << 10, 32 << 10, 128 << 10};
  TempDir folder;
  for (const auto& shape : shapes) {
    std::vector<double> perByte;
    for (const std::size_t size : sizes) {
      std::string markdown = shape.prefix;
      while (markdown.size() < size) markdown += shape.unit;
      RecapExporter::Work work;
      const auto text = RecapExporter::pdfAttributedString(
          RecapExporter::normalizedListNumbers(RecapExporter::markdownBlocks(markdown, &work)), &work);
      if (!text.empty()) RecapExporter::writePDF(text, folder.path() / "recap.pdf", &work);
      perByte.push_back(static_cast<double>(work.markdownBytes + work.layoutBytes) /
                        static_cast<double>(size));
    }
    // A piece of text is looked at a bounded number of times, whatever the size.
    for (std::size_t i = 0; i < sizes.size(); ++i)
      EXPECT_LT(perByte[i], 100) << shape.name << " at " << sizes[i] << " bytes";
    EXPECT_LT(perByte.back(), perByte.front() * 1.25 + 1) << shape.name;
  }
}

TEST(RecapPdfExport, BlankRecapIsRefusedAndKeepsThePreviousFile) {
  TempDir folder;
  const fs::path recap = folder.path() / "recap.md";
  writeFile(recap, "  \n\n\t\n");
  const fs::path fresh = folder.path() / "fresh.pdf";
  try {
    RecapExporter::exportRecap(recap, fresh, RecapExportFormat::pdf);
    FAIL() << "a blank recap was exported";
  } catch (const ExportError& error) {
    EXPECT_EQ(error.description(), "Export failed: The recap is empty.");
    EXPECT_EQ(error.message(), "The recap is empty.");
  }
  EXPECT_FALSE(fs::exists(fresh));

  const fs::path previous = folder.path() / "previous.pdf";
  writeFile(previous, "%PDF previous export");
  EXPECT_THROW(RecapExporter::exportRecap(recap, previous, RecapExportFormat::pdf), ExportError);
  EXPECT_EQ(readFile(previous), "%PDF previous export");
}

TEST(RecapPdfExport, ReplacesAnExistingFileAndLeavesNoTemporaryFiles) {
  TempDir folder;
  const fs::path recap = folder.path() / "recap.md";
  writeFile(recap, "# Title\n");
  const fs::path output = folder.path() / "out" / "recap.pdf";
  writeFile(output, std::string(200000, 'x'));
  RecapExporter::exportRecap(recap, output, RecapExportFormat::pdf);
  EXPECT_EQ(readFile(output).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(pageCount(output), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()), 1);

  // A PDF given a foreign extension is still a PDF.
  const fs::path text = folder.path() / "notes.txt";
  RecapExporter::exportRecap(recap, text, RecapExportFormat::pdf);
  EXPECT_EQ(pageCount(text), 1);
}

TEST(RecapPdfExport, UnwritableTargetFailsWithoutTouchingIt) {
  TempDir folder;
  const fs::path recap = folder.path() / "recap.md";
  writeFile(recap, "# Title\n");
  // A folder where the file should go cannot be replaced by it.
  const fs::path occupied = folder.path() / "occupied.pdf";
  writeFile(occupied / "inside.txt", "kept");
  try {
    RecapExporter::exportRecap(recap, occupied, RecapExportFormat::pdf);
    FAIL() << "the folder was replaced";
  } catch (const ExportError& error) {
    EXPECT_EQ(error.description(), "Export failed: Could not create PDF at " + occupied.string() + ".");
    ASSERT_NE(error.underlying(), nullptr);
  }
  EXPECT_EQ(readFile(occupied / "inside.txt"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);

  // A missing recap is the file system's error, before anything is written.
  const fs::path output = folder.path() / "missing.pdf";
  EXPECT_THROW(RecapExporter::exportRecap(folder.path() / "nope.md", output, RecapExportFormat::pdf),
               murmelvane::Error);
  EXPECT_FALSE(fs::exists(output));
}

TEST(RecapPdfExport, RecapThatIsNotUtf8IsRefused) {
  TempDir folder;
  const fs::path recap = folder.path() / "recap.md";
  writeFile(recap, "# Caf\xe9\n");
  const fs::path output = folder.path() / "out.pdf";
  EXPECT_THROW(RecapExporter::exportRecap(recap, output, RecapExportFormat::pdf), murmelvane::Error);
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
