// Exclusive creation of a recording's session folder.
#include "platform/audio/NewSessionFolder.h"

#include <optional>
#include <string>
#include <system_error>

#include "platform/DataFolderLinks.h"
#include "platform/Dates.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "platform/TempDir.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;

namespace {

// Creates `path` as a new folder, private like everything in it; false when something already
// exists there.
bool createNewFolder(const fs::path& path) {
  const std::error_code error = PrivateFiles::createNewFolder(path);
  if (!error) return true;
  if (error == std::errc::file_exists) return false;
  throw Error::fromErrno(error.value(), "Could not create the session folder " + path.string());
}

}  // namespace

fs::path NewSessionFolder::create(const fs::path& root, TimePoint date, const fs::path& dataFolder) {
  const fs::path day =
      root / Dates::format(date, "yyyy") / Dates::format(date, "MM") / Dates::format(date, "dd");
  // Folders are made through the links on the way, so a planted one is refused before the first.
  DataFolderLinks::refuseLinkLeadingOut(day, dataFolder.empty() ? root : dataFolder);
  // The date folders it makes are private too; one that exists (the user's) keeps its mode.
  std::error_code error;
  if (!PrivateFiles::createDirectories(day, error))
    throw Error::fromErrno(error.value(), "Could not create the folder " + day.string());
  const std::string time = Dates::format(date, "HH-mm-ss");
  for (int suffix = 1; suffix <= 99; ++suffix) {
    const fs::path candidate = day / (suffix == 1 ? time : time + "-" + std::to_string(suffix));
    if (createNewFolder(candidate)) return candidate;
  }
  while (true) {
    const fs::path candidate = day / (time + "-" + TempDir::uuid().substr(0, 8));
    if (createNewFolder(candidate)) return candidate;
  }
}

}  // namespace murmelvane::platform
