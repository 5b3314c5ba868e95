// How long an audio file plays: from ffprobe for any container, from our own WAV header reader for
// WAV files.
#pragma once

#include <filesystem>
#include <optional>

namespace murmelvane::platform {

struct AudioFileDuration {
  // Frames divided by sample rate from the WAV header; nullopt for a file that is not a readable WAV
  // or that holds no audio.
  static std::optional<double> ofWav(const std::filesystem::path& file);
  // The container's duration as ffprobe reports it; when ffprobe cannot tell (or is missing), the
  // WAV header's frames. nullopt when neither gives a positive finite value. Never throws.
  static std::optional<double> of(const std::filesystem::path& file);
};

}  // namespace murmelvane::platform
