// Atomic replacement of a file: write a temporary sibling, fsync, rename over the target, fsync
// the folder. Readers see the old or the new content, never a mix.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/RegularFile.h"

namespace murmelvane::platform {

// Codes are errno values.
class AtomicFileError : public Error {
 public:
  AtomicFileError(int code, std::string description) : Error("AtomicFile", code, std::move(description)) {}
};

struct AtomicFile {
  // A temporary sibling this old was left by a write that never finished (a crash, a kill, a full
  // disk): no live write pauses that long between its steps.
  static constexpr std::chrono::hours staleTemporaryAge{24};

  // Throws AtomicFileError on failure; the old file is then untouched. The new file gets `mode`,
  // whatever the old one had: private unless the caller says otherwise, since what the programs
  // write is a meeting's or the user's own (a file an older version left readable to all is
  // private from its next write on). After a successful write,
  // removes stale temporary siblings of ours from the folder (see removeStaleTemporaries).
  // A link at `path` is replaced by the new file under `refuse` (a link planted among session files
  // must not make us write elsewhere). Under `follow` (the user's own configuration files, which
  // dotfile managers link) the link stays and the file it leads to is replaced; a link that leads
  // nowhere throws (ENOENT) and is left as it is, never turned into a file silently.
  static void write(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0600,
                    RegularFile::Links links = RegularFile::Links::refuse);
  // The same inside the folder open as `folder` (a descriptor; `shown` names it in errors): the
  // file `name` of that very folder is replaced, whatever its path names by now. Stale temporaries
  // are left to the writes by path.
  static void writeIn(int folder, const std::filesystem::path& shown, std::string_view name,
                      std::string_view contents, unsigned mode = 0600);
  // Reads a whole text file as RegularFile::read does (no link as the last component unless
  // `links` allows it, at most `limit` bytes); throws RegularFileError when it cannot.
  static std::string read(const std::filesystem::path& path,
                          RegularFile::Links links = RegularFile::Links::refuse,
                          std::uint64_t limit = RegularFile::textLimit);
  // Removes from `folder` the temporary files an interrupted write left: only names of our own
  // pattern (".<name>.tmp-" and twelve hex digits), only regular files (a link of that name is
  // left alone, never followed), only when unmodified for staleTemporaryAge. Best effort; returns
  // how many were removed.
  static std::size_t removeStaleTemporaries(const std::filesystem::path& folder);
};

}  // namespace murmelvane::platform
