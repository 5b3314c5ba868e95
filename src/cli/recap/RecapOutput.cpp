// The recap command's standard-output and standard-error forms.
#include "cli/recap/RecapOutput.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "cli/Output.h"

namespace murmelvane::cli {

namespace {

void writeAll(int fd, const std::string& text) {
  std::cout << std::flush;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

void RecapOutput::logStderr(const platform::Json& event) {
  std::string line;
  try {
    line = platform::JsonFile::compact(event) + "\n";
  } catch (...) {
    return;
  }
  writeAll(STDERR_FILENO, line);
}

void RecapOutput::writeStderr(std::string_view text) {
  writeAll(STDERR_FILENO, std::string(text) + "\n");
}

void RecapOutput::printError(std::string_view message, bool json) {
  if (json) {
    try {
      printJson(platform::Json{{"error", std::string(message)}});
    } catch (...) {
      std::cout << R"({"error":"Unknown error"})" << '\n' << std::flush;
    }
    return;
  }
  std::cout << "  " << Style::red() << message << Style::reset() << '\n' << std::flush;
}

void RecapOutput::printResult(const platform::Json& object) {
  printJson(object);
}

void RecapOutput::printLine(std::string_view line) {
  std::cout << line << '\n' << std::flush;
}

}  // namespace murmelvane::cli
