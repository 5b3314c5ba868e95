// Opening and reading files that someone else may have replaced: only regular files, through a link
// only where the caller allows it, and never more bytes than the caller's cap.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace murmelvane::platform {

// Codes are errno values: ENOENT (missing, or a parent is not a folder), ELOOP (a link where links
// are refused), EISDIR (a folder), EINVAL (a FIFO, device or socket), EFBIG (over the cap), or the
// errno of the failed call.
class RegularFileError : public Error {
 public:
  RegularFileError(int code, std::string description) : Error("RegularFile", code, std::move(description)) {}
  bool isMissing() const noexcept { return code() == ENOENT || code() == ENOTDIR; }
};

struct RegularFile {
  // `refuse` opens the last component with O_NOFOLLOW: for every path built from the data
  // directory, where a planted link could make us read (and upload or rewrite) a file elsewhere.
  // Folders above it are still followed, so a data directory that is itself a link keeps working.
  // `follow` is for the user's own configuration files, which dotfile managers often link.
  enum class Links { follow, refuse };

  // Caps by kind: what a real file of that kind never reaches, so that a huge or endless file is
  // refused before it fills memory. JSON covers a day of per-bin channel activity.
  static constexpr std::uint64_t jsonLimit = std::uint64_t{256} << 20;
  static constexpr std::uint64_t textLimit = std::uint64_t{64} << 20;
  static constexpr std::uint64_t audioLimit = std::uint64_t{64} << 30;
  static constexpr std::uint64_t modelLimit = std::uint64_t{16} << 30;
  // The settings file both programs share and the preferences files: a few kilobytes each, far
  // below this even with hundreds of thousands of folders. One larger is damage (or a trap), refused
  // before it is read, instead of costing every launch, command and preference write seconds.
  static constexpr std::uint64_t settingsLimit = std::uint64_t{32} << 20;

  // An open, blocking, close-on-exec descriptor of a regular file, closed on destruction.
  class Descriptor {
   public:
    Descriptor() = default;
    Descriptor(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int fd() const noexcept { return fd_; }
    // The size when it was opened.
    std::uint64_t size() const noexcept { return size_; }
    // Hands the descriptor over (for fdopen); the caller closes it.
    int release() noexcept;

   private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
  };

  // Opens for reading without ever blocking on a FIFO: opens non-blocking, checks that it is a
  // regular file no larger than `limit`, then makes the descriptor blocking. Throws
  // RegularFileError. A FIFO, device or socket in the file's place is logged as skipped.
  static Descriptor open(const std::filesystem::path& path, Links links, std::uint64_t limit);
  // What the link at `path` names when `path` is a symbolic link that leads nowhere (its target, or
  // a link further on, does not exist); nullopt for anything else. Never throws.
  static std::optional<std::filesystem::path> danglingLink(const std::filesystem::path& path);

  // How a file is opened for writing: appended to (made when missing, with `append`'s create),
  // made empty, or read and written in place as it is (a lock file, and the note its holder writes
  // into it), made when missing.
  enum class Write { append, appendOrCreate, truncateOrCreate, updateOrCreate };
  // Opens for writing under the same rule, for every file the programs append to or rewrite in
  // place: never waiting on a FIFO (opened non-blocking; with no reader it is refused at once), only
  // a regular file, never through a link as the last component. Throws RegularFileError (EINVAL
  // for a FIFO, device or socket; ELOOP for a link; EISDIR for a folder); each of these refusals is
  // logged as skipped.
  static Descriptor openForWriting(const std::filesystem::path& path, Write how, unsigned mode = 0600);
  // Appends `text` in one write to the file openForWriting opens (made with `mode` when missing,
  // if `create`); false when it was refused or missing or the write failed. Never throws.
  static bool append(const std::filesystem::path& path, std::string_view text, bool create = true,
                     unsigned mode = 0600);
  // Whether `path` is a regular file (not through a link where links are refused): for the tools we
  // hand a path (ffmpeg, ffprobe), which would wait on a FIFO. A FIFO, device or socket is logged
  // as skipped; a missing file is just false.
  static bool isRegular(const std::filesystem::path& path, Links links);
  // Logs that what stands at `path` (a FIFO, a link, a folder …) was skipped for not being a
  // regular file; says nothing when there is a regular file or nothing at all.
  static void logSkipped(const std::filesystem::path& path);
  // The whole file, at most `limit` bytes (a file that grows past it while read is refused too,
  // and so is a /proc file whose size says 0). Throws RegularFileError.
  static std::string read(const std::filesystem::path& path, Links links, std::uint64_t limit);
  // The same, nullopt instead of an error: for optional inputs whose absence and damage mean the same.
  static std::optional<std::string> tryRead(const std::filesystem::path& path, Links links,
                                            std::uint64_t limit);
  // The rest of an open descriptor, under the same cap; `path` names it in errors.
  static std::string readAll(const Descriptor& file, std::uint64_t limit, const std::filesystem::path& path);
  // Up to `count` bytes at `offset` of an open descriptor; fewer only at the end of the file.
  // Throws RegularFileError naming `path`.
  static std::size_t readAt(const Descriptor& file, std::uint64_t offset, void* into, std::size_t count,
                            const std::filesystem::path& path);
};

}  // namespace murmelvane::platform
