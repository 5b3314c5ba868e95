// The tool's JSON text, and its one-line events on standard error.
#include "platform/EventLine.h"

#include <unistd.h>

#include <iostream>

#include "platform/Log.h"
#include "platform/PrivateFiles.h"

namespace murmelvane::platform {

std::string EventLine::text(const Json& value, bool pretty) {
  const std::string text = pretty ? JsonFile::pretty(value) : JsonFile::compact(value);
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

void EventLine::write(const Json& event) {
  std::string line;
  try {
    line = Log::redactKnownSecrets(text(event, false) + "\n");
  } catch (...) {
    return;
  }
  std::cout << std::flush;
  PrivateFiles::writeAll(STDERR_FILENO, line);
}

}  // namespace murmelvane::platform
