// Header repair of a WAV file that is no longer being written (a recording cut by a crash): the
// RIFF and data sizes are rewritten from the real file size so readers see every whole frame, and
// a trailing partial frame is cut. Only the header is read and written; the samples never are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/audio/WavFile.h"

namespace murmelvane::platform {

struct WavRepair {
  struct Outcome {
    bool repaired = false;
    std::uint32_t riffSizeBefore = 0;
    std::uint32_t dataSizeBefore = 0;
    std::uint32_t riffSizeAfter = 0;
    std::uint32_t dataSizeAfter = 0;
    std::uint64_t truncatedBytes = 0;
    double durationSeconds = 0;  // dataSizeAfter / byte rate; 0 when the byte rate is 0

    // Decimal integers and the duration with three decimals, for logs and capture events.
    std::map<std::string, std::string> logFields() const;
    bool operator==(const Outcome&) const = default;
  };

  struct HeaderPatch {
    std::uint32_t riffSize = 0;
    std::uint32_t dataSize = 0;
    std::uint64_t truncatedBytes = 0;
    bool operator==(const HeaderPatch&) const = default;
  };

  // The chunk identifiers that may follow the data chunk of a complete file.
  static bool isKnownTrailingChunk(std::string_view identifier);

  // Repairs the file in place when its sizes disagree with its length. Throws WavFileError
  // (notWAV, unsupported for RF64, missingFormat, missingData, unreadable for I/O failures). The
  // data size is written before the RIFF size and both are synced, so a repair cut short leaves a
  // header whose data size already covers whole frames; running it again finishes the job.
  static Outcome repair(const std::filesystem::path& path);

  // The patch a header needs (nullopt: nothing to change), given whether a complete known chunk
  // follows the declared data.
  static std::optional<HeaderPatch> plan(const WavHeader& header, bool followedByKnownChunk);
  // Whether a complete known chunk starts right after the declared data (only looked for when the
  // declared data is shorter than the file holds).
  static bool followedByKnownChunk(const std::filesystem::path& path, const WavHeader& header);
};

}  // namespace murmelvane::platform
