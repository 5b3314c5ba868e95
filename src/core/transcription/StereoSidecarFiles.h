// Where a session keeps its two-channel sidecar (.channels/channels.wav) and when the sidecar goes:
// it serves the transcription of its session only, so it is removed once processing is done.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace murmelvane {

struct StereoSidecarFiles {
  static std::filesystem::path path(const std::filesystem::path& sessionFolder);
  // Deletes the session's sidecar; errors are ignored.
  static void remove(const std::filesystem::path& sessionFolder);
  // Walks `root` and deletes the sidecars of sessions that are done with them: no ".wav" file beside
  // the channels folder, and processing finished (its marker present). A session still waiting to be
  // processed keeps its sidecar. Folders in `keeping` (standardised paths) are left alone. Returns
  // how many were deleted.
  static int removeLeftovers(const std::filesystem::path& root, const std::set<std::string>& keeping);
};

}  // namespace murmelvane
