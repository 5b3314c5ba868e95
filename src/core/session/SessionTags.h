// A session's tags file (tags.txt): one tag per line, and the rule that reads it.
#pragma once

#include <filesystem>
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
};

}  // namespace murmelvane
