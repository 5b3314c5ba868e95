// One processing-time estimate: the expected seconds and how many past runs it rests on, with the
// forms the programs show it in.
#pragma once

#include <string>

#include "platform/Json.h"

namespace murmelvane {

struct ProcessingStageEstimate {
  double estimatedTotalSeconds = 0;  // positive and finite
  int sampleCount = 0;
  bool operator==(const ProcessingStageEstimate&) const = default;

  // "~3m 20s based on 4 historical runs".
  std::string displayText() const;
  // {"estimatedTotalSeconds": seconds rounded to 0.1, "sampleCount": count}.
  platform::Json jsonObject() const;
  // "45s", "3m 20s", "1h 5m" after rounding to whole seconds (halves away from zero).
  static std::string formatDuration(double seconds);
};

}  // namespace murmelvane
