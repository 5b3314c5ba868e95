// The tool's output conventions: ANSI styles for human output, JSON answers, and failure reporting.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace murmelvane::cli {

// ANSI styles for human output. Each is the empty text unless standard output is a terminal and
// the environment has no NO_COLOR variable (any value, even empty, turns colour off). The switch
// is evaluated at every use, so tests and redirected runs never see escape bytes.
struct Style {
  static bool usesColor();

  static std::string reset();   // ESC[0m
  static std::string bold();    // ESC[1m
  static std::string dim();     // ESC[2m
  static std::string red();     // ESC[31m
  static std::string green();   // ESC[32m
  static std::string yellow();  // ESC[33m
  static std::string cyan();    // ESC[36m
  static std::string white();   // ESC[37m
};

// Whether standard output is a terminal. A line rewritten in place (a live meter, a download's
// progress) is written only there: a file or a pipe would get every frame of it.
bool standardOutputIsTerminal();

// Thrown by a command after it has printed its own failure; the entry ends the process with the
// code and prints nothing more.
struct CommandFailure : std::exception {
  explicit CommandFailure(int code = 1) : exitCode(code) {}
  const char* what() const noexcept override { return "command failed"; }
  int exitCode;
};

// The text of every JSON answer and event the tool prints (platform::EventLine::text): sorted keys,
// pretty-printed (2 spaces) or on one line, invalid UTF-8 replaced, and "/" inside strings written
// as "\/", which every JSON reader accepts. No final newline.
std::string jsonText(const platform::Json& value, bool pretty = true);
// One JSON object on standard output: jsonText, pretty, a final newline.
void printJson(const platform::Json& value);
// The same on one line (the JSON events some commands write on standard error use it with `toStderr`).
void printJsonLine(const platform::Json& value, bool toStderr = false);

// The failure forms that commands report themselves, where their own conventions ask for them:
// {"error": message} on standard output (with --json), or "Error: message" on standard error.
// Neither throws; the exit status is the caller's business. An error that leaves a command is
// printed by the entry as "Error: " and its description on standard error, with or without --json.
void printJsonError(std::string_view message);
void printError(std::string_view message);
// "Warning: message" on standard error, for damage a command goes on past (an optional file it
// could not read); standard output and --json answers stay as they are.
void printWarning(std::string_view message);
// Prints the failure in the form `json` selects and throws CommandFailure{1}.
[[noreturn]] void reportFailure(std::string_view message, bool json);

// While one lives, everything printed through std::cout and std::cerr reaches them with every
// secret the process holds replaced (platform::Log::KnownSecretsStream, as redactKnownSecrets
// replaces them), whatever spelling of a message carried it: the entry keeps one around every
// command. Text is passed on at each line break and each flush, on standard error as on standard
// output (its flush after every write is off while one lives), but for what could begin a secret
// the next text completes, which waits for it or the flush, so flushed prompts come out as
// before and a large answer never stays whole in memory. Thread-safe, like the streams it
// replaces; not nested.
class SecretFilteredOutput {
 public:
  SecretFilteredOutput();
  ~SecretFilteredOutput();  // flushes what is held and gives the streams back
  SecretFilteredOutput(const SecretFilteredOutput&) = delete;
  SecretFilteredOutput& operator=(const SecretFilteredOutput&) = delete;

 private:
  class Buffer;
  std::unique_ptr<Buffer> out_;
  std::unique_ptr<Buffer> err_;
  bool errorsUnbuffered_;  // std::cerr's own flush after every write, given back at the end
};

}  // namespace murmelvane::cli
