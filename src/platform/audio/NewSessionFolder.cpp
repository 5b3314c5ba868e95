// Exclusive creation of a recording's session folder.
#include "platform/audio/NewSessionFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "platform/Dates.h"
#include "platform/Error.h"
#include "platform/TempDir.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;

namespace {

// Creates `path` as a new folder; false when something already exists there.
bool createNewFolder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  if (errno == EEXIST) return false;
  throw Error::fromErrno(errno, "Could not create the session folder " + path.string());
}

}  // namespace

fs::path NewSessionFolder::create(const fs::path& root, TimePoint date) {
  const fs::path day =
      root / Dates::format(date, "yyyy") / Dates::format(date, "MM") / Dates::format(date, "dd");
  std::error_code error;
  fs::create_directories(day, error);
  if (error) throw Error::fromErrno(error.value(), "Could not create the folder " + day.string());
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
