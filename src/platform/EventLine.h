// The tool's one JSON writer: the text of every answer and event it prints, and progress events of
// long-running commands, one compact object a line on standard error, each line written with one
// call so lines of concurrent writers never interleave.
#pragma once

#include "platform/Json.h"

namespace murmelvane::platform {

struct EventLine {
  // Sorted keys, pretty-printed (2 spaces) or on one line, invalid UTF-8 replaced, and "/" inside
  // strings written as "\/", which every JSON reader accepts (outside strings JSON has no "/").
  // No final newline.
  static std::string text(const Json& value, bool pretty);
  // Flushes standard output first so the streams keep their order on a shared terminal. Never throws;
  // a value that cannot be serialised writes nothing.
  static void write(const Json& event);
};

}  // namespace murmelvane::platform
