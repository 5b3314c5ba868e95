// The labelled pieces of a segment.
#include "core/transcription/SpeakerAttributionContext.h"

namespace murmelvane {

std::vector<AttributedSegment> SpeakerAttributionContext::pieces(
    const WhisperTranscriptionResult::Segment& segment) const {
  if (resolveSegment) return resolveSegment(segment);
  std::optional<std::string> label;
  if (labelForSegment) label = labelForSegment(segment.start, segment.end);
  return {AttributedSegment{segment, std::move(label)}};
}

}  // namespace murmelvane
