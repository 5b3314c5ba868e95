// Small file-system steps shared by every writer of private files (logs, agent logs, atomic writes),
// and space set aside for a last write on a volume that may fill up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace murmelvane::platform {

struct PrivateFiles {
  // Creates every missing folder of `folder` with mode 0700; existing folders keep their mode (a
  // folder the user made keeps what the user set). True when the folder exists afterwards.
  static bool createDirectories(const std::filesystem::path& folder);
  // The same, with the reason when it fails, as std::filesystem::create_directories gives it.
  static bool createDirectories(const std::filesystem::path& folder, std::error_code& error);
  // The same, throwing std::filesystem::filesystem_error when it fails.
  static void createDirectoriesOrThrow(const std::filesystem::path& folder);
  // Creates `folder` with mode 0700 when it is missing, never a folder above it: a session's own
  // subfolder (`.channels`) is made only inside the session folder that is there, never with a new
  // copy of a session folder that went away (its disk unmounted, the empty mount point left on the
  // system disk). True when the folder exists afterwards; else the reason (no_such_file_or_directory
  // when its parent is missing).
  static bool createFolderInside(const std::filesystem::path& folder, std::error_code& error);
  // The same, throwing std::filesystem::filesystem_error when it fails.
  static void createFolderInsideOrThrow(const std::filesystem::path& folder);
  // Creates `folder` itself with mode 0700 where nothing was (its parent must exist): no error when
  // it made it, std::errc::file_exists when something was there, else why it could not.
  static std::error_code createNewFolder(const std::filesystem::path& folder);
  // Writes all bytes, retrying on interruption; false on an error (errno tells which).
  static bool writeAll(int fd, std::string_view data);

  // Space set aside while there is room, so that a small last write (the final state of a
  // recording) still succeeds once the volume is full: the reserve is given back right before it.
  static constexpr std::uint64_t defaultReserveBytes = 64 * 1024;
  // Allocates `bytes` to `file` (created 0600, never through a link, replaced when there); false
  // when the space could not be had. Never throws.
  static bool reserveSpace(const std::filesystem::path& file, std::uint64_t bytes = defaultReserveBytes);
  // Removes the reserve (never a link's target); true when there was one. Never throws.
  static bool releaseReserve(const std::filesystem::path& file);
  // A last write that must land: `text` written atomically to `file`; when the volume refuses it,
  // the reserve is given back and the write tried once more. Throws the write's error when even
  // that fails (or there was no reserve to give back).
  static void writeWithReserve(const std::filesystem::path& file, std::string_view text,
                               const std::filesystem::path& reserve);
};

}  // namespace murmelvane::platform
