// Whether the data folder may be made for what the programs write into it (a recording, an import, a
// Whisper model download): a folder the programs have recorded into
// before, and that is now missing, went away with its disk (unplugged, unmounted, the mount point
// left as an empty folder on the system disk). Made anew there, it would take the recordings onto
// the system disk, where they hide under the disk once it is back. A folder that is its disk's own
// mount point stays there as that empty folder, so a folder is known by the file system it was used
// on too: found now on one mounted above that (its disk's mount point left empty), it is as missing.
// Both programs apply this rule, and remember the folders they recorded into in one place: the
// application's preferences domain, which both read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>

#include "core/preferences/PreferenceKeys.h"
#include "platform/Error.h"
#include "platform/Mounts.h"
#include "platform/Preferences.h"

namespace murmelvane {

struct DataDirectoryUse {
  static constexpr const char* preferenceKey = PreferenceKeys::dataDirectoriesUsed;
  // Folders remembered at most (the ones used last): a person changes the data folder rarely.
  static constexpr std::size_t rememberedLimit = 32;
  static constexpr const char* errorDomain = "murmelvane.DataDirectory";
  static constexpr int missingCode = 2;

  // What is about to be written into the data folder: the words of the refusal name it.
  enum class Purpose { recording, import, modelDownload };

  // Where a folder lies: the mount point of the file system that holds it and that file system's
  // own id (Mounts::filesystemId), remembered with each folder used.
  struct Place {
    std::filesystem::path mountPoint;
    std::optional<std::uint64_t> filesystemId;
    bool operator==(const Place&) const = default;
  };

  // Before `purpose` writes into the data folder `folder` (not one of its session folders): when it
  // is there on its own disk, it is remembered as used, with its place; when it is missing and was
  // used before, or isAwayFromItsDisk(), nothing is made and the error missing() is thrown;
  // otherwise (the first start, a folder just chosen) it is made, private, and remembered. A folder
  // that cannot be made throws the system's error. `shared` is the application's preferences
  // domain; a memory that cannot be written is logged, and the work goes on. `mounts` says where
  // the tables of mounts are read. Blocks on the disk: workers only.
  static void prepare(Purpose purpose, const std::filesystem::path& folder, platform::Preferences& shared,
                      const platform::Mounts::Files& mounts = {});
  static void prepareForRecording(const std::filesystem::path& folder, platform::Preferences& shared) {
    prepare(Purpose::recording, folder, shared);
  }

  static bool wasUsed(const std::filesystem::path& folder, const platform::Preferences& shared);
  // The place `folder` was last used at; nullopt when none is remembered (a folder never used, or
  // remembered by an older version, by its date alone).
  static std::optional<Place> usedPlace(const std::filesystem::path& folder, const platform::Preferences& shared);
  // Remembers `folder` (the date of the first use is kept) and, when known, the place it is used at
  // now; never throws.
  static void remember(const std::filesystem::path& folder, platform::Preferences& shared,
                       const std::optional<Place>& place = std::nullopt);

  // The place of `resolved` (absolute, its links resolved; it or a folder above it exists) by
  // `mounts`; nullopt when no mount is known to hold it.
  static std::optional<Place> placeOf(const std::filesystem::path& resolved, const platform::Mounts& mounts);
  // Whether the folder `resolved`, at `now`, is no longer on the disk it belongs on: the file system
  // that holds it is mounted above the mount point of the one it was used on (`used`), or, where no
  // place was remembered, above the deepest mount point the table lists for it: that disk is not
  // mounted, and what is there is its empty mount point. Never when the file system is the one used
  // (by its id), nor when `resolved` no longer lies under the mount point used (the folder, or a link
  // to it, leads elsewhere now): a refusal stops a recording, so only a disk seen to be away counts.
  static bool isAwayFromItsDisk(const std::filesystem::path& resolved, const std::optional<Place>& used,
                                const Place& now, const platform::Mounts& mounts);

  // "The data folder “…” is missing, so nothing was recorded: its disk may not be connected. …", and
  // so for an import ("nothing was imported") and a model download ("no Whisper model was downloaded").
  static Error missing(const std::filesystem::path& folder, Purpose purpose = Purpose::recording);
  static bool isMissing(const Error& error) {
    return error.domain() == errorDomain && error.code() == missingCode;
  }
  static bool isMissing(const std::exception& error) {
    const auto* ours = dynamic_cast<const Error*>(&error);
    return ours && isMissing(*ours);
  }
};

}  // namespace murmelvane
