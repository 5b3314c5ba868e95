// The tool's help layout: OVERVIEW, discussion, USAGE, ARGUMENTS, OPTIONS and SUBCOMMANDS sections in
// the classic argument-parser form, with help texts printed verbatim.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace murmelvane::cli {

// A command's abstract is its CLI11 description, its discussion its footer. Labels sit in a column
// of 26 characters after a two-space indent; a longer label puts its text on the next line.
class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

  // "murmelvane export <session> [--format <format>] [--json]"; "murmelvane <subcommand>" for a
  // command with subcommands.
  static std::string usage(const CLI::App& app);
  // "murmelvane export": the names from the root down to the command.
  static std::string commandPath(const CLI::App& app);
};

}  // namespace murmelvane::cli
