// Human forms of values in the tool's text output.
#pragma once

#include <string>

namespace murmelvane::cli {

struct CLIFormat {
  // "1h 5m", "3m 20s", "42s": rounded to whole seconds (halves away from zero), negatives as 0,
  // hours never folded into days. Not-a-number reads as 0 and values too large for whole seconds
  // are held at the largest, so any input gives a text.
  static std::string duration(double seconds);
};

}  // namespace murmelvane::cli
