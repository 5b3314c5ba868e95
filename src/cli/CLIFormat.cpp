// Human forms of values in the tool's text output.
#include "cli/CLIFormat.h"

#include "platform/Measures.h"

namespace murmelvane::cli {

std::string CLIFormat::duration(double seconds) {
  return platform::Measures::duration(seconds);
}

std::string CLIFormat::fileSize(double megabytes) {
  return platform::Measures::fileSize(megabytes);
}

std::string CLIFormat::characters(std::size_t count, bool unit) {
  if (count < 1000) return std::to_string(count) + " chars";
  return std::to_string(count / 1000) + (unit ? "K chars" : "K");
}

}  // namespace murmelvane::cli
