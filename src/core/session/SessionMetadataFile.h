// A session's metadata.json as a file: where it is, reading it, and the one locked
// read-check-modify-write that every writer of both programs goes through.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/session/SessionLock.h"
#include "platform/Json.h"

namespace murmelvane {

struct SessionMetadataFile {
  // How a session without a metadata file names a new one.
  enum class NewFile {
    preferred,  // "<folder prefix>.metadata.json" in a titled folder, else "metadata.json"
    plain,      // always "metadata.json"
  };

  // The session's metadata file (a titled copy included), else the name a new one takes.
  static std::filesystem::path path(const std::filesystem::path& folder,
                                    NewFile newFile = NewFile::preferred);

  // The file as an object. An empty file (zero bytes) holds nothing and reads as an empty object;
  // missing, unreadable and not-an-object are told apart so that readers can say what they skipped.
  static platform::JsonFile::ReadResult read(const std::filesystem::path& folder);
  // For readers that stop on a damaged file (before work whose result they would write back): the
  // object, empty when there is no file; throws SessionMetadataError (unreadableFile, or notObject) as `update`
  // does when the file exists but is not a readable JSON object.
  static platform::Json readObject(const std::filesystem::path& folder);
  // For readers that go on without it (listing, sorting, estimates, headers): the object, or
  // nullopt when the file is missing or cannot be read. A file that cannot be read is reported
  // through platform::UnreadableInput (once per run) and left as it is.
  static std::optional<platform::Json> readOptional(const std::filesystem::path& folder);
  // Reports, the same way, that `key` in the folder's metadata file holds a value the reader goes
  // on without; `problem` says what is wrong with it ("is not a date").
  static void reportUnusableValue(const std::filesystem::path& folder, std::string_view key,
                                  std::string_view problem);
  // The text under `key` of metadata read from the folder; nullopt when absent or null, and when
  // of another type, which is then reported.
  static std::optional<std::string> text(const std::filesystem::path& folder, const platform::Json& metadata,
                                         std::string_view key);
  // The same for a number read as JsonNumber::lenient reads it.
  static std::optional<double> number(const std::filesystem::path& folder, const platform::Json& metadata,
                                      std::string_view key);

  // The read-modify-write that every writer of both programs goes through. Under the session's lock:
  // reads the file (a missing or empty one is an empty object), runs `change` on the object, and
  // writes the result atomically when `change` returns true. Returns whether it wrote. A file that
  // exists but is not a readable JSON object throws SessionMetadataError (unreadableFile, or notObject) and stays
  // untouched, since rewriting it would lose every other owner's keys. Also throws SessionLockError
  // (folderMissing for a folder that does not exist), the error `change` throws, and the write's
  // error; the file is unchanged in every such case. `change` must not take the lock.
  static bool update(const std::filesystem::path& folder, const std::function<bool(platform::Json&)>& change,
                     NewFile newFile = NewFile::preferred);
  // The same for a caller that already holds the session's lock.
  static bool update(const SessionLock& lock, const std::function<bool(platform::Json&)>& change,
                     NewFile newFile = NewFile::preferred);
};

}  // namespace murmelvane
