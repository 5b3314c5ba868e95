// How both programs write a length of time and a file's size for people, in one form.
#pragma once

#include <cstdint>
#include <string>

namespace murmelvane::platform {

struct Measures {
  // "1h 5m", "3m 20s", "42s": rounded to whole seconds (halves away from zero), negatives as 0,
  // hours never folded into days. Not-a-number reads as 0 and values too large for whole seconds
  // are held at the largest, so any input gives a text.
  static std::string duration(double seconds);
  // A file's size given in MiB: "12.3 MB" from 1 MB on, else whole kB rounded up ("27 kB"; a file
  // that is not empty never reads as 0), "0 kB" for nothing. Not-a-number and negatives read as 0.
  static std::string fileSize(double megabytes);
  // The same for a size in bytes.
  static std::string fileSizeOfBytes(std::uint64_t bytes);
};

}  // namespace murmelvane::platform
