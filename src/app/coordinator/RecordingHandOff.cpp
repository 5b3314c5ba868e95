// Which road a finished capture takes into processing.
#include "app/coordinator/RecordingHandOff.h"

#include <system_error>

namespace murmelvane::app {

RecordingHandOff::Road RecordingHandOff::choose(const std::optional<RecordingCaptureSummary>& summary,
                                                double durationSeconds, std::optional<bool> fileIsEmpty) {
  // The capture's own verdict: at least 10 s recorded with audio below the smaller of 10 % and 30 s.
  if (summary && summary->isFailed()) return Road::lostAudio;
  // Too short by the audio written when the capture tells it, never by a clock: a recording whose
  // clock was set back an hour still holds every second it wrote.
  const double seconds = summary ? summary->audioSeconds : durationSeconds;
  if (!(seconds >= minimumProcessableSeconds) || fileIsEmpty.value_or(false)) return Road::tooShort;
  return Road::full;
}

bool RecordingHandOff::isEmptyFile(const std::filesystem::path& audioFile) {
  std::error_code error;
  const auto size = std::filesystem::file_size(audioFile, error);
  return error || size <= emptyFileBytes;
}

}  // namespace murmelvane::app
