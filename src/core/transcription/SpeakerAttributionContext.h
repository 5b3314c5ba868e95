// Speaker labels and speaker notes that a transcript renderer folds into its text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/transcription/WhisperTranscriptionResult.h"

namespace murmelvane {

// One labelled piece of a segment (a segment split by speaker turn, for example).
struct AttributedSegment {
  WhisperTranscriptionResult::Segment segment;
  std::optional<std::string> label;  // absent for an unlabelled piece
};

struct SpeakerAttributionContext {
  // Markdown notes about the speakers, placed above the transcript lines.
  std::string headerMarkdown;
  // The speaker label of the span from `start` to `end` (seconds), or nullopt for an unlabelled one.
  std::function<std::optional<std::string>(double start, double end)> labelForSegment;
  // Splits one segment into labelled pieces (may be empty). Without it, a segment is one piece
  // labelled by labelForSegment.
  std::function<std::vector<AttributedSegment>(const WhisperTranscriptionResult::Segment&)> resolveSegment;

  // The pieces of a segment: resolveSegment's, else the segment with labelForSegment's label.
  std::vector<AttributedSegment> pieces(const WhisperTranscriptionResult::Segment& segment) const;
};

}  // namespace murmelvane
