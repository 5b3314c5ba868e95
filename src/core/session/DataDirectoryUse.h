// Whether the data folder may be made for what the programs write into it (a recording, an import, a
// Whisper model download): a folder the programs have recorded into
// before, and that is now missing, went away with its disk (unplugged, unmounted, the mount point
// left as an empty folder on the system disk). Made anew there, it would take the recordings onto
// the system disk, where they hide under the disk once it is back. Both programs apply this rule,
// and remember the folders they recorded into in one place: the application's preferences domain,
// which both read and write.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>

#include "core/preferences/PreferenceKeys.h"
#include "platform/Error.h"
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

  // Before `purpose` writes into the data folder `folder` (not one of its session folders): when it
  // is there, it is remembered as used; when it is missing and was used before, nothing is made and
  // the error missing() is thrown; otherwise (the first start, a folder just chosen) it is made,
  // private, and remembered. A folder that cannot be made throws the system's error. `shared` is the
  // application's preferences domain; a memory that cannot be written is logged, and the work goes
  // on. Blocks on the disk: workers only.
  static void prepare(Purpose purpose, const std::filesystem::path& folder, platform::Preferences& shared);
  static void prepareForRecording(const std::filesystem::path& folder, platform::Preferences& shared) {
    prepare(Purpose::recording, folder, shared);
  }

  static bool wasUsed(const std::filesystem::path& folder, const platform::Preferences& shared);
  // Remembers `folder` (the date of the first use is kept); never throws.
  static void remember(const std::filesystem::path& folder, platform::Preferences& shared);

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
