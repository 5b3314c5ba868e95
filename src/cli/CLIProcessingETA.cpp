// The tool's estimate line and the audio length behind an estimate.
#include "cli/CLIProcessingETA.h"

#include <iostream>

#include "cli/AudioTools.h"
#include "cli/Output.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionMetadataFile.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;

void CLIProcessingETA::printLine(const std::optional<CLIProcessingEstimate>& estimate,
                                 const std::string& label) {
  if (!estimate) return;
  std::cout << "  " << Style::dim() << label << ":" << Style::reset() << " " << estimate->displayText()
            << '\n'
            << std::flush;
}

std::optional<double> CLIProcessingETA::audioDurationSeconds(const fs::path& sessionURL,
                                                             const std::optional<fs::path>& audioURL,
                                                             std::optional<double> audioSeconds) {
  if (const auto metadata = SessionMetadataFile::readOptional(sessionURL)) {
    if (auto duration = SessionMetadataFile::number(sessionURL, *metadata, "durationSeconds"))
      return duration;
  }
  if (audioSeconds) return audioSeconds;
  std::optional<fs::path> audio = audioURL;
  if (!audio) audio = sessionFile(sessionURL, SessionFileKind::recordingM4A);
  if (!audio) audio = sessionFile(sessionURL, SessionFileKind::recordingWAV);
  if (!audio) return std::nullopt;
  return AudioTools::durationSeconds(*audio);
}

}  // namespace murmelvane::cli
