// Where a session keeps its two-channel sidecar (.channels/channels.wav) and when the sidecar goes:
// it serves the transcription of its session only, so it is removed once processing is done.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "core/session/SessionLibraryWalk.h"

namespace murmelvane {

struct StereoSidecarFiles {
  static std::filesystem::path path(const std::filesystem::path& sessionFolder);
  // The sidecar relative to its session folder, as the library walk looks for it.
  static std::string sidecarProbe();
  // Deletes the session's sidecar; errors are ignored.
  static void remove(const std::filesystem::path& sessionFolder);
  // Walks `root` and deletes the sidecars of sessions that are done with them: no ".wav" file beside
  // the channels folder, and processing finished (its marker present). A session still waiting to be
  // processed keeps its sidecar. Folders in `keeping` (standardised paths) are left alone. Returns
  // how many were deleted.
  static int removeLeftovers(const std::filesystem::path& root, const std::set<std::string>& keeping);
  // The same over the launch's one walk of the library.
  static int removeLeftovers(const SessionLibraryWalk& library, const std::set<std::string>& keeping);
};

}  // namespace murmelvane
