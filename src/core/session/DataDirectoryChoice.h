// The rule for a folder that is to become the data directory: how a chosen path is resolved and
// checked before it is stored, and the write probe that shows recordings can be saved there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace murmelvane {

struct DataDirectoryChoice {
  // The probe file's name is this prefix and a fresh upper-case UUID.
  static constexpr std::string_view probePrefix = ".murmelvane-write-probe-";

  // The folder as it is stored: "~" and "~/…" expanded to the home folder; then it must be an
  // absolute path naming an existing directory, and the result is canonical (links, "." and ".."
  // resolved), so what the programs later read is the folder that was checked. Throws
  // murmelvane::Error whose description is the reason, as a person reads it. Blocks on the disk.
  static std::filesystem::path resolved(const std::string& chosen);

  // Creates the empty probe file directly in `folder` (never through a temporary name) and deletes
  // it. Throws murmelvane::Error whose description is the failing operation's reason; a probe that
  // could be created but not deleted is the only way one is left behind. Blocks on the disk.
  static void probeWritable(const std::filesystem::path& folder);
};

}  // namespace murmelvane
