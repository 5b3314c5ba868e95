// One-line JSON events on standard error.
#include "platform/EventLine.h"

#include <unistd.h>

#include <iostream>

#include "platform/PrivateFiles.h"

namespace murmelvane::platform {

void EventLine::write(const Json& event) {
  std::string line;
  try {
    line = JsonFile::compact(event) + "\n";
  } catch (...) {
    return;
  }
  std::cout << std::flush;
  PrivateFiles::writeAll(STDERR_FILENO, line);
}

}  // namespace murmelvane::platform
