// A session's tags file (tags.txt): one tag per line, and the rule that reads it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane {

struct SessionTags {
  struct ReadResult {
    std::vector<std::string> tags;
    // Why a file that exists gave no tags: it could not be read, or it is not UTF-8 text. A writer
    // must not replace such a file, since the user's tags are still in it.
    std::optional<std::string> problem;
  };

  // Lines split at line feeds and trimmed of spaces and tabs only (a carriage return stays part of
  // its tag), empty ones dropped; case and duplicates are kept.
  static std::vector<std::string> parse(std::string_view text);
  // The tags joined by line feeds, without one after the last.
  static std::string serialized(const std::vector<std::string>& tags);
  // A missing file has no tags and no problem.
  static ReadResult read(const std::filesystem::path& file);

  struct EditResult {
    std::vector<std::string> tags;  // what the file holds afterwards
    bool changed = false;
    std::optional<std::string> problem;  // the file could not be read: nothing was written
  };
  // Reads the session's tags file under the session's lock, lets `change` edit the list (it says
  // whether it changed anything) and writes it back atomically when it did, so a writer in the
  // other program never loses a tag to this one. Throws SessionLockError and the write's error.
  static EditResult edit(const std::filesystem::path& sessionFolder,
                         const std::function<bool(std::vector<std::string>&)>& change);
};

}  // namespace murmelvane
