// The two-channel sidecar a recording leaves beside its mono recording (the local microphone first,
// the remote system audio second), read into two 16 kHz tracks with its consistency checks. Where a
// session keeps it and when it goes is the session's rule (core/transcription/StereoSidecarFiles).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::platform {

struct StereoChannelSidecar {
  static constexpr int sampleRate = 16000;
  static constexpr std::size_t readBlockFrames = 65536;
  // How far the sidecar's length may differ from the recording's.
  static constexpr double durationTolerance = 1.5;

  struct Tracks {
    std::vector<float> local;
    std::vector<float> remote;  // as long as `local`
    int sampleRate = StereoChannelSidecar::sampleRate;
  };
  using Log = std::function<void(const std::string&)>;

  // The two tracks at 16 kHz, or nullopt when the sidecar is missing, cannot be read, is not stereo,
  // is empty, differs in length from `recording` by more than the tolerance, or ends before the frames
  // its header declares (a file cut before or while it is read would silently drop the rest of the
  // meeting; the caller then transcribes the mono recording). A cut file is left as it is; any other
  // header is repaired first. Lines for a length mismatch or a cut go to `log`. Blocks on disk; any
  // thread.
  static std::optional<Tracks> loadSeparatedTracks(const std::filesystem::path& sidecar,
                                                   const std::optional<std::filesystem::path>& recording,
                                                   const Log& log = {});
  // Both lengths above 0 and within the tolerance; else false (with a line to `log` for a mismatch).
  static bool sidecarDurationMatches(const std::filesystem::path& recording, double sidecarDuration,
                                     const Log& log = {});
};

}  // namespace murmelvane::platform
