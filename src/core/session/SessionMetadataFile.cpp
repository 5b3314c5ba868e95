// Finding, reading and updating a session's metadata.json.
#include "core/session/SessionMetadataFile.h"

#include <sys/stat.h>

#include "core/session/JsonNumber.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionMetadata.h"
#include "platform/UnreadableInput.h"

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

// The object of a file that is there or missing; a damaged one throws and is left as it is.
Json objectOrThrow(const fs::path& file) {
  JsonFile::ReadResult read = readFile(file);
  if (read.status == JsonFile::Status::unreadable || read.status == JsonFile::Status::notObject) {
    const std::string reason = read.error.empty() ? file.string() + " is not a JSON object." : read.error;
    const auto code = read.status == JsonFile::Status::notObject ? SessionMetadataError::notObject
                                                                  : SessionMetadataError::unreadableFile;
    throw SessionMetadataError(code, "The session metadata could not be read, so it was left unchanged: " + reason);
  }
  return read.isObject() ? std::move(read.object) : Json::object();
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

Json SessionMetadataFile::readObject(const fs::path& folder) {
  const auto file = sessionFile(folder, SessionFileKind::metadata);
  return file ? objectOrThrow(*file) : Json::object();
}

std::optional<Json> SessionMetadataFile::readOptional(const fs::path& folder) {
  const auto file = sessionFile(folder, SessionFileKind::metadata);
  if (!file) return std::nullopt;
  JsonFile::ReadResult read = readFile(*file);
  if (read.isObject()) return std::move(read.object);
  if (read.status != JsonFile::Status::missing) {
    platform::UnreadableInput::report(
        *file, read.error.empty() ? file->string() + " could not be read" : read.error);
  }
  return std::nullopt;
}

void SessionMetadataFile::reportUnusableValue(const fs::path& folder, std::string_view key,
                                              std::string_view problem) {
  const fs::path file = path(folder, NewFile::plain);
  platform::UnreadableInput::report(file,
                                    file.string() + ": \"" + std::string(key) + "\" " + std::string(problem));
}

std::optional<std::string> SessionMetadataFile::text(const fs::path& folder, const Json& metadata,
                                                     std::string_view key) {
  if (!metadata.is_object()) return std::nullopt;
  const auto found = metadata.find(key);
  if (found == metadata.end() || found->is_null()) return std::nullopt;
  if (found->is_string()) return found->get<std::string>();
  reportUnusableValue(folder, key, "is not a text");
  return std::nullopt;
}

std::optional<double> SessionMetadataFile::number(const fs::path& folder, const Json& metadata,
                                                  std::string_view key) {
  if (!metadata.is_object()) return std::nullopt;
  const auto found = metadata.find(key);
  if (found == metadata.end() || found->is_null()) return std::nullopt;
  if (auto value = JsonNumber::lenient(&*found)) return value;
  reportUnusableValue(folder, key, "is not a number");
  return std::nullopt;
}

bool SessionMetadataFile::update(const fs::path& folder, const std::function<bool(Json&)>& change,
                                 NewFile newFile) {
  const SessionLock lock = SessionLock::acquire(folder);
  return update(lock, change, newFile);
}

bool SessionMetadataFile::update(const SessionLock& lock, const std::function<bool(Json&)>& change,
                                 NewFile newFile) {
  const fs::path file = path(lock.folder(), newFile);
  Json metadata = objectOrThrow(file);
  if (!change(metadata)) return false;
  JsonFile::writePretty(file, metadata);
  return true;
}

}  // namespace murmelvane
