// Progress events of long-running commands: one compact JSON object (sorted keys) a line on standard
// error, each line written with one call so lines of concurrent writers never interleave.
#pragma once

#include "platform/Json.h"

namespace murmelvane::platform {

struct EventLine {
  // Flushes standard output first so the streams keep their order on a shared terminal. Never throws;
  // a value that cannot be serialised writes nothing.
  static void write(const Json& event);
};

}  // namespace murmelvane::platform
