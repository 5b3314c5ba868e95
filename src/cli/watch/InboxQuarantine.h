// The inbox's "failed" folder: where a file that cannot be imported goes, with a note saying why.
// The inbox is fed by other machines and programs, so nothing found in it is trusted: links are
// never followed and nothing already in the failed folder is replaced but an older note.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace murmelvane::cli {

struct InboxQuarantine {
  // "<name>.error.txt" beside a quarantined file.
  static std::filesystem::path notePath(const std::filesystem::path& quarantined);
  // The name tried after `name` is taken: "memo (2).m4a", "memo (3).m4a", …
  static std::string numberedName(const std::string& name, int number);

  // Moves `file` (a name in the inbox) into the failed folder under its own name, or, when that
  // name is taken by anything (an earlier failed file of the same name, a link, a folder), under
  // the first free numbered name, so an earlier file is never lost; then writes the reason and a
  // line feed to the moved file's ".error.txt" note, replacing an older note of that name. A file
  // that has already left the inbox gets the note under its own name. The failed folder must be a
  // real folder: a link in its place refuses everything. Never throws; returns where the file is
  // now, nullopt when it is still in the inbox.
  static std::optional<std::filesystem::path> quarantine(const std::filesystem::path& file,
                                                         const std::filesystem::path& inbox,
                                                         std::string_view reason);
};

}  // namespace murmelvane::cli
