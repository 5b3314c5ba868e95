// Google Drive names of a session's files: "yyyy-MM-dd_HH-mm_<title slug>.<suffix>", the same from
// the application and the tool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace murmelvane {

struct SessionDriveNaming {
  // The slug of a session without a usable title.
  static constexpr std::string_view untitledSlug = "sin-titulo";

  // prefix(...) + "." + suffix. The metadata is the session's decoded metadata.json (only
  // "recordedAt" and "calendarEvent.title" are read); the zone is the one a "recordedAt" date is
  // written in ("" = the current zone).
  static std::string uploadName(std::string_view suffix, std::string_view localFileName,
                                const std::filesystem::path& sessionFolderURL,
                                const std::optional<platform::Json>& metadata, std::string_view timeZone);

  // A local file that already carries a Drive stem keeps it; otherwise the date stamp (from the
  // folder, else from "recordedAt"), "_" and the slug of the folder's or the event's title.
  static std::string prefix(std::string_view localFileName, const std::filesystem::path& sessionFolderURL,
                            const std::optional<platform::Json>& metadata, std::string_view timeZone);

  // Folded, "&" spelled "and", lower-case ASCII letters and digits joined by single hyphens, cut to
  // maxLength characters; "sin-titulo" when nothing is left.
  static std::string slug(std::string_view text, int maxLength);
};

}  // namespace murmelvane
