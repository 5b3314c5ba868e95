// Audio files as Whisper takes them: 16 kHz mono float samples, whole or a stretch of them. WAV is
// read directly; every other format is decoded by ffmpeg.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/Error.h"

namespace murmelvane::platform {

class WhisperAudioError : public Error {
 public:
  enum Code {
    unreadable = 1,   // missing, unreadable or not decodable
    unsupported = 2,  // a WAV encoding we do not read
    decoderMissing = 3,
    cancelled = 4,
  };
  WhisperAudioError(Code code, std::string description)
      : Error("WhisperAudio", code, std::move(description)) {}
};

struct WhisperAudioLoader {
  static constexpr int sampleRate = 16000;

  // The samples between startSeconds and endSeconds (to the end when absent), mixed to mono and
  // resampled to 16 kHz. WAV files (PCM 8/16/24/32-bit, float 32/64-bit) are read directly;
  // anything else runs `ffmpeg` found on PATH. Blocks on disk or the child. Throws WhisperAudioError.
  static std::vector<float> load(const std::filesystem::path& path, double startSeconds = 0,
                                 std::optional<double> endSeconds = std::nullopt, std::stop_token stop = {});

  // Frames divided by the sample rate: from the WAV header, else from ffprobe. nullopt when the file
  // cannot be opened as audio or the value is not positive and finite.
  static std::optional<double> durationSeconds(const std::filesystem::path& path);
};

}  // namespace murmelvane::platform
