// Audio helpers the commands share: how long an audio file plays, and conversion to AAC in M4A.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::cli {

struct AudioTools {
  // Frames divided by sample rate from the file's WAV header; nullopt for a file that is not a
  // readable WAV or that holds no audio.
  static std::optional<double> audioFileDurationSeconds(const std::filesystem::path& file);
  // The container's duration as ffprobe reports it; when ffprobe cannot tell (or is missing), the
  // WAV header's frames. Never throws.
  static std::optional<double> durationSeconds(const std::filesystem::path& file);
  // Converts with ffmpeg (platform::M4AConverter) into a private temporary file beside the
  // destination, renamed over the destination only when the result exists, holds at least 4096
  // bytes and plays about as long as the source. The source is never touched, and a failed run
  // leaves whatever was at the destination. Blocks until ffmpeg ends.
  static bool convertToM4A(const std::filesystem::path& source, const std::filesystem::path& destination);

  struct RunResult {
    int status = -1;
    std::string output;
  };
  // Runs a program with standard output captured and standard error discarded; status -1 and no
  // output when it cannot be started. Output that is not UTF-8 reads as empty.
  static RunResult run(const std::string& program, const std::vector<std::string>& arguments);
};

}  // namespace murmelvane::cli
