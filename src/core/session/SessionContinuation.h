// The capture events that tie a recording resumed after a crash to the cut one it continues:
// "continues" in the new session's log and "continued-in" in the cut one's, each naming the other
// folder. Renames and moves of either folder keep them true: the folder that moves appends to its
// partner's log where it went, so the latest entry of each kind always names the partner's folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/Dates.h"

namespace murmelvane {

struct SessionContinuation {
  static constexpr const char* continuesKind = "continues";
  static constexpr const char* continuedInKind = "continued-in";
  static constexpr const char* continuesDetail =
      "Started automatically after the previous recording was cut.";
  static constexpr const char* continuedInDetail = "Recording resumed automatically in a new session.";

  // After `folder` was renamed or moved to where it is now: each partner its log names gets the
  // counterpart entry naming `folder`'s new place. Never throws; a partner that cannot be written
  // keeps its old entry.
  static void folderMoved(const std::filesystem::path& folder, platform::TimePoint now);
  // The folder the latest entry of `kind` in `folder`'s log names, when it exists.
  static std::optional<std::filesystem::path> partner(const std::filesystem::path& folder,
                                                      std::string_view kind);
};

}  // namespace murmelvane
