// How many seconds of a finished recording hold audible sound, read in one-second blocks and
// stopped as soon as enough has been found. A pure function of the file.
#pragma once

#include <filesystem>

#include "platform/Error.h"

namespace murmelvane::platform {

class AudioContentProbeError : public Error {
 public:
  static constexpr const char* domainName = "AudioContentProbe";
  enum Code { unreadable = 1, decoderMissing = 2 };
  AudioContentProbeError(Code code, std::string description)
      : Error(domainName, code, std::move(description)) {}
};

struct AudioContentProbe {
  struct Result {
    double audibleSeconds = 0;  // summed duration of the audible blocks read
    double scannedSeconds = 0;  // summed duration of all blocks read
  };

  // A block is audible when its peak reaches 0.0015 or its RMS 0.00025: lower than the recorder's
  // live thresholds, so quiet but real speech counts.
  static constexpr float audiblePeak = 0.0015f;
  static constexpr float audibleRMS = 0.00025f;

  // Scans until the audible total reaches `stopAfterAudibleSeconds` or the file ends. WAV files
  // are read directly; any other format is decoded by ffmpeg (found on PATH) at its own rate and
  // channel count. Throws AudioContentProbeError (or WavFileError for a damaged WAV) when the file
  // cannot be opened or read; a read error in the middle throws too, never a partial result.
  // Synchronous; callable from any thread.
  static Result scan(const std::filesystem::path& file, double stopAfterAudibleSeconds);

  // The per-block accounting, fed with interleaved float blocks of one second (the last may be
  // shorter); returns false once the limit is reached.
  class Accumulator {
   public:
    Accumulator(double sampleRate, unsigned channels, double limit)
        : sampleRate_(sampleRate), channels_(channels), limit_(limit) {}
    bool add(const float* interleaved, std::size_t frames);
    const Result& result() const { return result_; }

   private:
    double sampleRate_;
    unsigned channels_;
    double limit_;
    Result result_;
  };
};

}  // namespace murmelvane::platform
