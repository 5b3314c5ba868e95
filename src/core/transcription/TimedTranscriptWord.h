// One recognised word with its time span, as word timings carry it.
#pragma once

#include <string>

namespace murmelvane {

struct TimedTranscriptWord {
  std::string text;  // the recognizer's word text, unchanged
  double start = 0;  // seconds
  double end = 0;
  bool operator==(const TimedTranscriptWord&) const = default;
};

}  // namespace murmelvane
