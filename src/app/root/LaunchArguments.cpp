// The application's answers to --help and --version.
#include "app/root/LaunchArguments.h"

#include "murmelvane/Version.h"

namespace murmelvane::app {

std::optional<std::string> LaunchArguments::answer(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // What follows "--" is no option of ours.
    if (argument == "--") break;
    if (argument == "--version") return std::string("murmelvane-app ") + build::version + "\n";
    if (argument == "--help" || argument == "-h") {
      return "Usage: murmelvane-app [URL...]\n"
             "\n"
             "Starts Murmelvane, the meeting recorder, in the desktop session. When it is already\n"
             "running, the running copy comes forward (and is handed the URLs) instead.\n"
             "\n"
             "Options:\n"
             "  -h, --help     Show this help and exit.\n"
             "  --version      Show the version and exit.\n"
             "\n"
             "The command-line tool, murmelvane, records, transcribes and lists meetings without a\n"
             "desktop session: see murmelvane --help.\n";
    }
  }
  return std::nullopt;
}

}  // namespace murmelvane::app
