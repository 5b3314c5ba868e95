// The application's answers to --help, --version and an unknown option.
#include "app/root/LaunchArguments.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "murmelvane/Version.h"

namespace murmelvane::app {

namespace {

constexpr std::string_view usage =
    "Usage: murmelvane-app [URL...]\n"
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

// The options every Qt application takes (with one dash or two), which Qt reads from the same
// command line: those followed by a value, and those that stand alone.
constexpr std::array<std::string_view, 15> qtOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "display", "geometry",
    "name", "title", "visual", "style", "stylesheet"};
constexpr std::array<std::string_view, 8> qtFlags = {"reverse", "widgetcount", "nograb", "dograb",
                                                     "sync", "testability", "qmljsdebugger", "fontengine"};

// How many arguments a Qt option takes up (itself and its value); 0 when it is none of Qt's.
std::size_t qtOptionLength(std::string_view argument) {
  std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
  const auto equals = name.find('=');
  const bool inlineValue = equals != std::string_view::npos;
  if (inlineValue) name = name.substr(0, equals);
  if (std::find(qtOptionsWithValue.begin(), qtOptionsWithValue.end(), name) != qtOptionsWithValue.end())
    return inlineValue ? 1 : 2;
  if (std::find(qtFlags.begin(), qtFlags.end(), name) != qtFlags.end()) return 1;
  return 0;
}

}  // namespace

std::optional<LaunchArguments::Answer> LaunchArguments::answer(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // What follows "--" is no option of ours.
    if (argument == "--") break;
    if (argument == "--version") return Answer{std::string("murmelvane-app ") + build::version + "\n", 0};
    if (argument == "--help" || argument == "-h") return Answer{std::string(usage), 0};
    // A URL, or another word that is not an option.
    if (argument.size() < 2 || argument[0] != '-') continue;
    if (const std::size_t length = qtOptionLength(argument)) {
      i += length - 1;
      continue;
    }
    // A mistyped option must not start the application as if it had not been given.
    return Answer{"murmelvane-app: unknown option '" + argument + "'\n\n" + std::string(usage), 2};
  }
  return std::nullopt;
}

}  // namespace murmelvane::app
