// Which road a finished capture takes into processing: audio only and reported as failed when the
// capture lost most of its audio, audio only when it is too short (or, after a recorder error,
// its file is empty), else the full pipeline.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/audio/RecordingCaptureSummary.h"

namespace murmelvane::app {

struct RecordingHandOff {
  enum class Road { lostAudio, tooShort, full };

  static constexpr double minimumProcessableSeconds = 3;
  // A file of at most this many bytes holds no audio worth transcribing (a WAV header and a few frames).
  static constexpr std::uintmax_t emptyFileBytes = 4096;

  // Too short is judged from the summary's audio written, `durationSeconds` only without a summary.
  // `fileIsEmpty` is given only on the recorder's error path, which also weighs the file.
  static Road choose(const std::optional<RecordingCaptureSummary>& summary, double durationSeconds,
                     std::optional<bool> fileIsEmpty = std::nullopt);
  // An unreadable size counts as empty.
  static bool isEmptyFile(const std::filesystem::path& audioFile);
};

}  // namespace murmelvane::app
