// Header repair of a WAV file that is no longer being written (a recording cut by a crash): the
// RIFF and data sizes are rewritten from the real file size so readers see every whole frame, and
// in the format our own writers use a trailing partial frame is cut. Only the header is read and
// written; the samples never are.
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
  // (notWAV, unsupported for RF64, missingFormat, missingData, unreadable for I/O failures,
  // implausible for a header whose frame size disagrees with its format). The data size is
  // written before the RIFF size and both are synced, so a repair cut short leaves a header whose
  // data size already covers whole frames; running it again finishes the job. It never cuts a
  // whole frame: a header it cannot make sense of leaves the file exactly as it is.
  static Outcome repair(const std::filesystem::path& path);
  // What repair would do, with nothing written (`repaired`: it would rewrite the header). Throws as
  // repair does.
  static Outcome preview(const std::filesystem::path& path);

  // The format WavWriter writes: 16-bit PCM, one or two channels. Only in it is a trailing partial
  // frame cut; in any other the sizes cover every byte the file holds.
  static bool isOwnFormat(const WavHeader& header);
  // Why the header's frame size cannot be trusted to cut by (its block align is not channels ×
  // bytes per sample); nullopt when it can.
  static std::optional<std::string> implausibleFrame(const WavHeader& header);
  // The patch a header needs (nullopt: nothing to change, or a frame it cannot trust), given
  // whether a complete known chunk follows the declared data.
  static std::optional<HeaderPatch> plan(const WavHeader& header, bool followedByKnownChunk);
  // Whether the header plainly was never finished: its data chunk claims more bytes than the file
  // holds (a writer's placeholder included), or none while audio follows. A file whose declared
  // data is shorter than what follows it is not judged here: that may be a chunk of its own.
  static bool declaresOtherThanItHolds(const WavHeader& header);
  // Whether a complete known chunk starts right after the declared data (only looked for when the
  // declared data is shorter than the file holds).
  static bool followedByKnownChunk(const std::filesystem::path& path, const WavHeader& header);
};

}  // namespace murmelvane::platform
