// The checks a recorded file gets around its processing: the WAV header repair, the audible-audio
// scan and the removal of the WAV that was kept only for transcription.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace murmelvane::app {

// Threading: blocking, any thread (the pipeline calls them from its worker); none throws.
struct RecordingChecks {
  static constexpr double audibleScanLimitSeconds = 5;
  static constexpr double minimumAudibleSeconds = 1;
  static constexpr const char* repairDetail = "Rewrote the WAV header from the file size before processing.";

  // Where a capture event goes: the folder, the kind, the detail and its fields.
  using CaptureEventSink =
      std::function<void(const std::filesystem::path& folder, const std::string& kind,
                         const std::string& detail, const std::map<std::string, std::string>& fields)>;

  // Repairs a ".wav" (any case) whose header sizes disagree with the file; a repair is logged and
  // recorded as a "wav-repaired" capture event. Other files and repair errors leave the file as is.
  static void repairWAVHeaderIfNeeded(const std::filesystem::path& audioFile, const CaptureEventSink& events);
  // True only when the scan succeeded and found less than one audible second; a file that cannot
  // be scanned counts as audible.
  static bool recordingHasNoAudibleAudio(const std::filesystem::path& audioFile);
  // A stopped recording's road: a capture that lost its audio (at least 10 s recorded, audio below
  // the smaller of 10 % of that and 30 s) is kept as audio with its failure; one of at least 3 s whose
  // file is not empty is processed in full; anything else is kept as audio without an error.
  enum class HandOff { failedCapture, fullProcessing, audioOnly };
  static HandOff handOff(std::optional<double> recordedSeconds, std::optional<double> audioSeconds,
                         double durationSeconds, const std::filesystem::path& audioFile);
  // At most 4096 bytes. A file whose size cannot be read is not called empty: it goes on to be
  // processed (and fails there with its real error) rather than being told "too short".
  static bool recordingFileIsEmpty(const std::filesystem::path& audioFile);

  // Deletes `transcribed` when it is another file than `kept`, ends in ".wav" (any case) and `kept`
  // exists, so the only copy of the audio is never removed.
  static void removeTemporaryWAV(const std::filesystem::path& transcribed, const std::filesystem::path& kept);
};

}  // namespace murmelvane::app
