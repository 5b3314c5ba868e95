// Human forms of values in the tool's text output.
#pragma once

#include <cstddef>
#include <string>

namespace murmelvane::cli {

struct CLIFormat {
  // "1h 5m", "3m 20s", "42s": rounded to whole seconds (halves away from zero), negatives as 0,
  // hours never folded into days. Not-a-number reads as 0 and values too large for whole seconds
  // are held at the largest, so any input gives a text.
  static std::string duration(double seconds);
  // A file's size given in MiB, as the tool names them: "12.3 MB" from 1 MB on, else whole kB
  // rounded up ("27 kB"; a file that is not empty never reads as 0), "0 kB" for nothing. Not-a-number
  // and negatives read as 0.
  static std::string fileSize(double megabytes);
  // A count of characters: "850 chars" below a thousand, else thousands truncated ("12K chars").
  // `unit` false leaves the word out of the thousands form ("12K"), as a second count after a first
  // one reads.
  static std::string characters(std::size_t count, bool unit = true);
};

}  // namespace murmelvane::cli
