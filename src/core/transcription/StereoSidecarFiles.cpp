// The sidecar's place in a session folder and its clean-up.
#include "core/transcription/StereoSidecarFiles.h"

#include "core/session/SessionFileNames.h"
#include "platform/Text.h"

namespace murmelvane {
namespace fs = std::filesystem;

fs::path StereoSidecarFiles::path(const fs::path& sessionFolder) {
  return sessionFolder / SessionFileNames::channelsFolder / SessionFileNames::channelsSidecar;
}

void StereoSidecarFiles::remove(const fs::path& sessionFolder) {
  std::error_code error;
  fs::remove(path(sessionFolder), error);
}

int StereoSidecarFiles::removeLeftovers(const fs::path& root, const std::set<std::string>& keeping) {
  int removed = 0;
  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  if (error) return 0;
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) break;
    const auto& entry = *walk;
    std::error_code statusError;
    const bool isDirectory = entry.is_directory(statusError);
    if (statusError) continue;
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) {
      if (isDirectory) walk.disable_recursion_pending();
      continue;
    }
    if (!isDirectory) continue;
    const fs::path folder = entry.path();
    const fs::path sidecar = path(folder);
    if (!fs::is_regular_file(sidecar, statusError)) continue;
    if (keeping.contains(folder.lexically_normal().string())) continue;
    bool hasWav = false;
    std::error_code listError;
    for (const auto& item : fs::directory_iterator(folder, listError)) {
      const std::string itemName = item.path().filename().string();
      if (!itemName.starts_with(".") &&
          platform::Text::lowercased(item.path().extension().string()) == ".wav") {
        hasWav = true;
        break;
      }
    }
    if (hasWav || !fs::exists(folder / SessionFileNames::processingComplete, statusError)) continue;
    if (fs::remove(sidecar, statusError)) ++removed;
  }
  return removed;
}

}  // namespace murmelvane
