// The inbox's "failed" folder: where a file that cannot be imported goes, with a note saying why.
// The inbox is fed by other machines and programs, so nothing found in it is trusted: links are
// never followed, nothing is deleted recursively, and nothing is replaced but a plain file or link.
#pragma once

#include <filesystem>
#include <string_view>

namespace murmelvane::cli {

struct InboxQuarantine {
  // "<inbox>/failed/<name>", where quarantine() puts the file.
  static std::filesystem::path destination(const std::filesystem::path& file,
                                           const std::filesystem::path& inbox);
  // "<name>.error.txt" beside it.
  static std::filesystem::path notePath(const std::filesystem::path& file,
                                        const std::filesystem::path& inbox);

  // Moves `file` (a name in the inbox) into the failed folder under its own name, replacing a plain
  // file or link of that name there (never a folder), and writes the reason and a line feed to its
  // ".error.txt" note, replacing an older note, also when the file has already left the inbox.
  // The failed folder must be a real folder: a link in its place refuses everything. Never
  // throws; returns whether the file is out of the inbox afterwards.
  static bool quarantine(const std::filesystem::path& file, const std::filesystem::path& inbox,
                         std::string_view reason);
};

}  // namespace murmelvane::cli
