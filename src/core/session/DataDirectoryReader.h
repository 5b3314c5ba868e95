// How a worker of either program learns the data folder: through the reader its owner was given
// (the application's root hands out one that also tells the views of each reading), else
// settings.json read at each call. Either way a folder stored after launch is the one read.
#pragma once

#include <filesystem>
#include <functional>
#include <utility>

#include "core/session/SettingsFile.h"

namespace murmelvane {

using DataDirectoryReader = std::function<std::filesystem::path()>;

// `given` when there is one, else settings.json's folder read at each call (may block: workers only).
inline DataDirectoryReader dataDirectoryReader(DataDirectoryReader given = {}) {
  if (given) return given;
  return [] { return SettingsFile::dataDirectory(); };
}

}  // namespace murmelvane
