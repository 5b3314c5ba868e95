// The background whole-file read.
#include "app/foundation/FileLoading.h"

#include "platform/RegularFile.h"

namespace murmelvane::app {

std::future<std::string> loadFileData(const std::filesystem::path& path) {
  // Session recordings: never a link, a FIFO or a device in their place.
  return std::async(std::launch::async, [path] {
    return platform::RegularFile::read(path, platform::RegularFile::Links::refuse,
                                       platform::RegularFile::audioLimit);
  });
}

}  // namespace murmelvane::app
