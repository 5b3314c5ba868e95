// The recap command's view of a session folder.
#include "cli/recap/RecapSession.h"

#include <chrono>
#include <system_error>

#include "core/SessionContextRenderer.h"
#include "core/SessionContextStore.h"
#include "core/SessionFileKind.h"
#include "platform/Dates.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;

std::optional<Json> RecapSession::sessionMetadata(const fs::path& sessionURL) {
  const auto file = sessionFile(sessionURL, SessionFileKind::metadata);
  if (!file) return std::nullopt;
  auto read = platform::JsonFile::readObject(*file);
  if (!read.isObject()) return std::nullopt;
  return std::move(read.object);
}

fs::path RecapSession::summaryURL(const fs::path& sessionURL) {
  if (const auto prefix = SessionFileNaming::prefixForFolder(sessionURL))
    return sessionURL / (*prefix + ".recap.md");
  return sessionURL / "recap.md";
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
  const auto context = SessionContextStore::context(*metadata);
  if (!context) return std::nullopt;
  return context->revision;
}

std::optional<std::string> RecapSession::visibleSummaryHeader(const fs::path& sessionURL) {
  const auto metadata = sessionMetadata(sessionURL);
  if (!metadata) return std::nullopt;
  const auto context = SessionContextStore::context(*metadata);
  if (!context || context->isEmpty()) return std::nullopt;
  std::optional<platform::TimePoint> date = context->startDate;
  if (!date) {
    const auto recordedAt = metadata->find("recordedAt");
    if (recordedAt != metadata->end() && recordedAt->is_string()) {
      date = SessionContextStore::parseDate(recordedAt->get<std::string>());
    }
  }
  return SessionContextRenderer::recapHeader(*context, date, sessionURL.filename().string());
}

std::string RecapSession::formatTimestamp() {
  return platform::Dates::format(std::chrono::system_clock::now(), "yyyy-MM-dd HH:mm:ss");
}

}  // namespace murmelvane::cli
