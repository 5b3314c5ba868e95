// Speaker labels and speaker notes that a transcript renderer folds into its text.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace murmelvane {

struct SpeakerAttributionContext {
  // Markdown notes about the speakers, placed above the transcript lines.
  std::string headerMarkdown;
  // The speaker label of the span from `start` to `end` (seconds), or nullopt for an unlabelled one.
  std::function<std::optional<std::string>(double start, double end)> labelForSegment;
};

}  // namespace murmelvane
