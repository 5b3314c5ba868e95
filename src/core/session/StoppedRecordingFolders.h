// The note of the recordings that stopped because of their folder, not by a crash: a folder that
// went away (its disk pulled or unmounted) or that could no longer be written (its disk failed or
// turned read-only). Neither lets the recording's own final state reach its folder, so both
// programs note it in the application's preferences, for the launch that finds the folder again
// once its disk is back: it tells why the recording stopped and resumes nothing.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "core/preferences/PreferenceKeys.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

namespace murmelvane {

struct StoppedRecordingFolders {
  static constexpr const char* preferenceKey = PreferenceKeys::recordingFoldersUnavailable;
  // One for each disk that failed or went away before its launch came.
  static constexpr std::size_t rememberedLimit = 20;

  enum class Cause { wentAway, notWritable };
  struct Note {
    platform::TimePoint at;  // when the recorder noticed
    Cause cause = Cause::wentAway;
    bool operator==(const Note&) const = default;
  };
  // By the folder's lexically normal path.
  using Notes = std::map<std::string, Note>;

  // The notes in `shared` (the application's domain); unreadable entries are left out. Never throws.
  static Notes read(const platform::Preferences& shared);
  // Replaces the notes (none: the key goes). Throws the preferences' error.
  static void write(platform::Preferences& shared, const Notes& notes);
  // Notes `folder` (the oldest notes go beyond the limit). Throws the preferences' error.
  static void remember(platform::Preferences& shared, const std::filesystem::path& folder,
                       platform::TimePoint at, Cause cause);
};

}  // namespace murmelvane
