// One window of live audio transcribed as one piece, with the live settings: the user's language,
// timestamps without word timings, a window clip time of 1 s and the user's glossary as prompt.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/speech/WhisperDecoder.h"
#include "platform/speech/WhisperFallbackDecoding.h"

namespace murmelvane {

struct LiveWindowTranscription {
  // `language` as the preference holds it ("auto", empty or absent: detection). Blocks; throws what the
  // chunk loop throws.
  static std::vector<platform::WhisperChunkResult> transcribe(const platform::WhisperDecoder& decoder,
                                                              const std::vector<float>& samples,
                                                              const std::optional<std::string>& language,
                                                              const std::vector<std::string>& glossaryTerms,
                                                              std::stop_token stop = {});
};

}  // namespace murmelvane
