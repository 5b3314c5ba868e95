// Private temporary folders (0700, prefix "murmelvane-") removed with their contents on
// destruction, each beside the lock its owner keeps while it has the folder, and private files
// created exclusively with mode 0600.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/OwnerLock.h"

namespace murmelvane::platform {

// A private folder or file that could not be created; the code is the errno value.
class TempDirError : public Error {
 public:
  TempDirError(int code, std::string description);
};

class TempDir {
 public:
  // The lock file beside each folder (OwnerLock: its name and this suffix), held by its owner for as
  // long as the folder is its own; the id in the folder's name means nothing in another process-id
  // namespace. Beside, not inside: what runs in the folder finds it as empty as it was made.
  static constexpr const char* ownerLockSuffix = OwnerLock::suffix;
  static std::filesystem::path ownerLockOf(const std::filesystem::path& folder);
  // How long nothing may have changed in a folder whose owner is gone before it counts as
  // abandoned.
  static constexpr std::chrono::seconds abandonedAfter{600};

  // Creates <tmp>/<prefix><pid>-XXXXXX with its owner lock taken. Throws TempDirError when it cannot.
  explicit TempDir(std::string_view prefix = "murmelvane-");
  // Creates the folder inside `parent` instead of the temporary directory.
  TempDir(const std::filesystem::path& parent, std::string_view prefix);
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Keeps the folder on destruction and returns it; it is no longer swept as abandoned.
  std::filesystem::path release();
  // Removes now (errors ignored).
  void remove();

  // Creates a new empty file O_EXCL with mode 0600 named <prefix><random><suffix> in `folder`;
  // throws TempDirError when it cannot.
  static std::filesystem::path createPrivateFile(const std::filesystem::path& folder, std::string_view prefix,
                                                 std::string_view suffix = "");
  // A random UUID (version 4) in upper-case canonical form, as file names use.
  static std::string uuid();

  // Removes from `parent` (the temporary directory by default) the folders this class made in
  // processes that are gone: a run killed before its folders' destructors ran leaves meeting text
  // and audio there. Only what is provably abandoned goes: a folder named "murmelvane-…-<pid>-XXXXXX"
  // of this user whose owner lock is free and in which nothing changed for abandonedAfter, with its
  // lock. One without a lock (a released folder, or one of an older version) is never removed;
  // links are never followed. Returns how many folders were removed; never throws.
  static std::size_t removeAbandoned(const std::filesystem::path& parent);
  static std::size_t removeAbandoned();

 private:
  std::filesystem::path path_;
  // None for a folder whose lock could not be made or taken: a free lock would read as a gone owner.
  std::optional<OwnerLock> ownerLock_;
};

}  // namespace murmelvane::platform
