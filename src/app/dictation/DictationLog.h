// The log that every part of dictation writes to.
#pragma once

#include "platform/Log.h"

namespace murmelvane::app {

// "Dictation" lines; any thread.
const platform::Log& dictationLog();

}  // namespace murmelvane::app
