// How the recap command writes: one-line JSON events and plain lines on standard error, its own
// failure form on standard output, and its pretty-printed results.
#pragma once

#include <string>
#include <string_view>

#include "platform/Json.h"

namespace murmelvane::cli {

struct RecapOutput {
  // One compact JSON object with sorted keys and a line break, in one write to standard error.
  static void logStderr(const platform::Json& event);
  // The text and a line break, in one write to standard error.
  static void writeStderr(std::string_view text);
  // The command's own failure form, always on standard output: with --json a pretty-printed
  // {"error": message}; else two spaces and the message in red. No "Error:" prefix.
  static void printError(std::string_view message, bool json);
  // A pretty-printed object with sorted keys and a line break on standard output.
  static void printResult(const platform::Json& object);
  // A line on standard output.
  static void printLine(std::string_view line);
};

}  // namespace murmelvane::cli
