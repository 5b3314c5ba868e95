// One step of the inbox watcher: the tool itself run as a child with --json, its exit status, the
// last JSON object it printed and a message for the user.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Json.h"

namespace murmelvane::cli {

struct WatchStep {
  struct Result {
    bool succeeded = false;
    bool started = true;  // false when the child could not be started at all
    platform::Json object = platform::Json::object();
    std::string message;
  };

  // Runs `executable` with `arguments`: standard input from /dev/null, standard output read to its
  // end, standard error into a private log in the temporary folder (removed afterwards), and the
  // child's whole process group stopped at `timeLimit`. Succeeds when the child exits with 0 and
  // its last object has no "error" key. The message is the object's text "message", else its text
  // "error", else the last six lines of standard error that do not start with "{"; a failure with
  // none of these says which command exited with which status, or that it ran out of time.
  static Result run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    std::chrono::seconds timeLimit);

  // The JSON object the output ends with (only white space may follow it); the empty object when
  // the output is not UTF-8 or ends otherwise.
  static platform::Json lastJSONObject(std::string_view output);
  // The last six non-empty lines of a standard error text that do not start with "{".
  static std::string standardErrorTail(std::string_view text);
};

}  // namespace murmelvane::cli
