// The outcome of one on-device transcription, as the transcriber hands it to the transcribe command.
#pragma once

#include "core/transcription/WhisperTranscriptionResult.h"

namespace murmelvane::cli {

using CLIWhisperTranscriptionResult = WhisperTranscriptionResult;

}  // namespace murmelvane::cli
