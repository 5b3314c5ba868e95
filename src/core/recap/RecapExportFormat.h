// The formats a recap is exported to; the raw value is also the file extension and the word on the
// tool's command line, so the application and the tool share it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace murmelvane {

enum class RecapExportFormat { pdf, docx };

inline constexpr std::array<RecapExportFormat, 2> allRecapExportFormats = {RecapExportFormat::pdf,
                                                                           RecapExportFormat::docx};

// "pdf" or "docx".
inline constexpr std::string_view rawValue(RecapExportFormat format) {
  return format == RecapExportFormat::pdf ? "pdf" : "docx";
}

// The format whose raw value is exactly `text`.
inline constexpr std::optional<RecapExportFormat> recapExportFormat(std::string_view text) {
  for (auto format : allRecapExportFormats)
    if (rawValue(format) == text) return format;
  return std::nullopt;
}

}  // namespace murmelvane
