// Reading a session's capture record for the pipeline.
#include "app/pipeline/SessionCaptureIntegrity.h"

#include "core/session/CaptureEventEntry.h"
#include "platform/Dates.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

CaptureIntegrity SessionCaptureIntegrity::read(const fs::path& sessionFolder,
                                               const std::optional<std::string>& captureWarning) {
  CaptureIntegrity record;
  try {
    record = CaptureIntegrity(CaptureEventEntry::readAll(sessionFolder),
                              CaptureIntegrity::captureOutcomeResult(sessionFolder));
  } catch (const std::exception&) {
    // An unreadable record counts as an empty one; the warning below still marks the gap.
  }
  if (!captureWarning) return record;
  // A known gap is never a complete capture.
  if (!record.outcome || *record.outcome == "complete") record.outcome = "partial";
  if (!record.interruption && !record.outcomeAudioSeconds) record.notes.push_back(*captureWarning);
  return record;
}

CaptureIntegrityReading SessionCaptureIntegrity::reading(const fs::path& sessionFolder,
                                                         const std::optional<std::string>& captureWarning) {
  const CaptureIntegrity record = read(sessionFolder, captureWarning);
  CaptureIntegrityReading reading;
  reading.isComplete = record.isComplete();
  const std::string zone = platform::Dates::currentTimeZone();
  reading.notice = [record, zone](const std::string& kind) {
    return record.incompleteRecordingNotice(kind, zone);
  };
  reading.withNotice = [notice = reading.notice](const std::string& text, const std::string& kind) {
    const auto block = notice(kind);
    return block ? CaptureIntegrity::insertNotice(*block, text) : text;
  };
  return reading;
}

}  // namespace murmelvane::app
