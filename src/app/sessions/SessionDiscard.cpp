// The discard marker, the guarded Trash move and the sweep of marked folders.
#include "app/sessions/SessionDiscard.h"

#include <system_error>

#include "core/session/SessionFileNames.h"
#include "core/session/SessionLock.h"
#include "platform/Json.h"
#include "platform/Trash.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Json;

SessionDiscardedError::SessionDiscardedError() : Error(errorDomain, 1, "The recording was discarded.") {}

SessionDiscard::TrashError::TrashError(Code code)
    : Error(errorDomain, code,
            code == missingFolder
                ? "The meeting folder no longer exists."
                : "Murmelvane refused to move this folder to the Trash because it is outside "
                  "the recordings directory.") {}

void SessionDiscard::writeDiscardedMarker(const fs::path& sessionFolder, std::string_view reason,
                                          platform::TimePoint discardedAt) {
  std::error_code error;
  if (!fs::is_directory(sessionFolder, error)) throw TrashError(TrashError::missingFolder);
  Json marker = Json::object();
  marker["discardedAt"] = platform::Dates::iso8601(discardedAt, false);
  marker["reason"] = std::string(reason);
  platform::JsonFile::writePretty(sessionFolder / SessionFileNames::discarded, marker);
}

std::optional<fs::path> SessionDiscard::trashItem(const fs::path& item) {
  return platform::Trash::moveToTrash(item);
}

std::optional<fs::path> SessionDiscard::moveToTrash(const fs::path& sessionFolder,
                                                    const fs::path& recordingsRoot,
                                                    const TrashAction& trashAction) {
  std::error_code error;
  if (!fs::is_directory(sessionFolder, error)) throw TrashError(TrashError::missingFolder);
  const fs::path folder = fs::weakly_canonical(sessionFolder, error);
  if (error) throw TrashError(TrashError::missingFolder);
  fs::path root = fs::weakly_canonical(recordingsRoot, error);
  if (error) throw TrashError(TrashError::unsafeFolder);

  std::string rootText = root.string();
  while (rootText.size() > 1 && rootText.back() == '/') rootText.pop_back();
  const std::string folderText = folder.string();
  if (folderText == rootText || !folderText.starts_with(rootText == "/" ? rootText : rootText + "/")) {
    throw TrashError(TrashError::unsafeFolder);
  }

  // Writers of the session take the same lock: none of them writes into the folder while it moves,
  // and one that waited learns that the session is gone instead of recreating it.
  std::optional<fs::path> trashed;
  {
    const SessionLock lock = SessionLock::acquire(folder);
    trashed = trashAction(folder);
  }
  if (trashed) fs::remove(*trashed / SessionFileNames::discarded, error);
  return trashed;
}

std::vector<fs::path> SessionDiscard::discardedSessionFolders(const fs::path& recordingsRoot) {
  std::vector<fs::path> marked;
  std::error_code error;
  fs::recursive_directory_iterator it(recordingsRoot, fs::directory_options::skip_permission_denied, error);
  if (error) return marked;
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code typeError;
    const bool isFolder = it->symlink_status(typeError).type() == fs::file_type::directory;
    if (typeError || !isFolder || name.empty() || name.front() == '.') {
      if (isFolder) it.disable_recursion_pending();
      continue;
    }
    if (name == "whisper-models") {
      it.disable_recursion_pending();
      continue;
    }
    if (fs::exists(path / SessionFileNames::discarded, typeError)) {
      marked.push_back(path);
      it.disable_recursion_pending();
    }
  }
  return marked;
}

std::optional<std::string> SessionDiscardTracker::processingKey(std::string_view folderPath) const {
  for (const auto& [key, path] : processingFolders)
    if (path == folderPath) return key;
  return std::nullopt;
}

}  // namespace murmelvane::app
