// Reporting an optional input that exists but could not be used: the program goes on without it,
// and the user learns which file was skipped and why, once per file per run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace murmelvane::platform {

class UnreadableInput {
 public:
  // Receives one finished message (secrets already redacted); called under the facility's lock, so
  // it must not report again.
  using Sink = std::function<void(std::string_view message)>;

  // Reports "<problem>. <consequence>" unless something was already reported for `file` in this
  // process; `problem` names the file and says what is wrong with it (a final "." is dropped), and
  // an empty `consequence` leaves `problem` as it stands. Never throws; the file is not touched.
  static void report(const std::filesystem::path& file, std::string_view problem,
                     std::string_view consequence = "It was ignored.");
  // Where messages go: by default a warning in the log (the application's log file); the tool
  // installs its "Warning: " line on standard error, which keeps --json answers on standard output
  // intact. An empty sink restores the default.
  static void setSink(Sink sink);
  // Forgets which files were reported (for tests).
  static void forgetReportedForTesting();
};

}  // namespace murmelvane::platform
