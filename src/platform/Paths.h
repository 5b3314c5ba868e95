// Where the programs keep their files on Linux. Every lookup reads the environment at call time
// (HOME and the XDG variables), so tests can redirect them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace murmelvane::platform {

struct Paths {
  // $HOME, else the password database entry.
  static std::filesystem::path home();
  // XDG base directories; a relative or empty variable is ignored as the XDG rules say.
  static std::filesystem::path configHome();  // ~/.config
  static std::filesystem::path dataHome();    // ~/.local/share
  static std::filesystem::path stateHome();   // ~/.local/state
  static std::filesystem::path cacheHome();   // ~/.cache

  // ~/.config/murmelvane-app/settings.json, shared by the application and the tool.
  static std::filesystem::path settingsFile();
  // ~/.config/murmelvane-app/preferences (one JSON file per preferences domain).
  static std::filesystem::path preferencesDirectory();
  // The Application Support folder: ~/.local/share/Quillhaven.
  static std::filesystem::path applicationSupport();
  // The log folder: ~/.local/state/Murmelvane.
  static std::filesystem::path logsDirectory();
  // XDG DOCUMENTS from user-dirs.dirs, else ~/Documents.
  static std::filesystem::path documentsDirectory();
  // The default data directory: "Murmelvane-App" in the Documents folder.
  static std::filesystem::path defaultDataDirectory();
  // $TMPDIR when set and absolute, else /tmp.
  static std::filesystem::path temporaryDirectory();

  // The running program's own file (/proc/self/exe).
  static std::filesystem::path executablePath();
  // Bundled resources: <exe dir>/../share/murmelvane when installed; the source tree's resources/ for a
  // program in its build tree.
  static std::filesystem::path resourcesDir();

  // "~" and "~/x" become paths in the home folder; anything else is returned unchanged.
  static std::filesystem::path expandTilde(const std::string& path);
  // The reverse, for what a person reads: a path in the home folder as "~/x" (the home itself as
  // "~"); anything else as it is.
  static std::string abbreviated(const std::filesystem::path& path);
};

}  // namespace murmelvane::platform
