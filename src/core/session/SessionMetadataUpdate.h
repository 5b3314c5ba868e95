// Reading a session's metadata.json for the Google work of both programs (calendar links, Drive
// records), and changing it in one locked read-modify-write: a file that exists but does not read
// as a JSON object is reported and left untouched, and the change always sees the file as it is at
// the moment of writing.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane {

class SessionMetadataUpdateError : public Error {
 public:
  static constexpr const char* errorDomain = "SessionMetadataUpdate";
  enum Code { unreadable = 1, notObject = 2, folderMissing = 3 };
  SessionMetadataUpdateError(Code code, std::string description);
};

struct SessionMetadataUpdate {
  // The folder's metadata file: the existing (possibly titled) one, else where it belongs.
  static std::filesystem::path file(const std::filesystem::path& sessionFolder);
  // An empty object when there is no file; throws SessionMetadataUpdateError when it cannot be read
  // or parsed, or is not an object ("Session metadata is not a JSON object.").
  static platform::Json read(const std::filesystem::path& sessionFolder);
  // Holds the session's lock, reads it as `read` does, lets `change` edit it and writes it back
  // through SessionMetadataFile::update when `change` returns true. `change` may throw; nothing is
  // written then. Throws SessionMetadataUpdateError (folderMissing) for a folder that does not exist.
  static void apply(const std::filesystem::path& sessionFolder,
                    const std::function<bool(platform::Json&)>& change);
};

}  // namespace murmelvane
