// Private temporary folders (0700, prefix "murmelvane-") removed with their contents on
// destruction, and private files created exclusively with mode 0600.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace murmelvane::platform {

// A private folder or file that could not be created; the code is the errno value.
class TempDirError : public Error {
 public:
  TempDirError(int code, std::string description);
};

class TempDir {
 public:
  // Creates <tmp>/<prefix><pid>-XXXXXX. Throws TempDirError when it cannot.
  explicit TempDir(std::string_view prefix = "murmelvane-");
  // Creates the folder inside `parent` instead of the temporary directory.
  TempDir(const std::filesystem::path& parent, std::string_view prefix);
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Keeps the folder on destruction and returns it.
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
  // and audio there. Only our own folders named "murmelvane-…-<pid>-XXXXXX" whose process no longer
  // runs; links are never followed. Returns how many were removed; never throws.
  static std::size_t removeAbandoned(const std::filesystem::path& parent);
  static std::size_t removeAbandoned();

 private:
  std::filesystem::path path_;
};

}  // namespace murmelvane::platform
