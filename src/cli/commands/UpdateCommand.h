// The update command's decisions, apart from the processes it starts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace murmelvane::cli {

struct UpdateCommand {
  // The tool's formula in the maker's Homebrew tap.
  static constexpr const char* formulaName = "quillhaven/tap/murmelvane";
  // Linuxbrew's brew, tried before brew on the search path: under $HOMEBREW_PREFIX as Homebrew's
  // shell setup exports it, else under its default prefix.
  static constexpr const char* linuxbrewPrefix = "/home/linuxbrew/.linuxbrew";
  static std::string linuxbrewPath();

  // True when a path (the first process argument, the executable) lies inside an installed
  // application: <prefix>/libexec/murmelvane/murmelvane-cli.
  static bool isInstalledAppPath(const std::vector<std::string>& candidates);
  // True for a copy Homebrew installed: its executable lies in a Cellar.
  static bool isHomebrewPath(const std::filesystem::path& executable);
  // How a copy built from source came to be where it is (its build folder, or installed from one)
  // and the commands that update it.
  static std::vector<std::string> sourceBuildReport(const std::filesystem::path& executable);
  // The text as one shell word: unchanged when it needs no quotes, else in single quotes.
  static std::string shellWord(const std::string& text);
  // The lines that report a finished `brew upgrade` from Linuxbrew's default prefix.
  static std::vector<std::string> upgradeReport(int status, const std::string& output);

  static void run();
};

}  // namespace murmelvane::cli
