// The one log category for what the file layer refuses, skips or waits on.
#pragma once

#include "platform/Log.h"

namespace murmelvane::platform {

inline const Log& filesLog() {
  static const Log log("files", "Files");
  return log;
}

}  // namespace murmelvane::platform
