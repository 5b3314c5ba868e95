// The recap command's view of a session folder.
#include "cli/recap/RecapSession.h"

#include <chrono>
#include <system_error>

#include "core/session/SessionContextRenderer.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionMetadataFile.h"
#include "platform/Dates.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;

std::optional<Json> RecapSession::sessionMetadata(const fs::path& sessionURL) {
  return SessionMetadataFile::readOptional(sessionURL);
}

fs::path RecapSession::summaryURL(const fs::path& sessionURL) {
  if (const auto prefix = SessionFileNaming::prefixForFolder(sessionURL))
    return sessionURL / (*prefix + "." + SessionFileNames::recap);
  return sessionURL / SessionFileNames::recap;
}

bool RecapSession::isRecapStale(const fs::path& sessionURL) {
  std::error_code error;
  if (!fs::exists(summaryURL(sessionURL), error)) return true;
  const auto metadata = sessionMetadata(sessionURL);
  if (!metadata) return true;
  return SessionContextStore::isRecapStale(*metadata);
}

std::optional<std::int64_t> RecapSession::contextRevision(const fs::path& sessionURL) {
  const auto metadata = sessionMetadata(sessionURL);
  if (!metadata) return std::nullopt;
  const auto context = SessionContextStore::contextReporting(*metadata, sessionURL);
  if (!context) return std::nullopt;
  return context->revision;
}

std::optional<std::string> RecapSession::visibleSummaryHeader(const fs::path& sessionURL) {
  const auto metadata = sessionMetadata(sessionURL);
  if (!metadata) return std::nullopt;
  const auto context = SessionContextStore::contextReporting(*metadata, sessionURL);
  if (!context || context->isEmpty()) return std::nullopt;
  std::optional<platform::TimePoint> date = context->startDate;
  if (!date) date = SessionContextStore::recordedDate(*metadata, sessionURL);
  return SessionContextRenderer::recapHeader(*context, date, sessionURL.filename().string());
}

std::string RecapSession::formatTimestamp() {
  return platform::Dates::format(std::chrono::system_clock::now(), "yyyy-MM-dd HH:mm:ss");
}

}  // namespace murmelvane::cli
