// The recap file recap.md: the recap text under a short header about the meeting, written into the
// recording's folder, and the recording date that header shows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/session/SessionContext.h"
#include "core/session/SessionFileNames.h"
#include "platform/Dates.h"

namespace murmelvane {

struct RecapFile {
  RecapFile() = delete;

  static constexpr const char* fileName = SessionFileNames::recap;

  // The header, a blank line, the trimmed text and a line break; without a header the trimmed text
  // and a line break.
  static std::string content(std::string_view text, const std::optional<std::string>& header);

  // Writes recap.md atomically into the audio file's folder (never made: one that went away stays
  // gone), with the context's header (its title, else the folder's name; its start date, else the
  // recording date) when a context is given. Returns the file's path; throws the file system's error.
  static std::filesystem::path saveRecap(std::string_view text, const std::filesystem::path& audioURL,
                                         const std::optional<SessionContext>& sessionContext);
  // The metadata's "recordedAt" (titled copies count), else the audio file's creation date, else
  // nullopt. Never fails; a metadata file or date it cannot use is reported and passed over.
  static std::optional<platform::TimePoint> recordedDate(const std::filesystem::path& audioURL);
};

}  // namespace murmelvane
