// Locked read-modify-write of a session's metadata.json for the workspace commands.
#include "cli/google/SessionMetadataUpdate.h"

#include "cli/google/CLIWorkspaceError.h"
#include "core/SessionFileKind.h"
#include "core/session/SessionLock.h"
#include "core/session/SessionMetadataFile.h"

namespace murmelvane::cli {

using platform::Json;
using platform::JsonFile;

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
      throw CLIWorkspaceError(CLIWorkspaceError::Case::invalidConfiguration,
                              "Session metadata is not a JSON object.");
    case JsonFile::Status::unreadable:
      break;
  }
  throw CLIWorkspaceError(CLIWorkspaceError::Case::invalidConfiguration,
                          read.error.empty() ? "Session metadata cannot be read." : read.error);
}

void SessionMetadataUpdate::apply(const std::filesystem::path& sessionFolder,
                                  const std::function<bool(Json&)>& change) {
  std::error_code error;
  if (!std::filesystem::is_directory(sessionFolder, error)) {
    throw CLIWorkspaceError(CLIWorkspaceError::Case::sessionNotFound, sessionFolder.string());
  }
  // The session's lock, which renames of its files and folder take too.
  const SessionLock lock = SessionLock::acquire(sessionFolder);
  // Read first for this group's own wording of a damaged file.
  read(lock.folder());
  SessionMetadataFile::update(lock, change);
}

}  // namespace murmelvane::cli
