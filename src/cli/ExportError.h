// The error the recap renderers throw: "Export failed: " followed by what went wrong.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/Error.h"

namespace murmelvane::cli {

class ExportError : public Error {
 public:
  enum class Case { conversionFailed };

  // The one case: the rendering could not produce the file.
  static ExportError conversionFailed(std::string message, std::shared_ptr<const Error> underlying = nullptr);

  Case errorCase() const noexcept { return case_; }
  // The message without the "Export failed: " prefix.
  const std::string& message() const noexcept { return message_; }

 private:
  ExportError(Case errorCase, std::string message, std::shared_ptr<const Error> underlying);
  Case case_;
  std::string message_;
};

// The PDF renderer's status behind a failed export (codes are cairo_status_t values).
class CairoError : public Error {
 public:
  static constexpr const char* domainName = "cairo";
  CairoError(int code, std::string description) : Error(domainName, code, std::move(description)) {}
};

}  // namespace murmelvane::cli
