// The export command: turns a session's recap into a PDF or DOCX file and reports where it went.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/Output.h"
#include "cli/RecapExporter.h"
#include "cli/commands/Commands.h"
#include "cli/sessions/SessionArgument.h"
#include "core/recap/RecapExportFormat.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SettingsFile.h"
#include "platform/ChildEnvironment.h"
#include "platform/DataFolderLinks.h"
#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Json;

struct ExportOptions {
  std::string session = SessionArgument::latest;
  std::optional<std::string> category;
  std::string format = "pdf";
  std::optional<std::string> output;
  bool open = false;
  bool json = false;
};

// A path typed by the user: "~" expanded, absolute as given, anything else below the current folder.
fs::path resolvePath(const std::string& text) {
  fs::path path =
      (text == "~" || text.starts_with("~/")) ? platform::Paths::expandTilde(text) : fs::path(text);
  if (path.string().starts_with("/")) return path;
  std::error_code error;
  const fs::path current = fs::current_path(error);
  return error ? path : current / path;
}

fs::path resolvedOutputURL(const ExportOptions& options, const fs::path& input, RecapExportFormat format) {
  const std::string extension = std::string(rawValue(format));
  if (options.output) {
    fs::path path = resolvePath(*options.output);
    // An extension of the user's own choosing is kept even when it is not the format's.
    if (path.extension().empty()) path += "." + extension;
    return path;
  }
  fs::path path = input;
  path.replace_extension(extension);
  return path;
}

// Asks the desktop to open the file; the path travels as one argument and nothing is reported.
void openFile(const fs::path& path) {
  platform::ProcessOptions process;
  process.executable = "xdg-open";
  process.environment = platform::ChildEnvironment::forDesktop();
  process.arguments = {path.string()};
  process.stdoutMode = platform::ProcessOptions::Output::discard;
  process.stderrMode = platform::ProcessOptions::Output::discard;
  process.timeout = std::chrono::seconds(30);
  try {
    platform::Process::run(process);
  } catch (const std::exception&) {
  }
}

void runExport(const ExportOptions& options) {
  const auto session = SessionArgument::resolve(options.session, options.category);
  if (!session)
    reportFailure(options.session == SessionArgument::latest ? std::string("No sessions found")
                                                             : "Session not found: " + options.session,
                  options.json);

  const auto input = sessionFile(session->url, SessionFileKind::summary);
  if (!input)
    reportFailure(
        "No recap.md found for " + session->path + ". Run 'murmelvane recap " + session->path + "' first.",
        options.json);

  const auto format = recapExportFormat(options.format).value_or(RecapExportFormat::pdf);
  const fs::path output = resolvedOutputURL(options, *input, format);
  // Without --output the file goes beside the recap, into the session folder: never through a link
  // out of the data folder. A file the user named goes where the user said.
  if (!options.output) {
    try {
      platform::DataFolderLinks::refuseLinkLeadingOut(session->url, SettingsFile::dataDirectory());
    } catch (const platform::DataFolderLinkError& refused) {
      reportFailure(refused.description(), options.json);
    }
  }

  const auto start = std::chrono::steady_clock::now();
  try {
    RecapExporter::exportRecap(*input, output, format);
  } catch (const Error& error) {
    reportFailure(error.description(), options.json);
  } catch (const std::exception& error) {
    reportFailure(error.what(), options.json);
  }
  if (options.open) openFile(output);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double rounded = std::round(elapsed * 10.0) / 10.0;

  if (options.json) {
    Json answer = Json::object();
    answer["path"] = session->path;
    answer["input"] = input->string();
    answer["output"] = output.string();
    answer["format"] = std::string(rawValue(format));
    answer["processingTimeSeconds"] = rounded;
    printJson(answer);
    return;
  }

  const bool color = Style::usesColor();
  const auto styled = [color](const std::string& text, const std::string& codes) {
    return color ? codes + text + Style::reset() : text;
  };
  std::cout << '\n'
            << "  " << styled("Exported recap", Style::green() + Style::bold()) << '\n'
            << "  " << styled("Format:", Style::bold()) << ' ' << rawValue(format) << '\n'
            << "  " << styled("Saved to:", Style::bold()) << ' ' << output.string() << '\n'
            << std::flush;
}

}  // namespace

void addExportCommand(CLI::App& root) {
  auto* command = root.add_subcommand("export", "Export a session recap to PDF or DOCX");
  command->footer(
      "Converts the session recap.md (or legacy summary.md) into a shareable file.\n"
      "\n"
      "Examples:\n"
      "  murmelvane export latest --format pdf\n"
      "  murmelvane export latest --format docx --open\n"
      "  murmelvane export 2026/05/25/14-23-32 --format pdf --output /tmp/recap.pdf");
  auto options = std::make_shared<ExportOptions>();
  SessionArgument::addArgument(*command, options->session)->default_str("latest");
  SessionArgument::addFolderOption(*command, options->category);
  command->add_option("-f,--format", options->format, "Export format: pdf or docx")
      ->check(CLI::IsMember({std::string("pdf"), std::string("docx")}))
      ->default_str("pdf");
  command->add_option("-o,--output", options->output,
                      "Output file path. Defaults to the recap filename with the selected extension.");
  command->add_flag("--open", options->open, "Open the exported file when done");
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options] { runExport(*options); });
}

}  // namespace murmelvane::cli
