// Showing a file in the desktop's file manager: the freedesktop FileManager1 service selects it in a
// window of its folder; without that service the folder is opened with xdg-open.
// Threading: main thread; nothing here waits (the D-Bus call answers later, xdg-open is not waited
// for).
#pragma once

#include <filesystem>
#include <functional>

namespace murmelvane::app {

struct FileManagerReveal {
  FileManagerReveal() = delete;

  enum class Outcome { selected, folderOpened, failed };

  // `done` (optional) runs on the main thread with how the file was shown.
  static void show(const std::filesystem::path& file, std::function<void(Outcome)> done = {});
  // xdg-open on the folder, not waited for; false when it could not be started.
  static bool openFolder(const std::filesystem::path& folder) { return open(folder); }
  // xdg-open on a file or folder (its default application), not waited for; false when it could not
  // be started.
  static bool open(const std::filesystem::path& path);
};

}  // namespace murmelvane::app
