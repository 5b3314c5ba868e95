// Exporting a session's recap to PDF or DOCX through the command-line tool's export command.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/recap/RecapExportFormat.h"
#include "platform/Error.h"

namespace murmelvane::app {

class RecapCLIExportError : public Error {
 public:
  static constexpr const char* errorDomain = "RecapCLIExportError";
  enum Code { exportFailed = 1, outputMissing = 2, cliUnavailable = 3 };

  // The tool's message; "The export command failed." when it is empty.
  static RecapCLIExportError failed(const std::string& message);
  // "Export finished but did not create <path>."
  static RecapCLIExportError missingOutput(const std::filesystem::path& output);
  static RecapCLIExportError unavailable();

 private:
  RecapCLIExportError(Code code, std::string description);
};

// The help texts an export-capable tool prints for "export --help".
inline const std::vector<std::string>& recapExportRequiredHelpTexts() {
  static const std::vector<std::string> texts = {"USAGE: murmelvane export", "--format"};
  return texts;
}

// How long an export may take before the tool is stopped and the export reported as timed out.
inline constexpr std::chrono::minutes recapExportTimeLimit{10};

// Runs "export <folder> --format <pdf|docx> --output <file> --json" with the first tool copy that
// supports it and returns the output file. Blocks until the tool exits or the time limit passes;
// call it off the main thread. Throws RecapCLIExportError.
std::filesystem::path exportRecapWithCLI(const std::filesystem::path& sessionFolder,
                                         const std::filesystem::path& output, RecapExportFormat format);
// The same with the tool copies to try, in order.
std::filesystem::path exportRecapWithCLI(const std::filesystem::path& sessionFolder,
                                         const std::filesystem::path& output, RecapExportFormat format,
                                         const std::vector<std::filesystem::path>& candidates,
                                         std::chrono::milliseconds timeLimit = recapExportTimeLimit);

}  // namespace murmelvane::app
