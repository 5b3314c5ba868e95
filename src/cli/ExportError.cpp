// The renderers' error.
#include "cli/ExportError.h"

#include <utility>

namespace murmelvane::cli {

ExportError::ExportError(Case errorCase, std::string message, std::shared_ptr<const Error> underlying)
    : Error("ExportError", static_cast<int>(errorCase), "Export failed: " + message, std::move(underlying)),
      case_(errorCase),
      message_(std::move(message)) {}

ExportError ExportError::conversionFailed(std::string message, std::shared_ptr<const Error> underlying) {
  return ExportError(Case::conversionFailed, std::move(message), std::move(underlying));
}

}  // namespace murmelvane::cli
