// Exports a generated recap of about fifty PDF pages to PDF and to DOCX and prints the wall time and
// peak memory of each. Each format runs in a child process of its own so that its peak is its own.
// An export that fails fails the benchmark.
// Usage: bench-ExportBench [--smoke] (the smoke run: a recap of a few pages).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Smoke.h"
#include "cli/RecapExporter.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Process.h"
#include "platform/TempDir.h"

namespace {

namespace fs = std::filesystem;
using murmelvane::RecapExportFormat;
using murmelvane::cli::RecapExporter;
using murmelvane::platform::Process;
using murmelvane::platform::ProcessOptions;
using murmelvane::platform::TempDir;

// A recap with every construct the model knows, repeated section by section (about two sections
// per A4 page).
std::string generatedRecap(int sections) {
  std::string markdown = "# Quarterly planning recap\n\n";
  for (int s = 1; s <= sections; ++s) {
    const std::string n = std::to_string(s);
    markdown += "## Topic " + n + ": **roadmap** and *staffing*\n\n";
    for (int p = 0; p < 3; ++p) {
      markdown += "The group reviewed item " + n + "." + std::to_string(p) +
                  " in detail, weighing the **cost** of the change against its *benefit* for the team, "
                  "and noted that `release-" +
                  n + "` depends on the [tracker](https://example.org/t/" + n +
                  ") being updated before the next meeting on Thursday.\n";
    }
    markdown += "\n1. Decide the owner of topic " + n +
                "\n1. Write the proposal\n  - Draft by Monday\n"
                "  - Review with **legal**\n1. Ship it\n\n";
    markdown +=
        "```\nexport --topic " + n + "\n  --format pdf\n  --output /tmp/topic-" + n + ".pdf\nok\n```\n\n";
    markdown += "---\n\n";
  }
  return markdown;
}

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::size_t pdfPages(const std::string& pdf) {
  std::size_t count = 0;
  const std::string marker = "/Type /Page";
  for (auto at = pdf.find(marker); at != std::string::npos; at = pdf.find(marker, at + marker.size())) {
    if (at + marker.size() < pdf.size() && pdf[at + marker.size()] != 's') ++count;
  }
  return count;
}

int runOne(RecapExportFormat format, int sections) {
  TempDir folder;
  const fs::path recap = folder.path() / "recap.md";
  murmelvane::platform::AtomicFile::write(recap, generatedRecap(sections));
  const fs::path output = folder.path() / (std::string("recap.") + std::string(murmelvane::rawValue(format)));
  const long before = peakKiB();

  const auto start = std::chrono::steady_clock::now();
  RecapExporter::exportRecap(recap, output, format);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const std::string bytes = murmelvane::platform::AtomicFile::read(output);
  std::string pages;
  if (format == RecapExportFormat::pdf) pages = ", " + std::to_string(pdfPages(bytes)) + " pages";
  std::printf("%-4s %8.3f s  peak %7.1f MiB (%.1f MiB before the export)  %zu KiB recap, %zu KiB output%s\n",
              std::string(murmelvane::rawValue(format)).c_str(), seconds,
              static_cast<double>(peakKiB()) / 1024, static_cast<double>(before) / 1024,
              fs::file_size(recap) / 1024, bytes.size() / 1024, pages.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const bool smoke = murmelvane::bench::takeSmoke(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--format") {
      auto format = murmelvane::recapExportFormat(argv[2]);
      if (!format) {
        std::fprintf(stderr, "unknown format %s\n", argv[2]);
        return 2;
      }
      return runOne(*format, smoke ? 4 : 100);
    }
    // Each format in a fresh process: ru_maxrss only ever grows.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    int status = 0;
    for (auto format : murmelvane::allRecapExportFormats) {
      ProcessOptions options;
      options.executable = self;
      options.arguments = {"--format", std::string(murmelvane::rawValue(format))};
      if (smoke) options.arguments.insert(options.arguments.begin(), "--smoke");
      auto result = Process::run(options);
      std::fputs(result.standardOutput.c_str(), stdout);
      std::fputs(result.standardError.c_str(), stderr);
      if (!result.succeeded()) {
        std::fprintf(stderr, "the %s export failed (status %d)\n",
                     std::string(murmelvane::rawValue(format)).c_str(), result.exitStatus);
        status = 1;
      }
    }
    return status;
  } catch (const murmelvane::Error& error) {
    std::fprintf(stderr, "%s\n", error.debugDescription().c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
