// The capture record of a session as the pipeline reads it: the capture events and the recorder's
// outcome, made partial by a capture warning handed to the run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/pipeline/PipelineStages.h"
#include "core/session/CaptureIntegrity.h"

namespace murmelvane::app {

// Threading: any thread; reads the session's files. Never throws: unreadable files give an empty or
// partial record.
struct SessionCaptureIntegrity {
  static CaptureIntegrity read(const std::filesystem::path& sessionFolder,
                               const std::optional<std::string>& captureWarning);
  // The record with its notice for a document, in the current time zone.
  static CaptureIntegrityReading reading(const std::filesystem::path& sessionFolder,
                                         const std::optional<std::string>& captureWarning);
};

}  // namespace murmelvane::app
