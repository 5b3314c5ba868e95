// Where the programs keep their files on Linux.
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/RegularFile.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

namespace {
std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The XDG rules ignore unset, empty and relative values.
fs::path xdgDirectory(const char* variable, const char* fallbackUnderHome) {
  if (auto value = environmentValue(variable); value && fs::path(*value).is_absolute()) return *value;
  return Paths::home() / fallbackUnderHome;
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs, with $HOME expanded; nullopt when absent.
std::optional<fs::path> userDirsDocuments() {
  std::string contents;
  try {
    contents = RegularFile::read(Paths::configHome() / "user-dirs.dirs", RegularFile::Links::follow,
                                 RegularFile::textLimit);
  } catch (const RegularFileError&) {
    return std::nullopt;
  }
  std::istringstream in(contents);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      fs::path result = Paths::home();
      if (!rest.empty()) result /= rest;
      // user-dirs treats a value equal to $HOME as a disabled folder.
      if (result == Paths::home()) return std::nullopt;
      return result;
    }
    if (fs::path(value).is_absolute()) return fs::path(value);
  }
  return std::nullopt;
}
}  // namespace

fs::path Paths::home() {
  if (auto value = environmentValue("HOME")) return *value;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/";
}

fs::path Paths::configHome() { return xdgDirectory("XDG_CONFIG_HOME", ".config"); }
fs::path Paths::dataHome() { return xdgDirectory("XDG_DATA_HOME", ".local/share"); }
fs::path Paths::stateHome() { return xdgDirectory("XDG_STATE_HOME", ".local/state"); }
fs::path Paths::cacheHome() { return xdgDirectory("XDG_CACHE_HOME", ".cache"); }

fs::path Paths::settingsFile() { return configHome() / "murmelvane-app" / "settings.json"; }
fs::path Paths::preferencesDirectory() { return configHome() / "murmelvane-app" / "preferences"; }
fs::path Paths::applicationSupport() { return dataHome() / "Quillhaven"; }
fs::path Paths::logsDirectory() { return stateHome() / "Murmelvane"; }

fs::path Paths::documentsDirectory() {
  if (auto documents = userDirsDocuments()) return *documents;
  return home() / "Documents";
}

fs::path Paths::defaultDataDirectory() { return documentsDirectory() / "Murmelvane-App"; }

fs::path Paths::temporaryDirectory() {
  if (auto value = environmentValue("TMPDIR"); value && fs::path(*value).is_absolute()) return *value;
  return "/tmp";
}

fs::path Paths::executablePath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

fs::path Paths::resourcesDir() {
  const fs::path exe = executablePath();
  const fs::path installed = exe.parent_path().parent_path() / "share" / "murmelvane";
  std::error_code error;
  if (!exe.empty() && fs::is_directory(installed, error)) return installed;
#if defined(MURMELVANE_RESOURCES_SOURCE_DIR) && defined(MURMELVANE_BINARY_DIR)
  // Only a program that runs from its build tree reads the source tree's resources: an installed
  // copy that lost its own must say so, not quietly read a checkout that may be gone or newer.
  const fs::path buildTree = fs::weakly_canonical(fs::path(MURMELVANE_BINARY_DIR), error);
  const auto [end, unused] = std::mismatch(buildTree.begin(), buildTree.end(), exe.begin(), exe.end());
  (void)unused;
  if (exe.empty() || end == buildTree.end()) return MURMELVANE_RESOURCES_SOURCE_DIR;
#endif
  return installed;
}

std::string Paths::abbreviated(const fs::path& path) {
  const fs::path homeFolder = home().lexically_normal();
  const fs::path normal = path.lexically_normal();
  if (homeFolder.empty() || homeFolder == "/") return normal.string();
  if (normal == homeFolder) return "~";
  const fs::path relative = normal.lexically_relative(homeFolder);
  if (relative.empty() || *relative.begin() == "..") return normal.string();
  return "~/" + relative.string();
}

fs::path Paths::expandTilde(const std::string& path) {
  if (path == "~") return home();
  if (path.rfind("~/", 0) == 0) return home() / path.substr(2);
  return path;
}

}  // namespace murmelvane::platform
