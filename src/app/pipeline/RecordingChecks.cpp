// WAV header repair, audible-audio scan and removal of the transcription WAV.
#include "app/pipeline/RecordingChecks.h"

#include <algorithm>
#include <system_error>

#include "app/pipeline/CoordinatorLog.h"
#include "platform/Text.h"
#include "platform/audio/AudioContentProbe.h"
#include "platform/audio/WavRepair.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

namespace {

bool hasWavExtension(const fs::path& file) {
  return platform::Text::lowercased(file.extension().string()) == ".wav";
}

}  // namespace

void RecordingChecks::repairWAVHeaderIfNeeded(const fs::path& audioFile, const CaptureEventSink& events) {
  if (!hasWavExtension(audioFile)) return;
  platform::WavRepair::Outcome outcome;
  try {
    outcome = platform::WavRepair::repair(audioFile);
  } catch (const std::exception& error) {
    coordinatorLog().error("Could not check the WAV header of " + audioFile.filename().string() + ": " +
                           error.what());
    return;
  }
  if (!outcome.repaired) return;
  coordinatorLog().info("Repaired WAV header of " + audioFile.filename().string() + ": " +
                        std::to_string(outcome.dataSizeBefore) + " → " +
                        std::to_string(outcome.dataSizeAfter) + " bytes of audio");
  if (events) events(audioFile.parent_path(), "wav-repaired", repairDetail, outcome.logFields());
}

bool RecordingChecks::recordingHasNoAudibleAudio(const fs::path& audioFile) {
  platform::AudioContentProbe::Result result;
  try {
    result = platform::AudioContentProbe::scan(audioFile, audibleScanLimitSeconds);
  } catch (const std::exception&) {
    coordinatorLog().error("Could not scan " + audioFile.filename().string() + " for audible audio");
    return false;
  }
  if (result.audibleSeconds < minimumAudibleSeconds) {
    coordinatorLog().error(audioFile.filename().string() + " has no audible audio in " +
                           std::to_string(result.scannedSeconds) + " s");
    return true;
  }
  return false;
}

RecordingChecks::HandOff RecordingChecks::handOff(std::optional<double> recordedSeconds,
                                                  std::optional<double> audioSeconds, double durationSeconds,
                                                  const fs::path& audioFile) {
  if (recordedSeconds && audioSeconds && *recordedSeconds >= 10 &&
      *audioSeconds < std::min(*recordedSeconds * 0.1, 30.0)) {
    return HandOff::failedCapture;
  }
  if (durationSeconds >= 3 && !recordingFileIsEmpty(audioFile)) return HandOff::fullProcessing;
  return HandOff::audioOnly;
}

bool RecordingChecks::recordingFileIsEmpty(const fs::path& audioFile) {
  std::error_code ec;
  const auto size = fs::file_size(audioFile, ec);
  return !ec && size <= 4096;
}

void RecordingChecks::removeTemporaryWAV(const fs::path& transcribed, const fs::path& kept) {
  if (transcribed.lexically_normal() == kept.lexically_normal()) return;
  if (!hasWavExtension(transcribed)) return;
  std::error_code ec;
  if (!fs::exists(kept, ec)) return;
  if (!fs::remove(transcribed, ec) && ec) {
    coordinatorLog().error("Failed to remove temporary WAV after transcription: " + ec.message());
  }
}

}  // namespace murmelvane::app
