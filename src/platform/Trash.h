// The freedesktop Trash: $XDG_DATA_HOME/Trash on the home volume, $topdir/.Trash-$UID elsewhere.
#pragma once

#include <filesystem>

#include "platform/Error.h"

namespace murmelvane::platform {

// An item that could not be trashed; the code is the errno value behind it.
class TrashError : public Error {
 public:
  TrashError(int code, std::string description);
};

struct Trash {
  // Moves the file or folder into the Trash with its .trashinfo record and returns where it went.
  // Items on the home trash's file system are renamed into it; others go to $topdir/.Trash/$UID
  // (when .Trash is a real sticky folder) or $topdir/.Trash-$UID on their own file system. Only
  // when neither can be used is the item copied into the home trash and the original removed.
  // A symbolic link is trashed itself, not its target. A taken name gets a number ("a.2.txt").
  // Throws TrashError (domain "Trash") when it cannot; the item is then where it was.
  static std::filesystem::path moveToTrash(const std::filesystem::path& item);
};

}  // namespace murmelvane::platform
