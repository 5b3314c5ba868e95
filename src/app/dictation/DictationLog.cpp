// The log that every part of dictation writes to.
#include "app/dictation/DictationLog.h"

namespace murmelvane::app {

const platform::Log& dictationLog() {
  static const platform::Log log("Dictation", "Dictation");
  return log;
}

}  // namespace murmelvane::app
