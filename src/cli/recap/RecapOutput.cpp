// The recap command's standard-output and standard-error forms.
#include "cli/recap/RecapOutput.h"

#include <unistd.h>

#include <iostream>

#include "cli/Output.h"
#include "platform/EventLine.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"

namespace murmelvane::cli {

void RecapOutput::logStderr(const platform::Json& event) {
  platform::EventLine::write(event);
}

void RecapOutput::writeStderr(std::string_view text) {
  std::cout << std::flush;
  platform::PrivateFiles::writeAll(STDERR_FILENO, platform::Log::redactKnownSecrets(std::string(text) + "\n"));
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
