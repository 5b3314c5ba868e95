// Locked read-modify-write of a session's metadata.json.
#include "core/session/SessionMetadataUpdate.h"

#include "core/session/SessionFileKind.h"
#include "core/session/SessionLock.h"
#include "core/session/SessionMetadataFile.h"

namespace murmelvane {

using platform::Json;
using platform::JsonFile;

SessionMetadataUpdateError::SessionMetadataUpdateError(Code code, std::string description)
    : Error(errorDomain, code, std::move(description)) {}

std::filesystem::path SessionMetadataUpdate::file(const std::filesystem::path& sessionFolder) {
  return preferredSessionFile(sessionFolder, SessionFileKind::metadata);
}

Json SessionMetadataUpdate::read(const std::filesystem::path& sessionFolder) {
  const auto path = file(sessionFolder);
  const auto read = JsonFile::readObject(path);
  switch (read.status) {
    case JsonFile::Status::missing:
      return Json::object();
    case JsonFile::Status::object:
      return read.object;
    case JsonFile::Status::notObject:
      throw SessionMetadataUpdateError(SessionMetadataUpdateError::notObject, "Session metadata is not a JSON object.");
    case JsonFile::Status::unreadable:
      break;
  }
  throw SessionMetadataUpdateError(SessionMetadataUpdateError::unreadable,
                                   read.error.empty() ? "Session metadata cannot be read." : read.error);
}

void SessionMetadataUpdate::apply(const std::filesystem::path& sessionFolder,
                                  const std::function<bool(Json&)>& change) {
  std::error_code error;
  if (!std::filesystem::is_directory(sessionFolder, error)) {
    throw SessionMetadataUpdateError(SessionMetadataUpdateError::folderMissing,
                                     "Session not found: " + sessionFolder.string());
  }
  // The session's lock, which renames of its files and folder take too.
  const SessionLock lock = SessionLock::acquire(sessionFolder);
  // Read first for this wording of a damaged file.
  read(lock.folder());
  SessionMetadataFile::update(lock, change);
}

}  // namespace murmelvane
