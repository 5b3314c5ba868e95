// The freedesktop Trash: $XDG_DATA_HOME/Trash on the home volume, $topdir/.Trash-$UID elsewhere.
#pragma once

#include <filesystem>

namespace murmelvane::platform {

struct Trash {
  // Moves the file or folder into the Trash with its .trashinfo record and returns where it went.
  // Throws murmelvane::Error (domain "Trash") when it cannot; the item is then where it was.
  static std::filesystem::path moveToTrash(const std::filesystem::path& item);
};

}  // namespace murmelvane::platform
