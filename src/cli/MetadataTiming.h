// Keeps the total processing time in a session's metadata consistent after a command has recorded
// the time of its own step.
#pragma once

#include "platform/Json.h"

namespace murmelvane::cli {

struct MetadataTiming {
  // Sums the known step times (transcription: whisper.commandProcessingTimeSeconds, else
  // whisper.processingTimeSeconds; recap: ai.processingTimeSeconds, else gemini's; titling:
  // fileNamingProcessingTimeSeconds) into the top-level "processingTimeSeconds", rounded to 0.1.
  // With no step known the metadata stays as it is. Values of the wrong type are ignored.
  static void updateKnownTotal(platform::Json& metadata);
};

}  // namespace murmelvane::cli
