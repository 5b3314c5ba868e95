// What the recap command reads of a session folder: its metadata, where its recap goes, whether
// the recap is stale, the header above a recap and the time stamp of a recap without one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Json.h"

namespace murmelvane::cli {

struct RecapSession {
  // The session's metadata.json (titled copies count) as an object; nullopt when missing,
  // unreadable, not JSON or not an object.
  static std::optional<platform::Json> sessionMetadata(const std::filesystem::path& sessionURL);
  // "<prefix>.recap.md" in a titled folder, else "recap.md", whether or not such a file exists.
  static std::filesystem::path summaryURL(const std::filesystem::path& sessionURL);
  // No recap at that one name, no readable metadata, or a context newer than the recap's.
  static bool isRecapStale(const std::filesystem::path& sessionURL);
  // The meeting context's revision the metadata holds now; nullopt without a context.
  static std::optional<std::int64_t> contextRevision(const std::filesystem::path& sessionURL);
  // The header of a session with a meeting context that is not empty; nullopt otherwise.
  static std::optional<std::string> visibleSummaryHeader(const std::filesystem::path& sessionURL);
  // The current local time as "yyyy-MM-dd HH:mm:ss".
  static std::string formatTimestamp();
};

}  // namespace murmelvane::cli
