// Finding, reading and updating a session's metadata.json.
#include "core/session/SessionMetadataFile.h"

#include <sys/stat.h>

#include "core/SessionFileKind.h"
#include "core/SessionMetadata.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

namespace {

bool isEmptyFile(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

JsonFile::ReadResult readFile(const fs::path& file) {
  JsonFile::ReadResult read = JsonFile::readObject(file);
  if (read.status == JsonFile::Status::unreadable && isEmptyFile(file)) {
    read.status = JsonFile::Status::object;
    read.object = Json::object();
    read.error.clear();
  }
  return read;
}

}  // namespace

fs::path SessionMetadataFile::path(const fs::path& folder, NewFile newFile) {
  if (newFile == NewFile::preferred) return preferredSessionFile(folder, SessionFileKind::metadata);
  return sessionFile(folder, SessionFileKind::metadata)
      .value_or(folder / SessionFileKinds::baseFilename(SessionFileKind::metadata));
}

JsonFile::ReadResult SessionMetadataFile::read(const fs::path& folder) {
  const auto file = sessionFile(folder, SessionFileKind::metadata);
  if (!file) return {};
  return readFile(*file);
}

bool SessionMetadataFile::update(const fs::path& folder, const std::function<bool(Json&)>& change,
                                 NewFile newFile) {
  const SessionLock lock = SessionLock::acquire(folder);
  return update(lock, change, newFile);
}

bool SessionMetadataFile::update(const SessionLock& lock, const std::function<bool(Json&)>& change,
                                 NewFile newFile) {
  const fs::path file = path(lock.folder(), newFile);
  JsonFile::ReadResult read = readFile(file);
  if (read.status == JsonFile::Status::unreadable || read.status == JsonFile::Status::notObject) {
    const std::string reason = read.error.empty() ? file.string() + " is not a JSON object." : read.error;
    throw SessionMetadataError(SessionMetadataError::unreadableFile,
                               "The session metadata could not be read, so it was left unchanged: " + reason);
  }
  Json metadata = read.isObject() ? std::move(read.object) : Json::object();
  if (!change(metadata)) return false;
  JsonFile::writePretty(file, metadata);
  return true;
}

}  // namespace murmelvane
