// Which road a finished capture takes into processing.
#include "app/coordinator/RecordingHandOff.h"

#include <system_error>

namespace murmelvane::app {

RecordingHandOff::Road RecordingHandOff::choose(const std::optional<RecordingCaptureSummary>& summary,
                                                double durationSeconds, std::optional<bool> fileIsEmpty) {
  // The capture's own verdict: at least 10 s recorded with audio below the smaller of 10 % and 30 s.
  if (summary && summary->isFailed()) return Road::lostAudio;
  if (durationSeconds < minimumProcessableSeconds || fileIsEmpty.value_or(false)) return Road::tooShort;
  return Road::full;
}

bool RecordingHandOff::isEmptyFile(const std::filesystem::path& audioFile) {
  std::error_code error;
  const auto size = std::filesystem::file_size(audioFile, error);
  return error || size <= emptyFileBytes;
}

}  // namespace murmelvane::app
