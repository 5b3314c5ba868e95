// The tool's output conventions: styles, JSON answers and failure reporting.
#include "cli/Output.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "platform/EventLine.h"

namespace murmelvane::cli {

namespace {

std::string styled(const char* sequence) {
  return Style::usesColor() ? std::string(sequence) : std::string();
}

}  // namespace

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

bool Style::usesColor() {
  return standardOutputIsTerminal() && std::getenv("NO_COLOR") == nullptr;
}

std::string Style::reset() {
  return styled("\x1b[0m");
}
std::string Style::bold() {
  return styled("\x1b[1m");
}
std::string Style::dim() {
  return styled("\x1b[2m");
}
std::string Style::red() {
  return styled("\x1b[31m");
}
std::string Style::green() {
  return styled("\x1b[32m");
}
std::string Style::yellow() {
  return styled("\x1b[33m");
}
std::string Style::cyan() {
  return styled("\x1b[36m");
}
std::string Style::white() {
  return styled("\x1b[37m");
}

std::string jsonText(const platform::Json& value, bool pretty) {
  return platform::EventLine::text(value, pretty);
}

void printJson(const platform::Json& value) {
  std::cout << jsonText(value) << '\n' << std::flush;
}

void printJsonLine(const platform::Json& value, bool toStderr) {
  if (toStderr) std::cout << std::flush;
  auto& stream = toStderr ? std::cerr : std::cout;
  stream << jsonText(value, false) << '\n' << std::flush;
}

void printJsonError(std::string_view message) {
  printJson(platform::Json{{"error", std::string(message)}});
}

void printError(std::string_view message) {
  std::cerr << "Error: " << message << '\n' << std::flush;
}

void printWarning(std::string_view message) {
  std::cerr << "Warning: " << message << '\n' << std::flush;
}

void reportFailure(std::string_view message, bool json) {
  if (json) {
    printJsonError(message);
  } else {
    printError(message);
  }
  throw CommandFailure{1};
}

}  // namespace murmelvane::cli
