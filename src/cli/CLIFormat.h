// Human forms of values in the tool's text output.
#pragma once

#include <cstddef>
#include <string>

namespace murmelvane::cli {

struct CLIFormat {
  // platform::Measures' forms, which the application's words share.
  static std::string duration(double seconds);
  static std::string fileSize(double megabytes);
  // A count of characters: "850 chars" below a thousand, else thousands truncated ("12K chars").
  // `unit` false leaves the word out of the thousands form ("12K"), as a second count after a first
  // one reads.
  static std::string characters(std::size_t count, bool unit = true);
};

}  // namespace murmelvane::cli
