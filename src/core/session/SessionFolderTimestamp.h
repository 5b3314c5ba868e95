// The start of a recording read back from its session folder's path (…/YYYY/MM/DD/HH-mm-ss).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dates.h"

namespace murmelvane {

struct SessionFolderTimestamp {
  // Reads the first date-shaped stretch of the path (nearest the root) as wall-clock time in the
  // zone ("" = the current zone). Absent when the path holds no valid date, including impossible
  // dates and times that do not exist in the zone (inside a daylight-saving gap). Files inside the
  // session folder give the folder's date.
  static std::optional<platform::TimePoint> date(const std::filesystem::path& folderURL,
                                                 std::string_view timeZone);
  // The path's components with "." and ".." resolved lexically and a relative path made absolute,
  // as a standardised file URL has them. Drive file names read the same components.
  static std::vector<std::string> standardizedComponents(const std::filesystem::path& path);
};

}  // namespace murmelvane
