// The recap export through the tool: probe, run, and the check that the file appeared.
#include "app/tool/RecapCLIExport.h"

#include <system_error>

#include "app/tool/MurmelvaneCLIRunner.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

RecapCLIExportError::RecapCLIExportError(Code code, std::string description)
    : Error(errorDomain, code, std::move(description)) {}

RecapCLIExportError RecapCLIExportError::failed(const std::string& message) {
  return RecapCLIExportError(exportFailed, message.empty() ? "The export command failed." : message);
}

RecapCLIExportError RecapCLIExportError::missingOutput(const fs::path& output) {
  return RecapCLIExportError(outputMissing, "Export finished but did not create " + output.string() + ".");
}

RecapCLIExportError RecapCLIExportError::unavailable() {
  return RecapCLIExportError(cliUnavailable,
                             "Murmelvane CLI is not available in this app build or installed command path.");
}

fs::path exportRecapWithCLI(const fs::path& sessionFolder, const fs::path& output, RecapExportFormat format) {
  return exportRecapWithCLI(sessionFolder, output, format, MurmelvaneCLIRunner::candidateBinaries());
}

fs::path exportRecapWithCLI(const fs::path& sessionFolder, const fs::path& output, RecapExportFormat format,
                            const std::vector<fs::path>& candidates, std::chrono::milliseconds timeLimit) {
  const auto tool = MurmelvaneCLIRunner::locateBinary("export", recapExportRequiredHelpTexts(), candidates);
  if (!tool) throw RecapCLIExportError::unavailable();

  const MurmelvaneCLIRunner::Result result = MurmelvaneCLIRunner::run(
      *tool, {"export", fs::absolute(sessionFolder).string(), "--format", std::string(rawValue(format)),
              "--output", fs::absolute(output).string(), "--json"},
      timeLimit);
  if (result.timedOut) throw RecapCLIExportError::failed("The export timed out and was stopped.");
  if (result.status != 0) throw RecapCLIExportError::failed(MurmelvaneCLIRunner::errorMessage(result));

  std::error_code error;
  if (!fs::exists(output, error)) throw RecapCLIExportError::missingOutput(output);
  return output;
}

}  // namespace murmelvane::app
