// The discard marker, the guarded Trash move and the sweep of marked folders.
#include "app/sessions/SessionDiscard.h"

#include <system_error>

#include "core/session/SessionFileNames.h"
#include "core/session/SessionLeftovers.h"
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
  if (trashed) {
    fs::remove(*trashed / SessionFileNames::discarded, error);
    // Work that held the session (the tool's transcribe, a processing run) finds it gone and
    // stops; what it kept in the folder is no part of the session.
    SessionLeftovers::removeWorkFiles(*trashed);
  }
  return trashed;
}

std::vector<fs::path> SessionDiscard::discardedSessionFolders(const fs::path& recordingsRoot) {
  return discardedSessionFolders(SessionLibraryWalk::walk(recordingsRoot));
}

std::vector<fs::path> SessionDiscard::discardedSessionFolders(const SessionLibraryWalk& library) {
  std::vector<fs::path> marked;
  library.forEachBelowRoot([&](const SessionLibraryFolder& folder) {
    // A link is not a folder here, and the models are never walked.
    if (folder.isLink || folder.path.filename() == "whisper-models") return false;
    if (!folder.contains(SessionFileNames::discarded)) return true;
    marked.push_back(folder.path);
    return false;
  });
  return marked;
}

std::optional<std::string> SessionDiscardTracker::processingKey(std::string_view folderPath) const {
  for (const auto& [key, path] : processingFolders)
    if (path == folderPath) return key;
  return std::nullopt;
}

void SessionDiscardTracker::markDiscarded(const std::string& key) {
  discardedKeys_.insert(key);
  if (const auto flag = runFlags_.find(key); flag != runFlags_.end()) flag->second->discarded.store(true);
}

void SessionDiscardTracker::unmarkDiscarded(const std::string& key) {
  discardedKeys_.erase(key);
  if (const auto flag = runFlags_.find(key); flag != runFlags_.end()) flag->second->discarded.store(false);
}

std::shared_ptr<const std::atomic<bool>> SessionDiscardTracker::runDiscardFlag(const std::string& key) {
  auto& flag = runFlags_[key];
  if (!flag) {
    flag = std::make_shared<RunFlag>();
    flag->discarded.store(isDiscarded(key));
  }
  // The run holds the whole flag through its one field.
  return std::shared_ptr<const std::atomic<bool>>(flag, &flag->discarded);
}

void SessionDiscardTracker::dropRunDiscardFlag(const std::string& key) { runFlags_.erase(key); }

}  // namespace murmelvane::app
