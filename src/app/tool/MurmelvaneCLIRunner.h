// Finding and running the application's own command-line tool: the candidate copies, the help
// probe that proves a copy supports a command, the run with its outputs kept apart, and the
// message shown for a failed run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::app {

// Static operations without state; every call probes afresh. Runs block the calling thread with
// no time limit, so callers run them off the main thread.
struct MurmelvaneCLIRunner {
  struct Result {
    std::int32_t status = 0;
    std::string standardOutput;  // "" when not UTF-8
    std::string standardError;   // "" when not UTF-8; the launch error's description on status 127
    bool timedOut = false;       // the time limit passed and the tool was stopped
    // Both trimmed and joined by a line feed, standard output first.
    std::string combinedOutput() const;
  };

  // In this order, without duplicates (by normalised path): the tool beside the application
  // (build tree only), the installed <prefix>/libexec/murmelvane/murmelvane-cli, the managed
  // wrapper /usr/local/bin/murmelvane, and this build's own tool (build tree only).
  static std::vector<std::filesystem::path> candidateBinaries();

  // A regular, executable file owned by root or by this user and writable by neither its group
  // nor others (symbolic links are judged by their target). Anything else could have been
  // replaced by someone else, and the tool runs with the user's keys and recordings.
  static bool isTrustedExecutable(const std::filesystem::path& path);

  // The first trusted candidate whose "<subcommand> --help" exits with 0 and prints every
  // required text (plain substring test over standard output and standard error). Never throws.
  static std::optional<std::filesystem::path> locateBinary(std::string_view subcommand,
                                                           const std::vector<std::string>& requiredFlags);
  static std::optional<std::filesystem::path> locateBinary(
      std::string_view subcommand, const std::vector<std::string>& requiredFlags,
      const std::vector<std::filesystem::path>& candidates);

  // Starts the tool with the arguments in this process's environment and working folder, reads
  // standard output and standard error apart to their ends and waits for the exit. A launch
  // failure gives status 127 with the launch error's description. With a time limit, a tool that
  // outlives it is stopped with its whole process group (timedOut). Never throws.
  static Result run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

  // The message of a failed run's output: "" for blank output; else the "error" text of the
  // trimmed output read as a JSON object; else the trimmed output without terminal colour codes.
  static std::string errorMessage(std::string_view output);
  // The same for a run: a JSON error on standard output wins; otherwise the combined output
  // without the tool's progress events (JSON objects with an "event" key on standard error).
  static std::string errorMessage(const Result& result);

  // The "error" text of a JSON object on standard output, when it has one.
  static std::optional<std::string> jsonError(std::string_view standardOutput);
};

}  // namespace murmelvane::app
