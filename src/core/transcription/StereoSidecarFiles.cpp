// The sidecar's place in a session folder and its clean-up.
#include "core/transcription/StereoSidecarFiles.h"

#include <algorithm>

#include "core/session/SessionFileNames.h"
#include "platform/Text.h"

namespace murmelvane {
namespace fs = std::filesystem;

fs::path StereoSidecarFiles::path(const fs::path& sessionFolder) {
  return sessionFolder / SessionFileNames::channelsFolder / SessionFileNames::channelsSidecar;
}

std::string StereoSidecarFiles::sidecarProbe() {
  return std::string(SessionFileNames::channelsFolder) + "/" + SessionFileNames::channelsSidecar;
}

void StereoSidecarFiles::remove(const fs::path& sessionFolder) {
  std::error_code error;
  fs::remove(path(sessionFolder), error);
}

int StereoSidecarFiles::removeLeftovers(const fs::path& root, const std::set<std::string>& keeping) {
  return removeLeftovers(SessionLibraryWalk::walk(root, {sidecarProbe()}), keeping);
}

int StereoSidecarFiles::removeLeftovers(const SessionLibraryWalk& library, const std::set<std::string>& keeping) {
  int removed = 0;
  library.forEachBelowRoot([&](const SessionLibraryFolder& folder) {
    // The listing tells which folders have a channels folder, a WAV and the processing marker; the
    // sidecar itself is looked for in those only.
    if (!folder.contains(SessionFileNames::channelsFolder)) return true;
    if (keeping.contains(folder.path.lexically_normal().string())) return true;
    const bool hasWav = std::any_of(folder.entries.begin(), folder.entries.end(), [](const auto& entry) {
      return !entry.name.starts_with(".") && platform::Text::lowercased(fs::path(entry.name).extension().string()) == ".wav";
    });
    if (hasWav || !folder.contains(SessionFileNames::processingComplete)) return true;
    if (library.kindOf(folder, sidecarProbe()) != SessionLibraryFolder::Kind::file) return true;
    std::error_code error;
    if (fs::remove(path(folder.path), error)) ++removed;
    return true;
  });
  return removed;
}

}  // namespace murmelvane
