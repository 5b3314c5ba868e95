// A new recording's session folder, <root>/yyyy/MM/dd/HH-mm-ss in local time, created exclusively
// for both programs: two recordings started in the same second (the application's and the tool's,
// or two of the tool's) never share a folder; the later one gets a suffix.
#pragma once

#include <filesystem>

#include "platform/Clock.h"

namespace murmelvane::platform {

struct NewSessionFolder {
  // Creates the date folders as needed and a time folder that did not exist before ("HH-mm-ss",
  // else "HH-mm-ss-2" … "HH-mm-ss-99", else a random suffix), each it makes 0700. `root` lies in
  // `dataFolder` (empty: `root` is the data folder); a date folder that is a link leading out of it
  // is refused (DataFolderLinkError) before anything is made. Throws murmelvane::Error when a
  // folder cannot be created.
  static std::filesystem::path create(const std::filesystem::path& root, TimePoint date,
                                      const std::filesystem::path& dataFolder = {});
};

}  // namespace murmelvane::platform
