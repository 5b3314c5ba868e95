// Continuation events and keeping them true across renames.
#include "core/session/SessionContinuation.h"

#include "core/session/CaptureEventEntry.h"
#include "core/session/SessionPath.h"

namespace murmelvane {
namespace fs = std::filesystem;

namespace {

CaptureEventEntry entryNaming(std::string_view kind, const fs::path& folder, platform::TimePoint now) {
  const fs::path standardized(SessionPath::standardized(folder));
  const bool continues = kind == SessionContinuation::continuesKind;
  return CaptureEventEntry{
      now,
      std::string(kind),
      std::nullopt,
      std::nullopt,
      std::nullopt,
      continues ? SessionContinuation::continuesDetail : SessionContinuation::continuedInDetail,
      {{"session", standardized.filename().string()}, {"path", standardized.string()}}};
}

// The path the latest entry of `kind` names, whether or not it still exists.
std::optional<fs::path> latestNamed(const fs::path& folder, std::string_view kind) {
  std::optional<fs::path> named;
  for (const auto& entry : CaptureEventEntry::readAll(folder)) {
    if (entry.kind != kind) continue;
    const auto path = entry.fields.find("path");
    if (path != entry.fields.end() && !path->second.empty()) named = fs::path(path->second);
  }
  return named;
}

}  // namespace

void SessionContinuation::folderMoved(const fs::path& folder, platform::TimePoint now) {
  for (const auto& [kind, counterpart] :
       {std::pair{continuesKind, continuedInKind}, std::pair{continuedInKind, continuesKind}}) {
    const auto partnerFolder = latestNamed(folder, kind);
    if (!partnerFolder) continue;
    std::error_code error;
    if (!fs::is_directory(*partnerFolder, error)) continue;
    try {
      CaptureEventEntry::append(entryNaming(counterpart, folder, now), *partnerFolder);
    } catch (const std::exception&) {
      // The partner keeps naming the old place; the moved folder's own log is still right.
    }
  }
}

std::optional<fs::path> SessionContinuation::partner(const fs::path& folder, std::string_view kind) {
  auto named = latestNamed(folder, kind);
  std::error_code error;
  if (!named || !fs::is_directory(*named, error)) return std::nullopt;
  return named;
}

}  // namespace murmelvane
