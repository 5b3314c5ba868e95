// recap.md and its header date.
#include "core/recap/RecapFile.h"

#include "core/session/SessionContextRenderer.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "platform/AtomicFile.h"
#include "platform/FileTimes.h"
#include "platform/Json.h"
#include "platform/PrivateFiles.h"
#include "platform/Text.h"

namespace murmelvane {

namespace fs = std::filesystem;

std::string RecapFile::content(std::string_view text, const std::optional<std::string>& header) {
  const std::string trimmed = platform::Text::trim(text);
  if (header) return *header + "\n\n" + trimmed + "\n";
  return trimmed + "\n";
}

fs::path RecapFile::saveRecap(std::string_view text, const fs::path& audioURL,
                              const std::optional<SessionContext>& sessionContext) {
  // Into the session folder there is, never a new one in its place.
  const fs::path folder = audioURL.parent_path();
  const fs::path target = folder / fileName;
  std::optional<std::string> header;
  if (sessionContext) {
    const auto date = sessionContext->startDate ? sessionContext->startDate : recordedDate(audioURL);
    header = SessionContextRenderer::recapHeader(*sessionContext, date, folder.filename().string());
  }
  platform::AtomicFile::write(target, content(text, header));
  return target;
}

std::optional<platform::TimePoint> RecapFile::recordedDate(const fs::path& audioURL) {
  const fs::path folder = audioURL.parent_path();
  if (const auto metadata = SessionMetadataFile::readOptional(folder)) {
    if (auto date = SessionContextStore::recordedDate(*metadata, folder)) return date;
  }
  return platform::FileTimes::creationDate(audioURL);
}

}  // namespace murmelvane
